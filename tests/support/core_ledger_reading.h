#pragma once

#include "bookkeeping/ids.h"
#include "reports/ledger_pages.h"

#include <QString>
#include <QStringList>

namespace testing_support {

// A ledger as text: its balance carried forward, then one line per line of the account
// ("date|description (counter)|side|amount|balance"); a failure as "kind|title|text".
QStringList describe(const reports::Ledger& ledger);
QStringList describe(const bookkeeping::Failure& failure);

// The ledger begun with open_ledger and then read page by page until it is complete, described.
// "changed" when the database changed between pages, "stopped" when the opening was stopped.
QStringList read_in_pages(const QString& db_path, const reports::LedgerRequest& request,
                          const reports::LedgerPaging& paging, int page_lines);

// The same ledger by the plain definition: every line of the account in the book joined to its
// entry, summed and run in 128 bits, and the counter-account named through a join.
QStringList plain_ledger(const QString& db_path, BookId book, std::int64_t code,
                         const QString& start, const QString& end);

}  // namespace testing_support
