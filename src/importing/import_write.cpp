/*
 * Inserts a list of entries and their lines into one book, all or nothing. The book's account ids
 * are loaded first, every line is checked against them, and only then do two prepared statements
 * insert the rows. Any return or exception before the commit destroys the open transaction, which
 * rolls it back.
 */
#include "importing/import_write.h"

#include "bookkeeping/line_side.h"
#include "storage/database.h"
#include "storage/tracked_write.h"

#include <unordered_set>

namespace importing {

bookkeeping::Result<ImportOutcome> write_entries(const QString& db_path, BookId book,
                                                 const std::vector<ImportEntry>& entries,
                                                 const bookkeeping::Progress& progress) {
    const auto total = static_cast<std::int64_t>(entries.size());
    try {
        SQLite::Database db = storage::open_database(db_path);
        // IMMEDIATE takes the write lock at once, so no other connection can change the accounts
        // between the check and the inserts.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        storage::TrackedWrite tracked(db);
        std::unordered_set<std::int64_t> book_accounts;
        {
            SQLite::Statement accounts(db, "SELECT id FROM accounts WHERE book_id = ?");
            accounts.bind(1, raw(book));
            while (accounts.executeStep())
                book_accounts.insert(accounts.getColumn(0).getInt64());
        }
        for (const ImportEntry& entry : entries) {
            for (const ImportLine& line : entry.lines) {
                if (!book_accounts.contains(raw(line.account))) {
                    return bookkeeping::error(
                        QStringLiteral("エラー"),
                        QStringLiteral(
                            "勘定科目がこの帳簿にありません。取り込みをやり直してください。"));
                }
            }
        }
        SQLite::Statement insert_entry(
            db, "INSERT INTO journal_entries (book_id, entry_date, description) VALUES (?, ?, ?)");
        SQLite::Statement insert_line(
            db,
            "INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (?, ?, ?, ?)");
        const std::string debit = bookkeeping::stored_type_text(bookkeeping::LineSide::debit);
        const std::string credit = bookkeeping::stored_type_text(bookkeeping::LineSide::credit);
        for (std::int64_t done = 0; done < total; ++done) {
            // With 1200 entries progress is asked at 0, 500 and 1000, and once more with 1200
            // after the loop.
            if (progress && done % 500 == 0 && !progress(done, total))
                return ImportOutcome{0, true};
            const ImportEntry& entry = entries[static_cast<std::size_t>(done)];
            insert_entry.bind(1, raw(book));
            insert_entry.bind(2, storage::utf8(entry.date));
            if (entry.description) {
                insert_entry.bind(3, storage::utf8(*entry.description));
            } else {
                // Binding without a value stores NULL, which keeps a missing description apart
                // from an empty one.
                insert_entry.bind(3);
            }
            insert_entry.exec();
            // A statement that has run must be reset before it can be bound again.
            insert_entry.reset();
            // Read before the lines go in, since each of those inserts changes the last row id.
            const std::int64_t id = db.getLastInsertRowid();
            for (const ImportLine& line : entry.lines) {
                insert_line.bind(1, id);
                insert_line.bind(2, raw(line.account));
                insert_line.bind(3, line.debit ? debit : credit);
                insert_line.bind(4, line.amount);
                insert_line.exec();
                insert_line.reset();
            }
        }
        // The last chance to stop; with no entries it is also the only call.
        if (progress && !progress(total, total)) return ImportOutcome{0, true};
        tracked.commit(transaction);
        return ImportOutcome{total, false};
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("取り込みに失敗しました: ") + storage::engine_message(e));
    }
}

}  // namespace importing
