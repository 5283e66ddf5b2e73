/*
 * Opens SQLite connections, creates the application database on first start and adds indexes that
 * are absent. SQLiteCpp reports errors by throwing; the two functions that return a Status catch
 * at their own boundary and turn the exception into a diagnostic, while open_database lets it pass
 * to its caller. The timeout and the hook at the top are process-wide state that the two test
 * classes change for their lifetime.
 */
#include "storage/database.h"

#include "storage/schema.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <atomic>

namespace storage {

namespace {
// Atomic because connections are also opened on the worker thread of the kept caches.
std::atomic<int> busy_timeout_ms{BUSY_TIMEOUT_MS};
std::function<void()> before_claim;
}  // namespace

// exchange sets the new wait and remembers the old one in one step. Nested instances restore
// properly only when they end in reverse order.
BusyTimeoutForTests::BusyTimeoutForTests(int milliseconds)
    : previous_(busy_timeout_ms.exchange(milliseconds)) {}

BusyTimeoutForTests::~BusyTimeoutForTests() {
    busy_timeout_ms = previous_;
}

SQLite::Database open_database(const QString& path) {
    SQLite::Database db(utf8(path), SQLite::OPEN_READWRITE, busy_timeout_ms);
    return db;
}

BeforeClaimForTests::BeforeClaimForTests(std::function<void()> hook) {
    before_claim = std::move(hook);
}

BeforeClaimForTests::~BeforeClaimForTests() {
    before_claim = nullptr;
}

std::optional<QString> optional_text(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return from_utf8(column.getString());
}

QString text_or_empty(const SQLite::Column& column) {
    return optional_text(column).value_or(QString());
}

QString engine_message(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

bookkeeping::Failure db_diagnostic(const QString& error) {
    return bookkeeping::diagnostic(QStringLiteral("DBエラー: ") + error);
}

bookkeeping::Failure db_diagnostic(const std::exception& e) {
    return db_diagnostic(engine_message(e));
}

bookkeeping::Status try_initialize_database(const QString& db_path) {
    // exists() follows links and is false for a dangling one, so isSymLink is asked too: a link
    // whose target is away for the moment counts as a database already there and nothing is made.
    if (QFileInfo::exists(db_path) || QFileInfo(db_path).isSymLink()) return bookkeeping::Done{};
    if (before_claim) before_claim();
    // Made exclusively, so that of two copies started together only the one that made the file
    // fills it, and only that one may remove it after a failure.
    {
        QFile claim(db_path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // NewOnly refuses an existing file. If the path exists now, another copy made it after
            // the look above, and filling it is that copy's work.
            if (QFileInfo::exists(db_path)) return bookkeeping::Done{};
            return bookkeeping::diagnostic(QStringLiteral("データベース初期化エラー: ") +
                                           claim.errorString());
        }
    }
    try {
        {
            SQLite::Database db(utf8(db_path), SQLite::OPEN_READWRITE, BUSY_TIMEOUT_MS);
            db.exec("PRAGMA foreign_keys = ON;");
            // Exclusive, so a second copy that finds the claimed file waits for the whole schema.
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::EXCLUSIVE);
            db.exec(book_tables_sql(AccountKeyOnLines::cascade));
            db.exec(USERS_TABLE_SQL);
            db.exec(INDEXES_SQL);
            // The password is a setting of the installation; without it no user is seeded.
            const QByteArray password = qEnvironmentVariable("PLOVANE_ADMIN_PASSWORD").toUtf8();
            if (!password.isEmpty()) {
                const QByteArray hash =
                    QCryptographicHash::hash(password, QCryptographicHash::Sha256).toHex();
                SQLite::Statement insert(
                    db, "INSERT INTO users (username, password_hash) VALUES (?, ?)");
                insert.bind(1, "admin");
                insert.bind(2, hash.toStdString());
                insert.exec();
            }
            transaction.commit();
        }
        return bookkeeping::Done{};
    } catch (const std::exception& e) {
        // Reached only after this call claimed the file. The connection lives inside the try
        // block, so it is rolled back and closed by now, which Windows needs before it lets the
        // file go.
        QFile::remove(db_path);
        // A rollback journal left behind could be played back into the next database made at this
        // path.
        QFile::remove(db_path + QStringLiteral("-journal"));
        return bookkeeping::diagnostic(QStringLiteral("データベース初期化エラー: ") +
                                       engine_message(e));
    }
}

bookkeeping::Status ensure_indexes(const QString& db_path, const bookkeeping::Progress& progress) {
    try {
        SQLite::Database db = open_database(db_path);
        SQLite::Statement present(db,
                                  "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND "
                                  "name IN ('idx_journal_entries_book_date', "
                                  "'idx_journal_details_entry', 'idx_journal_details_account', "
                                  "'idx_journal_details_amount')");
        present.executeStep();
        // The 4 is the number of names in the query, and both change together when an index is
        // added. A complete database returns here without taking the write lock. With three
        // present, INDEXES_SQL still runs whole, so its statements must tolerate indexes that
        // exist.
        if (present.getColumn(0).getInt() == 4) return bookkeeping::Done{};
        present.reset();
        struct Hook {
            const bookkeeping::Progress* progress;
            static int call(void* self) {
                const auto* hook = static_cast<Hook*>(self);
                if (*hook->progress) (*hook->progress)(0, 0);
                // Any other value would make SQLite interrupt the build.
                return 0;
            }
        } hook{&progress};
        // Every few thousand steps, so a long build keeps its progress box painting.
        sqlite3_progress_handler(db.getHandle(), 10000, &Hook::call, &hook);
        SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
        db.exec(INDEXES_SQL);
        transaction.commit();
        sqlite3_progress_handler(db.getHandle(), 0, nullptr, nullptr);
        return bookkeeping::Done{};
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

}  // namespace storage
