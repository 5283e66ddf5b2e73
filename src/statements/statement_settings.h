#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <functional>

// The statements' settings per book (the first month of the fiscal year), kept in a file of their
// own beside the application database, so that the application database stays as it is.
namespace statements {

// The settings file beside the application database at db_path.
QString settings_path(const QString& db_path);

// Told when the settings file was found damaged or not to be a settings file at all: it has been
// renamed aside and the operation goes on with a new, empty file. The failure is what the user is
// shown, once.
using SettingsDamageNotice = std::function<void(const bookkeeping::Failure&)>;

inline constexpr int DEFAULT_FIRST_MONTH = 1;

// The book's first month of the fiscal year, or DEFAULT_FIRST_MONTH when none was kept. A missing
// file is not made by reading. Failure: "データベースエラー".
bookkeeping::Result<int> read_first_month(const QString& path, BookId book,
                                          const SettingsDamageNotice& notice);

// Keeps first_month (1-12) for the book, in one transaction, making the file when it is missing.
// Failures: "入力エラー" for a month outside 1-12, "データベースエラー".
bookkeeping::Status save_first_month(const QString& path, BookId book, int first_month,
                                     const SettingsDamageNotice& notice);

}  // namespace statements
