#include "statements/statement_settings.h"

#include "storage/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace statements {

using bookkeeping::error;
using bookkeeping::Result;
using bookkeeping::Status;

QString settings_path(const QString& db_path) {
    return QFileInfo(db_path).dir().filePath(QStringLiteral("statements.db"));
}

namespace {

// Marks the file as this program's statements settings, so that any other file found at the path
// is told apart from a new one.
constexpr int APPLICATION_ID = 0x506C7653;
constexpr int SCHEMA_VERSION = 1;

const char* const SCHEMA_SQL =
    "CREATE TABLE fiscal_years (\n"
    "    book_id INTEGER PRIMARY KEY,\n"
    "    first_month INTEGER NOT NULL CHECK (first_month BETWEEN 1 AND 12)\n"
    ");\n";

// A file that is not a whole settings file of this program.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

bool is_damage(const SQLite::Exception& e) {
    const int code = e.getErrorCode() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

int single_int(SQLite::Database& db, const char* sql) {
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getInt();
}

// Inside the operation's transaction, so that a new file gets its table with the operation's
// first write or not at all.
void ensure_schema(SQLite::Database& db) {
    const int application_id = single_int(db, "PRAGMA application_id");
    if (application_id == 0) {
        // A new file, or one whose making was cut short; anything already in it is not ours.
        if (single_int(db, "SELECT COUNT(*) FROM sqlite_schema") > 0)
            throw Damaged("not a settings file");
        db.exec(SCHEMA_SQL);
        db.exec("PRAGMA application_id = " + std::to_string(APPLICATION_ID));
        db.exec("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION));
        return;
    }
    if (application_id != APPLICATION_ID || single_int(db, "PRAGMA user_version") != SCHEMA_VERSION)
        throw Damaged("not a settings file");
    try {
        SQLite::Statement check(db, "SELECT book_id, first_month FROM fiscal_years");
    } catch (const SQLite::Exception& e) {
        // A missing table or column; an engine failure while reading the schema is no damage.
        if ((e.getErrorCode() & 0xff) == SQLITE_ERROR) throw Damaged("table missing");
        throw;
    }
}

SQLite::Database open_settings_file(const QString& path) {
    if (QFileInfo::exists(path)) {
        SQLite::Database db = storage::open_database(path);
        db.exec("PRAGMA trusted_schema = OFF");
        return db;
    }
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                        storage::BUSY_TIMEOUT_MS);
    db.exec("PRAGMA trusted_schema = OFF");
    return db;
}

// Renames the file, and any journal SQLite left beside it, to a name that says what it is. The
// new name, or none when the file could not be moved.
std::optional<QString> set_aside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, target)) return std::nullopt;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) QFile::rename(companion, target + QLatin1String(suffix));
    }
    return target;
}

// Runs work in one transaction on the settings file, committing once when it succeeds. A damaged
// file is set aside, the user told through notice, and the work done again on a new file.
template <class T>
Result<T> run(const QString& path, const QString& failure_prefix,
              const SettingsDamageNotice& notice,
              const std::function<Result<T>(SQLite::Database&)>& work) {
    for (int attempt = 0;; ++attempt) {
        try {
            SQLite::Database db = open_settings_file(path);
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            ensure_schema(db);
            Result<T> result = work(db);
            if (result) transaction.commit();
            return result;
        } catch (const Damaged&) {
        } catch (const SQLite::Exception& e) {
            if (!is_damage(e))
                return error(QStringLiteral("データベースエラー"),
                             failure_prefix + storage::engine_message(e));
        } catch (const std::exception& e) {
            return error(QStringLiteral("データベースエラー"),
                         failure_prefix + storage::engine_message(e));
        }
        // Only a damaged file gets here.
        if (attempt > 0)
            return error(QStringLiteral("エラー"),
                         QStringLiteral("決算書の設定ファイルを新しく作れませんでした:\n") + path);
        const auto moved = set_aside(path);
        if (!moved) {
            return error(QStringLiteral("エラー"),
                         QStringLiteral("決算書の設定ファイルが壊れていて、別の名前に移せませんでし"
                                        "た:\n") +
                             path);
        }
        if (notice) {
            notice(error(QStringLiteral("エラー"),
                         QStringLiteral("決算書の設定ファイルが壊れていたため、新しいファイルで始め"
                                        "ます。元のファイルは次の名前で残しました:\n") +
                             *moved));
        }
    }
}

}  // namespace

Result<int> read_first_month(const QString& path, BookId book, const SettingsDamageNotice& notice) {
    if (!QFileInfo::exists(path)) return DEFAULT_FIRST_MONTH;
    return run<int>(path, QStringLiteral("決算書の設定の読み込みに失敗しました: "), notice,
                    [book](SQLite::Database& db) -> Result<int> {
                        SQLite::Statement query(
                            db, "SELECT first_month FROM fiscal_years WHERE book_id = ?");
                        query.bind(1, raw(book));
                        if (!query.executeStep()) return DEFAULT_FIRST_MONTH;
                        const int month = query.getColumn(0).getInt();
                        // The CHECK keeps the program's own writes in range; a file edited by
                        // hand may not be.
                        if (month < 1 || month > 12) throw Damaged("month out of range");
                        return month;
                    });
}

Status save_first_month(const QString& path, BookId book, int first_month,
                        const SettingsDamageNotice& notice) {
    if (first_month < 1 || first_month > 12)
        return bookkeeping::warning(QStringLiteral("入力エラー"),
                                    QStringLiteral("期首月は1から12の月で指定してください。"));
    return run<bookkeeping::Done>(
        path, QStringLiteral("決算書の設定の保存に失敗しました: "), notice,
        [book, first_month](SQLite::Database& db) -> Status {
            SQLite::Statement upsert(
                db,
                "INSERT INTO fiscal_years (book_id, first_month) VALUES (?, ?)"
                " ON CONFLICT (book_id) DO UPDATE SET first_month = excluded.first_month");
            upsert.bind(1, raw(book));
            upsert.bind(2, first_month);
            upsert.exec();
            return bookkeeping::Done{};
        });
}

}  // namespace statements
