#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace bookfile {

using bookkeeping::Result;
using bookkeeping::Status;

// Called now and then during long work so the caller can show progress and repaint. total is 0
// while the amount of work is not known yet.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// Asked when the application already holds a book of the file's book name; true replaces it.
using ConfirmReplace = std::function<bool(const QString& name)>;

// Larger files are refused before anything is read into memory.
inline constexpr std::int64_t MAX_BOOK_FILE_BYTES = std::int64_t{256} * 1024 * 1024;

// Writes the book into a new book file and moves it onto file_path only once it is complete, so
// a failure leaves file_path as it was and an existing file there is replaced as a whole. With
// no book, the file holds one book named book_name and nothing else. The application database is
// only read. Failure: "エクスポートエラー" / "データベースファイルの作成に失敗しました: {error}".
Status save_book(const QString& db_path, OptionalBookId book, const QString& book_name,
                 const QString& file_path, const Progress& progress = {});

struct ImportedBook {
    BookId id;
    QString name;
    friend bool operator==(const ImportedBook&, const ImportedBook&) = default;
};

// Brings the first book of a book file into the application database as a new book, replacing
// a book of the same name when confirm_replace agrees; none when it declines. The file is read
// from a snapshot of its bytes and every value is checked before the application database is
// touched; the replacement and all inserts are one transaction. Failures ("インポートエラー"):
// no book in the file, or "データのインポートに失敗しました: {error}"; the application database
// is then exactly as it was.
Result<std::optional<ImportedBook>> open_book_file(const QString& db_path, const QString& file_path,
                                                   const ConfirmReplace& confirm_replace,
                                                   const Progress& progress = {});

}  // namespace bookfile
