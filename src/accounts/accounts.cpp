/*
 * Lists, loads, saves and deletes ledger accounts. The functions share no connection or cached
 * rows: each call that needs the database opens it from db_path, and exceptions come back as
 * failed results. Input is checked before the database is opened, while the checks that depend on
 * stored rows run in the same immediate transaction as the write they protect. Returning early
 * from such a transaction rolls it back, so a refusal leaves the data as it was.
 */
#include "accounts/accounts.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/whole_number.h"
#include "storage/database.h"

namespace accounts {

using bookkeeping::error;
using bookkeeping::WholeNumber;
using storage::engine_message;
using storage::open_database;
using storage::utf8;

namespace {

const QString INPUT_ERROR = QStringLiteral("入力エラー");
const QString DATABASE_ERROR = QStringLiteral("データベースエラー");

// An absent value is bound as NULL. `=` against NULL matches no row, whereas `IS NOT` compares
// NULL like an ordinary value.
void bind_optional(SQLite::Statement& statement, int index, std::optional<std::int64_t> value) {
    if (value) {
        statement.bind(index, *value);
    } else {
        statement.bind(index);
    }
}

// Whether another account of the book has this value in the column; `IS NOT` with a NULL
// account leaves no account out.
template <class Value>
bool taken(SQLite::Database& db, const char* sql, OptionalBookId book,
           std::optional<AccountId> account, const Value& value) {
    // sql must take its parameters in the order book, value, account. When account 7 is saved with
    // its code unchanged, `id IS NOT 7` passes over its own row, so it does not clash with itself.
    // Without a book nothing counts as taken.
    SQLite::Statement query(db, sql);
    bind_optional(query, 1, book ? std::optional(raw(*book)) : std::nullopt);
    query.bind(2, value);
    bind_optional(query, 3, account ? std::optional(raw(*account)) : std::nullopt);
    return query.executeStep();
}

bool used_by_lines(SQLite::Database& db, AccountId account) {
    SQLite::Statement query(db, "SELECT 1 FROM journal_details WHERE account_id = ? LIMIT 1");
    query.bind(1, raw(account));
    return query.executeStep();
}

// Shared by both checks in delete_account. A refusal is a failure, unlike a declined confirmation,
// which is a success without a message.
Result<std::optional<Message>> refused_in_use() {
    return error(QStringLiteral("削除エラー"),
                 QStringLiteral("この勘定科目は既に使用されているため、削除できません。"));
}

}  // namespace

Result<std::vector<AccountRow>> list_accounts(const QString& db_path, OptionalBookId book) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(db,
                                "SELECT id, code, name, category, subcategory FROM accounts "
                                "WHERE book_id = ? ORDER BY code ASC, id ASC");
        // Without a book the comparison is with NULL, so the result is an empty list and not an
        // error.
        bind_optional(query, 1, book ? std::optional(raw(*book)) : std::nullopt);
        std::vector<AccountRow> rows;
        while (query.executeStep()) {
            // The braces fill AccountRow by position, so the SELECT's column order must match its
            // fields.
            rows.push_back({AccountId{query.getColumn(0).getInt64()}, query.getColumn(1).getInt64(),
                            storage::text_or_empty(query.getColumn(2)),
                            storage::text_or_empty(query.getColumn(3)),
                            storage::optional_text(query.getColumn(4))});
        }
        return rows;
    } catch (const std::exception& e) {
        return storage::db_diagnostic(e);
    }
}

Result<QStringList> load_account_labels(const QString& db_path, OptionalBookId book) {
    if (!book) return QStringList();
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(
            db, "SELECT code, name FROM accounts WHERE book_id = ? ORDER BY code ASC, id ASC");
        query.bind(1, raw(*book));
        QStringList labels;
        while (query.executeStep()) {
            labels.append(bookkeeping::account_label(query.getColumn(0).getInt64(),
                                                     storage::text_or_empty(query.getColumn(1))));
        }
        return labels;
    } catch (const std::exception& e) {
        return storage::db_diagnostic(e);
    }
}

// An id that matches no row gives a successful result holding nothing; only an exception gives a
// failure. The code is returned as plain digits, the text form that save_account parses again.
Result<std::optional<AccountFields>> load_account(const QString& db_path, AccountId account) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(
            db, "SELECT code, name, category, subcategory FROM accounts WHERE id = ?");
        query.bind(1, raw(account));
        if (!query.executeStep()) return std::optional<AccountFields>();
        return std::optional(AccountFields{bookkeeping::format_plain(query.getColumn(0).getInt64()),
                                           storage::text_or_empty(query.getColumn(1)),
                                           storage::text_or_empty(query.getColumn(2)),
                                           storage::text_or_empty(query.getColumn(3))});
    } catch (const std::exception& e) {
        return error(DATABASE_ERROR,
                     QStringLiteral("勘定科目の読み込みに失敗しました: ") + engine_message(e));
    }
}

