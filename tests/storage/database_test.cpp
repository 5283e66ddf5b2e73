/*
 * Checks how the accounting database is located, created, given its indexes and opened, on real
 * SQLite files in temporary folders. Results are mostly read back from outside the functions under
 * test, through a separate connection or the file's raw bytes, so that a wrong status and a wrong
 * file both show. Environment variables and the ForTests overrides reach beyond one call, so they
 * are held by scoped objects. A variable that is to affect the creation of a database has to be
 * set before that database is made.
 */
#include "storage/database.h"
#include "storage/paths.h"

#include "support/core_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::BookTest;
using testing_support::TempDatabase;

namespace {

// Sets an environment variable for one scope and puts the earlier state back at its end. A null
// value unsets the variable, while an empty but non-null one sets it to empty text. Objects in one
// scope are undone in reverse order of declaration.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) {
        // An unset variable and an empty one both read as empty bytes, so this flag decides
        // whether the destructor sets or unsets.
        had_ = qEnvironmentVariableIsSet(name);
        old_ = qgetenv(name);
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

  private:
    // The pointer is kept without copying the text, so the name has to outlive the object; the
    // string literals used here do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// Lists tables and indexes as "type name", sorted, so that indexes come before tables. SQLite's
// own objects, such as the automatic index behind a UNIQUE column, are left out because their
// names begin with sqlite_.
QStringList schema_rows(const QString& path) {
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READONLY);
    SQLite::Statement query(db,
                            "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' "
                            "ORDER BY type, name");
    QStringList rows;
    while (query.executeStep()) {
        rows << QString::fromStdString(query.getColumn(0).getString() + " " +
                                       query.getColumn(1).getString());
    }
    return rows;
}

TEST(AppPaths, FollowAppDataOrTheUserDataLocation) {
    {
        ScopedEnv appdata("APPDATA", "/tmp/データ");
        const auto paths = storage::compute_app_paths();
        EXPECT_EQ(paths.APP_DATA_DIR, QStringLiteral("/tmp/データ/Plovane"));
        EXPECT_EQ(paths.DB_PATH, QStringLiteral("/tmp/データ/Plovane/accounting.db"));
    }
    {
        // With APPDATA unset the path must come from the user data location, which XDG_DATA_HOME
        // moves on Linux. Both variables are held until the end of the block, so the next test
        // sees the real ones.
        ScopedEnv appdata("APPDATA", QByteArray());
        ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-data");
        EXPECT_EQ(storage::compute_app_paths().DB_PATH,
                  QStringLiteral("/tmp/xdg-data/Plovane/accounting.db"));
    }
}

TEST(InitializeDatabase, FirstStartCreatesTheSchemaAndTheAdminRow) {
    QTemporaryDir dir;
    ScopedEnv password("PLOVANE_ADMIN_PASSWORD", "s3cret-パス");
    // Two folder levels are missing and one has a Japanese name, so ensure_data_dir must create
    // the whole chain and the path must reach SQLite as UTF-8.
    const QString data_dir = dir.filePath(QStringLiteral("ユーザー/Plovane"));
    ASSERT_TRUE(storage::ensure_data_dir(data_dir));
    const QString path = QDir(data_dir).filePath(QStringLiteral("accounting.db"));
    ASSERT_TRUE(storage::try_initialize_database(path).ok());

    // The comparison is exact, so a table or index added to the schema has to be added here too,
    // in sorted order.
    EXPECT_EQ(
        schema_rows(path),
        (QStringList{QStringLiteral("index idx_journal_details_account"),
                     QStringLiteral("index idx_journal_details_amount"),
                     QStringLiteral("index idx_journal_details_entry"),
                     QStringLiteral("index idx_journal_entries_book_date"),
                     QStringLiteral("table accounts"), QStringLiteral("table books"),
                     QStringLiteral("table journal_details"),
                     QStringLiteral("table journal_entries"), QStringLiteral("table users")}));
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READONLY);
    SQLite::Statement users(db, "SELECT username, password_hash FROM users");
    ASSERT_TRUE(users.executeStep());
    EXPECT_EQ(users.getColumn(0).getString(), "admin");
    // The stored value must be the SHA-256 of the password's UTF-8 bytes in lower-case hex, as
    // toHex writes it. The non-ASCII password would give another hash under another encoding.
    EXPECT_EQ(
        QByteArray::fromStdString(users.getColumn(1).getString()),
        QCryptographicHash::hash(QStringLiteral("s3cret-パス").toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    EXPECT_FALSE(users.executeStep());
}

TEST(InitializeDatabase, ColumnsAndConstraintsAreExactlyTheSchema) {
    TempDatabase db;
    SQLite::Database conn(storage::utf8(db.path()), SQLite::OPEN_READONLY);
    // SQLite keeps the text of the CREATE TABLE statement, so the checks below depend on its
    // spacing and letter case as well as its meaning.
    SQLite::Statement query(conn, "SELECT sql FROM sqlite_schema WHERE name = 'journal_details'");
    ASSERT_TRUE(query.executeStep());
    const QString sql = QString::fromStdString(query.getColumn(0).getString());
    EXPECT_TRUE(sql.contains(
        QStringLiteral("FOREIGN KEY (account_id) REFERENCES accounts (id) ON DELETE CASCADE")));
    EXPECT_TRUE(sql.contains(QStringLiteral("amount INTEGER NOT NULL")));
}

TEST(InitializeDatabase, WithoutAPasswordNoUserIsSeeded) {
    // Unset before the database is made, so that a password in the environment running the tests
    // cannot seed a user.
    ScopedEnv password("PLOVANE_ADMIN_PASSWORD", QByteArray());
    TempDatabase db;
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM users")), 0);
}

TEST(InitializeDatabase, SecondStartLeavesTheFileUntouched) {
    ScopedEnv password("PLOVANE_ADMIN_PASSWORD", "pw");
    TempDatabase db;
    // A file made afresh would lose this book, so the snapshots differ if the second start does
    // more than look. The password is still set, which also shows that no second admin row is
    // added.
    db.exec(QStringLiteral("INSERT INTO books (name) VALUES ('残る帳簿')"));
    const QString before = db.snapshot();
    EXPECT_TRUE(storage::try_initialize_database(db.path()).ok());
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE username = 'admin'")), 1);
}

TEST(InitializeDatabase, AnythingAtThePathIsLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounting.db"));
    {
        QFile garbage(path);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // These bytes are no SQLite database, yet the start reports success: what exists at the
        // path is neither judged nor replaced.
        garbage.write("not a database at all");
    }
    EXPECT_TRUE(storage::try_initialize_database(path).ok());
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::ReadOnly));
    EXPECT_EQ(garbage.readAll(), QByteArray("not a database at all"));
}

