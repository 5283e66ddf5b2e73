/*
 * Totals the amounts of each side as typed and words the comparison for display, without ever
 * refusing an input. Both sides go through typed_total, so two sides with nothing readable are
 * equal at zero and count as balanced.
 */
#include "journal/balance_status.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/whole_number.h"

namespace journal {

bookkeeping::WideSum typed_total(const QStringList& amounts) {
    bookkeeping::WideSum total;
    for (const QString& text : amounts) {
        if (const auto number = bookkeeping::whole_number_digits(text))
            total.add_digits(number->negative, number->digits);
    }
    return total;
}

BalanceStatus balance_status(const QStringList& debit_amounts, const QStringList& credit_amounts) {
    const bookkeeping::WideSum debit = typed_total(debit_amounts);
    const bookkeeping::WideSum credit = typed_total(credit_amounts);
    if (debit == credit) return {QStringLiteral("貸借一致: ") + debit.grouped(), Balance::balanced};
    // Debit less credit, so the sign tells the larger side: 500 against 800 gives minus 300.
    bookkeeping::WideSum difference = debit;
    difference.subtract(credit);
    return {QStringLiteral("貸借不一致 - 差額: ") + difference.signed_grouped(),
            Balance::unbalanced};
}

}  // namespace journal
