#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace bookfile {

using bookkeeping::Progress;
using bookkeeping::Result;
using bookkeeping::Status;

// Asked when the application already holds a book of the file's book name; true replaces it.
using ConfirmReplace = std::function<bool(const QString& name)>;

// Writes the book into a new book file and moves it onto file_path only once it is complete, so
// a failure leaves file_path as it was and an existing file there is replaced as a whole. The
// application database is only read, and file_path may be neither it nor its journal.
// Failure: "エクスポートエラー" / "データベースファイルの作成に失敗しました: {error}".
Status save_book(const QString& db_path, BookId book, const QString& book_name,
                 const QString& file_path, const Progress& progress = {});

struct ImportedBook {
    BookId id;
    QString name;
    friend bool operator==(const ImportedBook&, const ImportedBook&) = default;
};

// Brings the first book of a book file into the application database as a new book, replacing
// a book of the same name when confirm_replace agrees; none when it declines or progress asks to
// stop. The file is read from a private copy of its bytes, the whole copy is checked and every
// value it holds before the application database is touched; the replacement and all inserts are
// one transaction. Failures ("インポートエラー"): no book in the file, or
// "データのインポートに失敗しました: {error}". Unless the book was imported, the application
// database is exactly as it was.
Result<std::optional<ImportedBook>> open_book_file(const QString& db_path, const QString& file_path,
                                                   const ConfirmReplace& confirm_replace,
                                                   const Progress& progress = {});

// Removes the private copies that opening book files left among the temporary files in
// temp_dir when the copy of the program that made them is no longer running (it crashed or was
// killed halfway). Another running copy's work is left alone.
void remove_abandoned_copies(const QString& temp_dir);

}  // namespace bookfile
