#pragma once

#include "bookkeeping/amounts.h"

#include <QString>
#include <QStringList>

namespace journal {

enum class Balance { balanced, unbalanced };

struct BalanceStatus {
    QString text;
    Balance balance;

    friend bool operator==(const BalanceStatus&, const BalanceStatus&) = default;
};

// The total of amounts as typed: a text that is empty or no whole number counts as 0, a whole
// number of any size exactly (one too large to store still counts: saving refuses it).
bookkeeping::WideSum typed_total(const QStringList& amounts);

// The editor's status line for the amounts as typed. A text that is empty or no whole number
// counts as 0; a whole number of any size counts exactly, so the totals are never wrong.
BalanceStatus balance_status(const QStringList& debit_amounts, const QStringList& credit_amounts);

}  // namespace journal