TEST(InitializeDatabase, AFailureIsReportedAndLeavesNoHalfMadeFile) {
    QTemporaryDir dir;
    // The parent folder is missing and is not created on the way, so the file cannot be made.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/accounting.db"));
    const auto status = storage::try_initialize_database(path);
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.failure().text.startsWith(QStringLiteral("データベース初期化エラー: ")));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// Replays a race in which the path is free when first looked at and taken when it is claimed. The
// hook plays the other copy, and whatever it put there must survive byte for byte, even an empty
// file.
TEST(InitializeDatabase, AFileAnotherCopyMakesBetweenTheLookAndTheClaimIsLeftAsItIs) {
    // Another copy started at the same moment finds no file either, and makes it first.
    ScopedEnv password("PLOVANE_ADMIN_PASSWORD", "pw");
    TempDatabase finished;
    finished.create_book(QStringLiteral("もう一方の帳簿"));
    struct Case {
        const char* why;
        QString made;  // copied into place by the other copy; empty: only its claim
    };
    for (const Case& c : {Case{"its database is finished, with a book in it", finished.path()},
                          Case{"it has claimed the path and not yet written its schema", {}}}) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounting.db"));
        // Shows that the hook ran and made its file; without it a start that met no rival could
        // not be told from one that lost the race.
        bool appeared = false;
        const storage::BeforeClaimForTests other_copy([&] {
            appeared = c.made.isEmpty() ? QFile(path).open(QIODevice::WriteOnly)
                                        : QFile::copy(c.made, path);
        });
        // The expected bytes come from the source file, since nothing exists at path until the
        // hook runs. For the bare claim they are empty, so adding a schema to the other copy's
        // file would fail the comparison.
        const QByteArray before = c.made.isEmpty() ? QByteArray() : [&] {
            QFile file(c.made);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        EXPECT_TRUE(storage::try_initialize_database(path).ok());
        ASSERT_TRUE(appeared);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before);
    }
}

class EnsureIndexes : public BookTest {
  protected:
    QString table_sql() const {
        SQLite::Database conn(storage::utf8(db.path()), SQLite::OPEN_READONLY);
        // Joins the CREATE statements of the tables into one string, so that a change to one of
        // them shows in a single comparison.
        SQLite::Statement query(
            conn, "SELECT group_concat(sql, ';') FROM sqlite_schema WHERE type = 'table'");
        query.executeStep();
        return QString::fromStdString(query.getColumn(0).getString());
    }
    std::int64_t index_count() const {
        return db.scalar(QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'index' AND name LIKE 'idx_%'"));
    }
};

TEST_F(EnsureIndexes, ADatabaseWithoutThemGetsThemAndKeepsItsTables) {
    db.exec(
        QStringLiteral("DROP INDEX idx_journal_entries_book_date; DROP INDEX "
                       "idx_journal_details_entry; DROP INDEX idx_journal_details_account; "
                       "DROP INDEX idx_journal_details_amount"));
    // 20,000 entries of two lines, as an earlier program would have left them.
    db.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                "INSERT INTO journal_entries (book_id, entry_date, description) "
                "SELECT %1, printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1), 'e' || i FROM n")
                .arg(raw(book)));
    // Gives each entry a debit and a credit of 100, on the accounts with the lowest and highest
    // id, which makes 40,000 lines to index.
    db.exec(QStringLiteral(
        "INSERT INTO journal_details (entry_id, account_id, type, amount) "
        "SELECT id, (SELECT MIN(id) FROM accounts), 'debit', 100 FROM journal_entries "
        "UNION ALL SELECT id, (SELECT MAX(id) FROM accounts), 'credit', 100 "
        "FROM journal_entries"));
    const QString tables = table_sql();
    const QString rows = db.snapshot();
    ASSERT_EQ(index_count(), 0);

    int calls = 0;
    ASSERT_TRUE(storage::ensure_indexes(db.path(), [&](std::int64_t, std::int64_t) {
                    ++calls;
                    return true;
                }).ok());
    EXPECT_EQ(index_count(), 4);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(table_sql(), tables);
    EXPECT_EQ(db.snapshot(), rows);
    SQLite::Database conn(storage::utf8(db.path()), SQLite::OPEN_READONLY);
    // An index that exists may still go unused; column 3 of the plan is its description, which
    // names the index SQLite chose.
    SQLite::Statement plan(conn,
                           "EXPLAIN QUERY PLAN SELECT 1 FROM journal_details WHERE entry_id = 1");
    ASSERT_TRUE(plan.executeStep());
    EXPECT_NE(plan.getColumn(3).getString().find("idx_journal_details_entry"), std::string::npos);
}

