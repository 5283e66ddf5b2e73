/*
 * Loads, saves and deletes journal entries together with their detail lines, turning exceptions
 * into failures the caller can show. Which lines the editor can handle is decided in one place,
 * read_entry_lines, so loading, counting and saving agree on it. Saving and deleting run their
 * database checks and changes inside one transaction: a return or exception before the commit
 * rolls the work back when the transaction object is destroyed. Saving replaces an entry's lines
 * wholesale, which is why it refuses an entry holding lines it could not put back.
 */
#include "journal/journal_store.h"

#include "bookkeeping/line_side.h"
#include "storage/database.h"
#include "storage/tracked_write.h"

namespace journal {

using bookkeeping::Done;
using bookkeeping::error;
using bookkeeping::Failure;
using storage::engine_message;
using storage::open_database;
using storage::utf8;

namespace {

Failure load_failure(const std::exception& e) {
    return error(QStringLiteral("データベースエラー"),
                 QStringLiteral("仕訳データの読み込みに失敗しました: ") + engine_message(e));
}

// Every line of the entry by ascending id, those the editor can show kept in shown and the
// others counted. A line is shown when its type is "debit" or "credit" and its account is one
// of the entry's book.
struct EntryLines {
    std::vector<StoredLine> shown;
    std::int64_t unshown = 0;
};

// The LEFT JOIN keeps a line whose account is missing or belongs to another book, with a.id null,
// so it is counted instead of dropping out of the result. For example, a debit of 500 on the
// book's own account and a credit of 500 on another book's account give one shown line and unshown
// = 1. An id with no entry yields no lines and a count of 0.
EntryLines read_entry_lines(SQLite::Database& db, EntryId id) {
    SQLite::Statement lines(db,
                            "SELECT d.type, a.id IS NOT NULL, a.code, a.name, d.amount "
                            "FROM journal_details d JOIN journal_entries e ON e.id = d.entry_id "
                            "LEFT JOIN accounts a ON a.id = d.account_id AND a.book_id = e.book_id "
                            "WHERE d.entry_id = ? ORDER BY d.id ASC");
    lines.bind(1, raw(id));
    EntryLines result;
    while (lines.executeStep()) {
        const bookkeeping::LineSide side =
            bookkeeping::side_of(storage::bytes_of(lines.getColumn(0)));
        if (side == bookkeeping::LineSide::other || lines.getColumn(1).getInt() == 0) {
            ++result.unshown;
            continue;
        }
        result.shown.push_back({side, lines.getColumn(2).getInt64(),
                                storage::text_or_empty(lines.getColumn(3)),
                                lines.getColumn(4).getInt64()});
    }
    return result;
}

}  // namespace

Failure unshown_lines_refusal(std::int64_t count) {
    return bookkeeping::warning(
        QStringLiteral("エラー"),
        QStringLiteral("この仕訳には、編集画面に表示できない明細（借方・貸方のどちらでもない明細、"
                       "または勘定科目が見つからない明細）が%1行含まれています。"
                       "保存するとその明細が失われるため、この仕訳は編集できません。")
            .arg(count));
}

Result<StoredEntry> load_entry(const QString& db_path, EntryId id) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement header(
            db, "SELECT entry_date, description FROM journal_entries WHERE id = ?");
        header.bind(1, raw(id));
        // Checked here because read_entry_lines gives the same empty result for a missing entry as
        // for one without lines.
        if (!header.executeStep()) {
            return error(QStringLiteral("エラー"),
                         QStringLiteral("仕訳データの読み込みに失敗しました。"));
        }
        StoredEntry entry;
        entry.entry_date = storage::text_or_empty(header.getColumn(0));
        entry.description = storage::optional_text(header.getColumn(1));
        EntryLines lines = read_entry_lines(db, id);
        if (lines.unshown > 0) return unshown_lines_refusal(lines.unshown);
        entry.lines = std::move(lines.shown);
        return entry;
    } catch (const std::exception& e) {
        return load_failure(e);
    }
}

// The count is 0 for an id with no entry as well, so 0 does not prove that the entry exists.
Result<std::int64_t> count_unshown_lines(const QString& db_path, EntryId id) {
    try {
        SQLite::Database db = open_database(db_path);
        return read_entry_lines(db, id).unshown;
    } catch (const std::exception& e) {
        return load_failure(e);
    }
}

namespace {

// One prepared statement serves both sides: the reset after each exec is needed before the next
// values can be bound. Debits go in before credits, and as new ids normally ascend, load_entry
// reads them back in that order.
void insert_lines(SQLite::Database& db, EntryId entry, const CheckedEntry& checked) {
    SQLite::Statement insert(
        db, "INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (?, ?, ?, ?)");
    const auto write_side = [&](const std::vector<CheckedLine>& lines, bookkeeping::LineSide side) {
        const std::string type_text = bookkeeping::stored_type_text(side);
        for (const CheckedLine& line : lines) {
            insert.bind(1, raw(entry));
            insert.bind(2, raw(line.account));
            insert.bind(3, type_text);
            insert.bind(4, line.amount);
            insert.exec();
            insert.reset();
        }
    };
    write_side(checked.debit_lines, bookkeeping::LineSide::debit);
    write_side(checked.credit_lines, bookkeeping::LineSide::credit);
}

}  // namespace

