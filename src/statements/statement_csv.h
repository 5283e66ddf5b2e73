#pragma once

#include "bookkeeping/result.h"
#include "statements/statement_table.h"

#include <QString>
#include <QStringList>

namespace statements {

// Writes the statement as the window shows it: a record for each info line (the book, the
// period), an empty record, a header record, then a record per row with its label and its
// figures in full (no separators), blank cells empty. Labels are account names,
// which may come from a book file, so they pass the formula guard.
// Failure: "エクスポートエラー", a file the program owns as target among them.
bookkeeping::Status export_statement_csv(const QString& db_path, const QString& path,
                                         const StatementTable& table, const QStringList& info);

}  // namespace statements