// Without an account id this inserts a new row, with one it updates that row and leaves its
// book_id alone. Code, name and category are required; the subcategory may be empty.
Result<Message> save_account(const QString& db_path, OptionalBookId book,
                             std::optional<AccountId> account, const AccountFields& typed) {
    if (typed.code.isEmpty() || typed.name.isEmpty() || typed.category.isEmpty())
        return error(INPUT_ERROR, QStringLiteral("コード、名前、カテゴリは必須です。"));
    const WholeNumber code = bookkeeping::parse_whole_number(typed.code);
    if (code.status == WholeNumber::Status::not_a_number)
        return error(INPUT_ERROR, QStringLiteral("勘定科目コードは半角数字で入力してください。"));
    if (code.status == WholeNumber::Status::out_of_range) {
        // A well-formed number that the INTEGER column cannot hold: say so instead of calling it
        // no number at all.
        return error(INPUT_ERROR, QStringLiteral("勘定科目コードが大きすぎます。\n"
                                                 "-9223372036854775808 から 9223372036854775807 "
                                                 "までの数で入力してください。"));
    }

    try {
        SQLite::Database db = open_database(db_path);
        // A book deleted by another copy of the program must fail the insert rather than leave
        // an account behind that belongs to no book.
        db.exec("PRAGMA foreign_keys = ON;");
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        if (taken(db, "SELECT 1 FROM accounts WHERE book_id = ? AND code = ? AND id IS NOT ?", book,
                  account, code.value)) {
            return error(INPUT_ERROR, QStringLiteral("勘定科目コード '%1' は既に使用されています。")
                                          .arg(bookkeeping::format_plain(code.value)));
        }
        if (taken(db, "SELECT 1 FROM accounts WHERE book_id = ? AND name = ? AND id IS NOT ?", book,
                  account, utf8(typed.name))) {
            return error(
                INPUT_ERROR,
                QStringLiteral("勘定科目名 '%1' は既に使用されています。").arg(typed.name));
        }
        if (account) {
            SQLite::Statement update(db,
                                     "UPDATE accounts SET code = ?, name = ?, category = ?, "
                                     "subcategory = ? WHERE id = ?");
            update.bind(1, code.value);
            update.bind(2, utf8(typed.name));
            update.bind(3, utf8(typed.category));
            update.bind(4, utf8(typed.subcategory));
            update.bind(5, raw(*account));
            // An account deleted meanwhile must not be reported as updated.
            if (update.exec() == 0)
                return error(QStringLiteral("エラー"),
                             QStringLiteral("勘定科目が見つかりません。"));
        } else {
            SQLite::Statement insert(db,
                                     "INSERT INTO accounts (book_id, code, name, category, "
                                     "subcategory) VALUES (?, ?, ?, ?, ?)");
            // A NULL book_id passes the foreign key check, so that key stops only an id whose book
            // is gone.
            bind_optional(insert, 1, book ? std::optional(raw(*book)) : std::nullopt);
            insert.bind(2, code.value);
            insert.bind(3, utf8(typed.name));
            insert.bind(4, utf8(typed.category));
            insert.bind(5, utf8(typed.subcategory));
            insert.exec();
        }
        // The commit itself can throw, for instance on a full disk, so the success message is made
        // only after it.
        transaction.commit();
        return Message{QStringLiteral("成功"),
                       account ? QStringLiteral("勘定科目が正常に更新されました。")
                               : QStringLiteral("勘定科目が正常に作成されました。")};
    } catch (const std::exception& e) {
        return error(DATABASE_ERROR, QStringLiteral("保存に失敗しました: ") + engine_message(e));
    }
}

// There are three outcomes: a message after deletion, an empty optional when confirm returns
// false, and a failure when the account is in use or the database throws. confirm runs outside the
// transaction, so no write lock is held while an answer is awaited.
Result<std::optional<Message>> delete_account(const QString& db_path, AccountId account,
                                              const ConfirmDeletion& confirm) {
    try {
        SQLite::Database db = open_database(db_path);
        // Checked first so that nobody is asked to confirm a deletion that would be refused
        // anyway.
        if (used_by_lines(db, account)) return refused_in_use();
        if (!confirm(Message{QStringLiteral("削除確認"),
                             QStringLiteral("この勘定科目を削除してもよろしいですか？")}))
            return std::optional<Message>();
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        // Lines may have been added while confirm was waiting. With the write lock now held, the
        // answer stays true until the commit.
        if (used_by_lines(db, account)) return refused_in_use();
        SQLite::Statement remove(db, "DELETE FROM accounts WHERE id = ?");
        remove.bind(1, raw(account));
        // The row count is not looked at, so an account already removed elsewhere also ends in the
        // success message.
        remove.exec();
        transaction.commit();
        return std::optional(
            Message{QStringLiteral("成功"), QStringLiteral("勘定科目を削除しました。")});
    } catch (const std::exception& e) {
        return error(DATABASE_ERROR, QStringLiteral("削除に失敗しました: ") + engine_message(e));
    }
}

}  // namespace accounts
