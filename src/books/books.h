#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "storage/book_key.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace books {

struct Book {
    BookId id;
    QString name;
    friend bool operator==(const Book&, const Book&) = default;
};

using bookkeeping::Result;
using bookkeeping::Status;

// Names of all books by ascending id. Failure: a "DBエラー: {error}" diagnostic.
Result<QStringList> list_book_names(const QString& db_path);

// The book with the smallest id, or none. Failure: a diagnostic.
Result<std::optional<Book>> first_book(const QString& db_path);

// The book with exactly this name, or none. Failure: a diagnostic.
Result<std::optional<BookId>> find_book(const QString& db_path, const QString& name);

// Failure: a diagnostic.
Result<std::int64_t> count_books(const QString& db_path);

// The create button adds books up to two; opening a book file adds one whatever the count.
inline constexpr std::int64_t MAX_CREATED_BOOKS = 2;

// Whether the user may create a book while book_count books exist.
bool may_create_book(std::int64_t book_count);

// The same, counting the books. Failure: a diagnostic.
Result<bool> may_create_book(const QString& db_path);

// Inserts the book and its ten default accounts in one transaction. Failures: "エラー" for a
// name already taken, "データベースエラー" for anything the engine reports (nothing remains).
Result<BookId> create_book(const QString& db_path, const QString& name);

// Deletes the book with foreign keys on, so its accounts, entries and lines go with it.
// Failure: "データベースエラー"; the book stays.
Status delete_book(const QString& db_path, BookId id);

// The book's name; empty when there is no such book. Failure: a diagnostic.
Result<QString> book_name(const QString& db_path, BookId id);

// The book as the side files key what they keep for it. Failures: "エラー" for a book that is not
// there (deleted since the caller read its id), "データベースエラー".
Result<storage::BookKey> book_key(const QString& db_path, BookId id);

}  // namespace books
