#pragma once

#include "bookkeeping/ids.h"
#include "reports/trial_balance.h"
#include "statements/period_sums.h"
#include "statements/statement_table.h"

#include <QStringList>

#include <QString>

#include <vector>

namespace testing_support {

// A statement's rows as text, one line a row, for comparing two statements.
QStringList describe(const statements::StatementTable& table);

// The same sums the statements read, by the plain definition: each line of the book joined to its
// entry and account, its month taken from the date text, no index chosen, nothing pinned; the
// lines before the period parted at the first day of the fiscal year (beginning in
// year_first_month) that contains the period's start.
statements::PeriodSums plain_sums(const QString& db_path, BookId book,
                                  const statements::Period& period, int year_first_month);

// Every account of the book in code order with its lines up to the end date summed by side, by
// the same plain definition.
std::vector<reports::AccountSums> plain_account_sums(const QString& db_path, BookId book,
                                                     const QString& end_date);

}  // namespace testing_support
