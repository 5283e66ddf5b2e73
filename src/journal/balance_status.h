#pragma once

#include <QString>
#include <QStringList>

namespace journal {

enum class Balance { balanced, unbalanced };

struct BalanceStatus {
    QString text;
    Balance balance;

    friend bool operator==(const BalanceStatus&, const BalanceStatus&) = default;
};

// The editor's status line for the amounts as typed. A text that is empty or no whole number
// counts as 0; a whole number of any size counts exactly, so the totals are never wrong.
BalanceStatus balance_status(const QStringList& debit_amounts, const QStringList& credit_amounts);

}  // namespace journal
