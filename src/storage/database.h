#pragma once

#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace storage {

// How long a connection waits for another copy of the program that holds the write lock.
inline constexpr int BUSY_TIMEOUT_MS = 5000;

// Shortens the wait of every connection open_database opens while it lives, for tests that hold
// the write lock on purpose and would otherwise wait out the full timeout once per action.
class BusyTimeoutForTests {
  public:
    explicit BusyTimeoutForTests(int milliseconds);
    ~BusyTimeoutForTests();
    BusyTimeoutForTests(const BusyTimeoutForTests&) = delete;
    BusyTimeoutForTests& operator=(const BusyTimeoutForTests&) = delete;

  private:
    int previous_;
};

// Opens an existing application database read-write for one operation. Never creates the file:
// only try_initialize_database may, so a failed operation cannot leave an empty file behind.
// Throws SQLite::Exception like every SQLiteCpp call; callers catch at their boundary.
SQLite::Database open_database(const QString& path);

// UTF-8 at the SQLite boundary, so a Japanese user name in the data path works.
inline std::string utf8(const QString& text) {
    return text.toStdString();
}
inline QString from_utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Text column that may be NULL; getText() would turn NULL into "" and stop at a zero character.
std::optional<QString> optional_text(const SQLite::Column& column);
QString text_or_empty(const SQLite::Column& column);

// A column's bytes where SQLite holds them, valid until the statement steps on. getBlob keeps
// embedded zero characters that getText would cut off.
inline std::string_view bytes_of(const SQLite::Column& column) {
    const auto* data = static_cast<const char*>(column.getBlob());
    return data ? std::string_view(data, static_cast<std::size_t>(column.getBytes()))
                : std::string_view();
}

QString engine_message(const std::exception& e);

// The diagnostic a failed database action leaves on standard output: "DBエラー: {error}".
bookkeeping::Failure db_diagnostic(const QString& error);
bookkeeping::Failure db_diagnostic(const std::exception& e);

// Runs hook between try_initialize_database's look at the path and its claim of the file, while
// it lives: for tests in which another copy of the program makes the database in that moment.
class BeforeClaimForTests {
  public:
    explicit BeforeClaimForTests(std::function<void()> hook);
    ~BeforeClaimForTests();
    BeforeClaimForTests(const BeforeClaimForTests&) = delete;
    BeforeClaimForTests& operator=(const BeforeClaimForTests&) = delete;
};

// Creates and fills a new application database at db_path if nothing exists there. On failure
// removes the file it began, so that the next start tries again instead of using a half-made
// database. Failure: a "データベース初期化エラー: {error}" diagnostic.
bookkeeping::Status try_initialize_database(const QString& db_path);

// Creates whichever of the program's indexes a database made elsewhere lacks, in one
// transaction, calling progress now and then while it works. Tables are never touched. A failure
// is a "DBエラー: {error}" diagnostic; the program starts anyway.
bookkeeping::Status ensure_indexes(const QString& db_path, const bookkeeping::Progress& progress);

}  // namespace storage