TEST_F(EnsureIndexes, AnUpToDateDatabaseIsNotWritten) {
    // Bytes 24 to 27 of the 100-byte SQLite header hold the file change counter. It moves when a
    // commit changes the file, so equal values show that no write took place, which comparing rows
    // could not.
    const auto change_counter = [&] {
        QFile file(db.path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.read(100).mid(24, 4);
    };
    const QByteArray before = change_counter();
    EXPECT_TRUE(storage::ensure_indexes(db.path(), {}).ok());
    EXPECT_EQ(change_counter(), before);
}

TEST_F(EnsureIndexes, AFailureIsADbErrorLineAndCreatesNoneOfThem) {
    // With journal_details gone its indexes cannot be made, but journal_entries still exists. A
    // count of 0 at the end therefore shows that the index on journal_entries was not left behind
    // alone.
    db.exec(
        QStringLiteral("DROP INDEX idx_journal_entries_book_date; DROP INDEX "
                       "idx_journal_details_entry; DROP INDEX idx_journal_details_account; "
                       "DROP INDEX idx_journal_details_amount; DROP TABLE journal_details"));
    const auto status = storage::ensure_indexes(db.path(), {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().kind, bookkeeping::FailureKind::diagnostic);
    EXPECT_EQ(status.failure().text,
              QStringLiteral("DBエラー: no such table: main.journal_details"));
    EXPECT_EQ(index_count(), 0);
}

TEST(OpenDatabase, NeverCreatesAMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounting.db"));
    // A mistyped or deleted path must raise an error; creating an empty database there would hide
    // the loss.
    EXPECT_THROW(storage::open_database(path), SQLite::Exception);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(OpenDatabase, WaitsFiveSecondsForAnotherCopysLockUnlessATestShortensIt) {
    TempDatabase db;
    // The timeout belongs to a connection, so a new one is opened for each reading. The value is
    // in milliseconds.
    const auto timeout = [&] {
        SQLite::Database conn = storage::open_database(db.path());
        return conn.execAndGet("PRAGMA busy_timeout").getInt();
    };
    EXPECT_EQ(timeout(), 5000);
    {
        // Holds for connections opened while the object lives; the last check shows that the
        // default returns with the end of the block.
        const storage::BusyTimeoutForTests short_wait(50);
        EXPECT_EQ(timeout(), 50);
    }
    EXPECT_EQ(timeout(), 5000);
}

class Cascades : public BookTest {};

TEST_F(Cascades, DeletingABookWithForeignKeysOnRemovesEverythingInIt) {
    const BookId other = db.create_book(QStringLiteral("他の帳簿"));
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.post(other, QStringLiteral("2024-04-01"), QStringLiteral("残る"),
            {{"debit", 101, 5}, {"credit", 401, 5}});
    SQLite::Database conn = storage::open_database(db.path());
    conn.exec("PRAGMA foreign_keys = ON;");
    conn.exec("DELETE FROM books WHERE id = " + std::to_string(raw(book)));
    // What remains belongs to the other book: its 10 accounts, its one entry and that entry's two
    // lines.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")), 10);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries")), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_details")), 2);
}

TEST_F(Cascades, AnEntryNeedsADateButNotADescription) {
    SQLite::Database conn = storage::open_database(db.path());
    const std::string id = std::to_string(raw(book));
    EXPECT_THROW(
        conn.exec("INSERT INTO journal_entries (book_id, description) VALUES (" + id + ", 'x')"),
        SQLite::Exception);
    EXPECT_NO_THROW(conn.exec("INSERT INTO journal_entries (book_id, entry_date) VALUES (" + id +
                              ", '2024-01-01')"));
    // The count of 1 covers two things: the refused insert left no row, and created_at was filled
    // in although the accepted insert did not name it.
    EXPECT_EQ(db.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM journal_entries WHERE created_at IS NOT NULL")),
              1);
}

}  // namespace
