/*
 * Gives tests a real application database in a temporary folder, with helpers to fill and query
 * it. The constructor initializes the file, and the helpers that run SQL here open their own
 * connection for each call, so none stays open between calls. Expected problems are recorded with
 * ADD_FAILURE, which does not stop the test: it goes on with an id of 0 or with a line left out.
 */
#include "support/core_fixture.h"

#include "books/books.h"
#include "storage/database.h"
#include "support/database_content.h"

#include <QStringList>

namespace testing_support {

TempDatabase::TempDatabase() {
    // dir_ is declared before path_ in the class, so the folder already exists here.
    path_ = dir_.filePath(QStringLiteral("accounting.db"));
    const auto status = storage::try_initialize_database(path_);
    if (!status) ADD_FAILURE() << status.failure().text.toStdString();
}

BookId TempDatabase::create_book(const QString& name) {
    auto created = books::create_book(path_, name);
    if (!created) {
        ADD_FAILURE() << created.failure().text.toStdString();
        return BookId{0};
    }
    return *created;
}

AccountId TempDatabase::account_id(BookId book, std::int64_t code) const {
    SQLite::Database db(storage::utf8(path_), SQLite::OPEN_READONLY);
    // Codes are looked up within the book, since another book may use the same code.
    SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
    query.bind(1, raw(book));
    query.bind(2, code);
    if (!query.executeStep()) {
        ADD_FAILURE() << "no account " << code;
        return AccountId{0};
    }
    return AccountId{query.getColumn(0).getInt64()};
}

EntryId TempDatabase::post(BookId book, const QString& date,
                           const std::optional<QString>& description,
                           const std::vector<Line>& lines) {
    SQLite::Database db(storage::utf8(path_), SQLite::OPEN_READWRITE);
    SQLite::Transaction transaction(db);
    SQLite::Statement entry(
        db, "INSERT INTO journal_entries (book_id, entry_date, description) VALUES (?, ?, ?)");
    entry.bind(1, raw(book));
    entry.bind(2, storage::utf8(date));
    if (description) {
        entry.bind(3, storage::utf8(*description));
    } else {
        // Binding without a value stores NULL, which keeps a missing description distinct from an
        // empty one.
        entry.bind(3);
    }
    entry.exec();
    // Must be read before the lines are inserted, because each insert replaces the last row id.
    const EntryId id{db.getLastInsertRowid()};
    SQLite::Statement line(
        db, "INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (?, ?, ?, ?)");
    for (const auto& l : lines) {
        SQLite::Statement account(db, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
        account.bind(1, raw(book));
        account.bind(2, l.code);
        if (!account.executeStep()) {
            ADD_FAILURE() << "no account " << l.code;
            // The rest of the entry is still committed, without this line.
            continue;
        }
        line.bind(1, raw(id));
        line.bind(2, account.getColumn(0).getInt64());
        line.bind(3, l.type);
        line.bind(4, l.amount);
        line.exec();
        // A statement that has been run must be reset before it can take new values.
        line.reset();
    }
    transaction.commit();
    return id;
}

void TempDatabase::exec(const QString& sql) const {
    SQLite::Database db(storage::utf8(path_), SQLite::OPEN_READWRITE);
    db.exec(storage::utf8(sql));
}

std::int64_t TempDatabase::scalar(const QString& sql) const {
    SQLite::Database db(storage::utf8(path_), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, storage::utf8(sql));
    // A query with no row gives 0, and so does a NULL result.
    if (!query.executeStep()) return 0;
    return query.getColumn(0).getInt64();
}

QString TempDatabase::snapshot() const {
    return database_content(path_);
}

}  // namespace testing_support
