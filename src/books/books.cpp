/*
 * Keeps the list of books in the database: looks books up, counts them, creates them with their
 * starting accounts and deletes them. A call opens its own connection from db_path, and exceptions
 * from the engine are caught and returned as failures, so none reaches the caller. Plain lookups
 * report a diagnostic, while create_book, delete_book and book_key return an error with a title
 * and text. create_book does not apply the limit on the number of books itself; a caller that
 * wants it has to ask may_create_book first.
 */
#include "books/books.h"

#include "storage/database.h"

namespace books {

using bookkeeping::Done;
using bookkeeping::error;
using storage::db_diagnostic;
using storage::engine_message;
using storage::open_database;
using storage::utf8;

namespace {

struct DefaultAccount {
    int code;
    const char* name;
    const char* category;
    const char* subcategory;
};

// Copied into accounts by create_book under the new book's id. A change here reaches only books
// created afterwards.
constexpr DefaultAccount DEFAULT_ACCOUNTS[] = {
    {101, "現金", "資産", "流動資産"},
    {102, "普通預金", "資産", "流動資産"},
    {111, "売掛金", "資産", "流動資産"},
    {201, "買掛金", "負債", "流動負債"},
    {211, "長期借入金", "負債", "固定負債"},
    {301, "資本金", "純資産", "株主資本"},
    {401, "売上", "収益", "売上高"},
    {501, "仕入", "費用", "売上原価"},
    {521, "消耗品費", "費用", "販売費及び一般管理費"},
    {525, "地代家賃", "費用", "販売費及び一般管理費"},
};

}  // namespace

Result<QStringList> list_book_names(const QString& db_path) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(db, "SELECT name FROM books ORDER BY id ASC");
        QStringList names;
        while (query.executeStep())
            names.append(storage::text_or_empty(query.getColumn(0)));
        return names;
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

Result<std::optional<Book>> first_book(const QString& db_path) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(db, "SELECT id, name FROM books ORDER BY id ASC LIMIT 1");
        // No row is a success holding no book, which the caller can tell from a failed query.
        if (!query.executeStep()) return std::optional<Book>();
        return std::optional<Book>(Book{BookId{query.getColumn(0).getInt64()},
                                        storage::text_or_empty(query.getColumn(1))});
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

Result<std::optional<BookId>> find_book(const QString& db_path, const QString& name) {
    try {
        SQLite::Database db = open_database(db_path);
        // Should several books share the name, the one with the smallest id is taken.
        SQLite::Statement query(db, "SELECT id FROM books WHERE name = ? ORDER BY id ASC LIMIT 1");
        query.bind(1, utf8(name));
        if (!query.executeStep()) return std::optional<BookId>();
        return std::optional<BookId>(BookId{query.getColumn(0).getInt64()});
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

Result<std::int64_t> count_books(const QString& db_path) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(db, "SELECT COUNT(*) FROM books");
        // COUNT(*) without grouping yields one row even for an empty table, so the result of the
        // step needs no test.
        query.executeStep();
        return query.getColumn(0).getInt64();
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

bool may_create_book(std::int64_t book_count) {
    return book_count < MAX_CREATED_BOOKS;
}

Result<bool> may_create_book(const QString& db_path) {
    const auto count = count_books(db_path);
    // A failed count is passed on as a failure and not turned into a refusal.
    if (!count) return count.failure();
    return may_create_book(*count);
}

Result<BookId> create_book(const QString& db_path, const QString& name) {
    try {
        SQLite::Database db = open_database(db_path);
        // IMMEDIATE takes the write lock before the name is looked up. With a deferred transaction
        // another connection could add the same name between the lookup and the insert.
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        {
            // The inner scope ends this statement before the inserts begin.
            SQLite::Statement exists(db, "SELECT 1 FROM books WHERE name = ?");
            exists.bind(1, utf8(name));
            if (exists.executeStep()) {
                // Leaving here destroys the transaction uncommitted, which rolls it back.
                return error(QStringLiteral("エラー"),
                             QStringLiteral("帳簿名 '%1' は既に使用されています。").arg(name));
            }
        }
        SQLite::Statement insert_book(db, "INSERT INTO books (name) VALUES (?)");
        insert_book.bind(1, utf8(name));
        insert_book.exec();
        // Read before the accounts are inserted, since those inserts change the last row id of the
        // connection.
        const BookId id{db.getLastInsertRowid()};
        SQLite::Statement insert_account(
            db,
            "INSERT INTO accounts (book_id, code, name, category, subcategory) "
            "VALUES (?, ?, ?, ?, ?)");
        for (const auto& account : DEFAULT_ACCOUNTS) {
            insert_account.bind(1, raw(id));
            insert_account.bind(2, account.code);
            insert_account.bind(3, account.name);
            insert_account.bind(4, account.category);
            insert_account.bind(5, account.subcategory);
            insert_account.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // without this the second account would fail.
            insert_account.reset();
        }
        // An exception before this point rolls everything back as the transaction is destroyed, so
        // a book never stays behind with only some of its accounts.
        transaction.commit();
        return id;
    } catch (const std::exception& e) {
        return error(QStringLiteral("データベースエラー"),
                     QStringLiteral("帳簿の作成に失敗しました: ") + engine_message(e));
    }
}

Status delete_book(const QString& db_path, BookId id) {
    try {
        SQLite::Database db = open_database(db_path);
        db.exec("PRAGMA foreign_keys = ON;");
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        SQLite::Statement remove(db, "DELETE FROM books WHERE id = ?");
        remove.bind(1, raw(id));
        // An id without a row deletes nothing and still ends in Done.
        remove.exec();
        transaction.commit();
        return Done{};
    } catch (const std::exception& e) {
        return error(QStringLiteral("データベースエラー"),
                     QStringLiteral("帳簿の削除に失敗しました: ") + engine_message(e));
    }
}

Result<QString> book_name(const QString& db_path, BookId id) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(db, "SELECT name FROM books WHERE id = ?");
        query.bind(1, raw(id));
        // A missing book and an empty stored name look the same here; book_key reports the missing
        // one as a failure.
        return query.executeStep() ? storage::text_or_empty(query.getColumn(0)) : QString();
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

Result<storage::BookKey> book_key(const QString& db_path, BookId id) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement query(db, "SELECT name FROM books WHERE id = ?");
        query.bind(1, raw(id));
        if (!query.executeStep())
            return error(QStringLiteral("エラー"), QStringLiteral("帳簿が見つかりませんでした。"));
        return storage::BookKey{id, storage::text_or_empty(query.getColumn(0))};
    } catch (const std::exception& e) {
        return error(QStringLiteral("データベースエラー"),
                     QStringLiteral("帳簿の読み込みに失敗しました: ") + engine_message(e));
    }
}

}  // namespace books
