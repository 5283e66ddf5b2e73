#pragma once

#include "importing/statement_layout.h"

#include <QString>

#include <vector>

namespace importing {

// Checks each row's amount against how the statement's balance moved since the row before it in
// time: the rows come in file order, and a statement whose dates run newest first is walked from
// its end (when every date is the same, in whichever order more rows agree). A row without a
// balance counts with the next one that has one: the balance must move by the sum of their
// amounts. The first row, and a row after one in error, have nothing to compare with. Rows that
// disagree get the error "残高の変化と金額が合いません" with the figures; rows already in error are
// left as they are.
void check_balances(std::vector<StatementRow>& rows);

// What the balance check found over a statement, for the window's status line.
struct BalanceSummary {
    int agreeing = 0;
    int differing = 0;
    void add(BalanceCheck check);
};

// "残高の変化とすべての金額が合っています。" or how many rows do not agree; empty when no row was
// compared.
QString balance_summary_text(const BalanceSummary& summary);

}  // namespace importing