Result<EntryId> save_entry(const QString& db_path, BookId book, std::optional<EntryId> entry_id,
                           const EntryDraft& draft) {
    // This check needs no database, so a draft that fails it returns before a connection or
    // transaction is opened.
    if (auto header = check_header(draft); !header) return header.failure();
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Transaction transaction(db);
        storage::TrackedWrite tracked(db);

        SQLite::Statement find(db, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
        // Handed to check_lines to turn an account code into an id. The statement is reset first
        // because an earlier lookup can leave it standing on a row, and SQLite refuses new
        // bindings in that state. A code that exists only in another book finds nothing.
        const AccountLookup find_account = [&](std::int64_t code) -> std::optional<AccountId> {
            find.reset();
            find.bind(1, raw(book));
            find.bind(2, code);
            if (!find.executeStep()) return std::nullopt;
            return AccountId{find.getColumn(0).getInt64()};
        };
        auto checked = check_lines(draft, find_account);
        if (!checked) return checked.failure();

        EntryId id{0};
        if (entry_id) {
            // The entry may have been deleted since the editor opened; writing lines for it would
            // leave lines without an entry.
            SQLite::Statement exists(db,
                                     "SELECT 1 FROM journal_entries WHERE id = ? AND book_id = ?");
            exists.bind(1, raw(*entry_id));
            exists.bind(2, raw(book));
            if (!exists.executeStep()) {
                return error(QStringLiteral("エラー"),
                             QStringLiteral("編集中の仕訳が見つかりません。"
                                            "削除された可能性があります。"));
            }
            id = *entry_id;
            // The editor holds only the lines it showed, or none when loading was refused;
            // replacing the others would lose them unseen.
            if (const auto unshown = read_entry_lines(db, id).unshown; unshown > 0)
                return unshown_lines_refusal(unshown);
            // The update can go by id alone: the check above has tied the id to this book within
            // the same transaction.
            SQLite::Statement update(
                db, "UPDATE journal_entries SET entry_date = ?, description = ? WHERE id = ?");
            update.bind(1, utf8(draft.date_text));
            update.bind(2, utf8(draft.description));
            update.bind(3, raw(id));
            update.exec();
            // The old lines all go and insert_lines writes the new set, so even an unchanged line
            // gets a new row, and a line id held from before the edit cannot be relied on.
            SQLite::Statement remove(db, "DELETE FROM journal_details WHERE entry_id = ?");
            remove.bind(1, raw(id));
            remove.exec();
        } else {
            SQLite::Statement insert(
                db,
                "INSERT INTO journal_entries (book_id, entry_date, description) VALUES (?, ?, ?)");
            insert.bind(1, raw(book));
            insert.bind(2, utf8(draft.date_text));
            insert.bind(3, utf8(draft.description));
            insert.exec();
            // Read before insert_lines runs: its inserts on this connection would replace the last
            // rowid with that of a detail line.
            id = EntryId{db.getLastInsertRowid()};
        }
        insert_lines(db, id, *checked);
        tracked.commit(transaction);
        return id;
    } catch (const std::exception& e) {
        return error(QStringLiteral("データベースエラー"),
                     QStringLiteral("保存に失敗しました: ") + engine_message(e));
    }
}

Status delete_entry(const QString& db_path, BookId book, EntryId id) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Transaction transaction(db);
        storage::TrackedWrite tracked(db);
        SQLite::Statement owner(db, "SELECT 1 FROM journal_entries WHERE id = ? AND book_id = ?");
        owner.bind(1, raw(id));
        owner.bind(2, raw(book));
        // Both deletes below go by entry id alone, so this check is what keeps another book's
        // entry from being removed.
        if (!owner.executeStep())
            return error(QStringLiteral("エラー"),
                         QStringLiteral("削除する仕訳がこの帳簿に見つかりません。"));
        SQLite::Statement lines(db, "DELETE FROM journal_details WHERE entry_id = ?");
        lines.bind(1, raw(id));
        lines.exec();
        SQLite::Statement entry(db, "DELETE FROM journal_entries WHERE id = ?");
        entry.bind(1, raw(id));
        entry.exec();
        tracked.commit(transaction);
        return Done{};
    } catch (const std::exception& e) {
        return error(QStringLiteral("データベースエラー"),
                     QStringLiteral("削除に失敗しました: ") + engine_message(e));
    }
}

}  // namespace journal
