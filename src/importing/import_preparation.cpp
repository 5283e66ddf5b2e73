/*
 * Takes the records of a file through reading, account loading and matching against the book to a
 * finished ImportPlan. Each step that fails ends the run with its own failure. Between reading and
 * matching, rows_read is handed a provisional plan and can stop the work there. The overloads
 * without that callback pass one that goes on regardless.
 */
#include "importing/import_preparation.h"

namespace importing {

namespace {

bookkeeping::Failure no_rows() {
    return bookkeeping::warning(QStringLiteral("入力エラー"),
                                QStringLiteral("取り込むデータの行がありません。"));
}

bookkeeping::Failure stopped() {
    return bookkeeping::Failure{};
}

}  // namespace

bookkeeping::Result<ImportPlan> plan_statement(const QString& db_path, BookId book,
                                               const std::vector<CsvRecord>& records,
                                               const StatementLayout& layout,
                                               AccountId statement_account,
                                               const std::vector<ImportRule>& rules) {
    return plan_statement(db_path, book, records, layout, statement_account, rules,
                          [](const ImportPlan&) { return true; });
}

bookkeeping::Result<ImportPlan> plan_statement(const QString& db_path, BookId book,
                                               const std::vector<CsvRecord>& records,
                                               const StatementLayout& layout,
                                               AccountId statement_account,
                                               const std::vector<ImportRule>& rules,
                                               const RowsRead& rows_read) {
    const std::vector<StatementRow> rows = read_statement_rows(records, layout);
    // Checked before the database is opened, so a statement without rows fails without touching
    // it.
    if (rows.empty()) return no_rows();
    auto accounts = load_book_accounts(db_path, book);
    if (!accounts) return accounts.failure();
    // rows and accounts are still needed for the final plan, so the accounts are moved only in the
    // last call.
    if (!rows_read(ImportPlan::pending_statement(rows, *accounts, statement_account, rules, true)))
        return stopped();
    auto matches = match_statement(db_path, book, statement_account, rows);
    if (!matches) return matches.failure();
    return ImportPlan::for_statement(rows, std::move(*accounts), statement_account, rules,
                                     *matches);
}

bookkeeping::Result<ImportPlan> plan_journal(const QString& db_path, BookId book,
                                             const std::vector<CsvRecord>& records) {
    return plan_journal(db_path, book, records, [](const ImportPlan&) { return true; });
}

bookkeeping::Result<ImportPlan> plan_journal(const QString& db_path, BookId book,
                                             const std::vector<CsvRecord>& records,
                                             const RowsRead& rows_read) {
    // Unlike a statement, a journal needs the accounts to read its rows, so a database error is
    // reported ahead of a file without entries.
    auto accounts = load_book_accounts(db_path, book);
    if (!accounts) return accounts.failure();
    std::vector<JournalFileEntry> entries = read_journal_file(records, *accounts);
    if (entries.empty()) return no_rows();
    if (!rows_read(ImportPlan::pending_journal(entries, *accounts, true))) return stopped();
    // Holds pointers into entries, which must not be resized or moved until match_entries has
    // returned.
    std::vector<const ImportEntry*> readable;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].error.isEmpty()) continue;
        readable.push_back(&entries[i].entry);
        positions.push_back(i);
    }
    auto matched = match_entries(db_path, book, readable);
    if (!matched) return matched.failure();
    // Results come back in the order of readable, not of entries, and positions maps them back.
    // With three entries and the second in error, positions is {0, 2}, so the second result lands
    // in duplicates[2] and duplicates[1] stays false.
    std::vector<bool> duplicates(entries.size(), false);
    for (std::size_t i = 0; i < positions.size(); ++i)
        duplicates[positions[i]] = (*matched)[i];
    return ImportPlan::for_journal(std::move(entries), std::move(*accounts), duplicates);
}

}  // namespace importing
