#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "storage/side_file.h"

#include <QString>

#include <functional>

// The statements' settings per book (the first month of the fiscal year), kept in a file of their
// own beside the application database, so that the application database stays as it is.
namespace statements {

// The settings file beside the application database at db_path.
QString settings_path(const QString& db_path);

using storage::BookKey;
using storage::DamageNotice;

inline constexpr int DEFAULT_FIRST_MONTH = 1;

// The book's first month of the fiscal year, or DEFAULT_FIRST_MONTH when none was kept for it (a
// month kept under its id for a book of another name is removed, see storage::BookKey). A
// missing file is not made by reading. Failure: "データベースエラー".
bookkeeping::Result<int> read_first_month(const QString& path, const BookKey& book,
                                          const DamageNotice& notice);

// Keeps first_month (1-12) for the book, in one transaction, making the file when it is missing.
// Failures: "入力エラー" for a month outside 1-12, "データベースエラー".
bookkeeping::Status save_first_month(const QString& path, const BookKey& book, int first_month,
                                     const DamageNotice& notice);

// Removes the month kept under the book id, for a book deleted or just made. A missing file stays
// missing. Failure: a "DBエラー: ..." diagnostic.
bookkeeping::Status forget_book(const QString& path, BookId book, const DamageNotice& notice);

}  // namespace statements
