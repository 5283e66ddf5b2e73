#pragma once

#include "importing/import_plan.h"

#include <functional>

namespace importing {

// The plan for a statement: its rows through layout, counter accounts proposed by rules, then by
// the book's history, duplicates marked. Failures: "入力エラー" when there is no data row,
// "データベースエラー".
bookkeeping::Result<ImportPlan> plan_statement(const QString& db_path, BookId book,
                                               const std::vector<CsvRecord>& records,
                                               const StatementLayout& layout,
                                               AccountId statement_account,
                                               const std::vector<ImportRule>& rules);

// Told the plan of every row as read, before the book is read for them (pending); false stops
// the planning, which then fails with no text.
using RowsRead = std::function<bool(ImportPlan)>;

// The same, telling rows_read first.
bookkeeping::Result<ImportPlan> plan_statement(const QString& db_path, BookId book,
                                               const std::vector<CsvRecord>& records,
                                               const StatementLayout& layout,
                                               AccountId statement_account,
                                               const std::vector<ImportRule>& rules,
                                               const RowsRead& rows_read);

// The plan for this program's journal CSV, its header the first record. Failures: "入力エラー"
// when there is no entry, "データベースエラー".
bookkeeping::Result<ImportPlan> plan_journal(const QString& db_path, BookId book,
                                             const std::vector<CsvRecord>& records);
bookkeeping::Result<ImportPlan> plan_journal(const QString& db_path, BookId book,
                                             const std::vector<CsvRecord>& records,
                                             const RowsRead& rows_read);

}  // namespace importing
