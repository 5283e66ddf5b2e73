/*
 * Exercises storage::run_in_side_file through NOTES, a small two-version file description with its
 * own create step, upgrade step and check query. The fixture's add and count go through that
 * function, so either call may make, upgrade or replace the file before its work runs. make_file
 * bypasses it to plant files of a chosen marker, version and layout. Damage is observed in two
 * places: the notices collected by the fixture and the files set aside next to notes.db.
 */
#include "storage/side_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using bookkeeping::Done;
using bookkeeping::Failure;
using bookkeeping::Result;
using bookkeeping::Status;

namespace {

// A side file of two versions: the second added the column b.
const storage::SideFile NOTES{
    0x7465,
    2,
    [](SQLite::Database& db) { db.exec("CREATE TABLE notes (a TEXT NOT NULL, b TEXT)"); },
    [](SQLite::Database& db, int version) {
        // Version 1 is the only one that can be brought up. Returning false, as for version 0,
        // leads to the file being set aside.
        if (version != 1) return false;
        // The new column allows null, so rows written by version 1 stay valid without a value for
        // it.
        db.exec("ALTER TABLE notes ADD COLUMN b TEXT");
        return true;
    },
    {"SELECT a, b FROM notes"},
    QStringLiteral("作れない:\n"),
    QStringLiteral("移せない:\n"),
    QStringLiteral("新しく始める:\n"),
    {},
};

class SideFile : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath("notes.db");
    std::vector<Failure> notices;
    // Records each notice instead of showing it, so tests can check both the wording and how often
    // it was given.
    storage::DamageNotice notice = [this](const Failure& f) { notices.push_back(f); };

    Status add(const char* text) {
        return storage::run_in_side_file(
            path, NOTES, "保存失敗: ", notice, [text](SQLite::Database& db) -> Status {
                // Names only column a, so the insert by itself would also run on a table without
                // b; a missing column has to be noticed before the work starts.
                SQLite::Statement insert(db, "INSERT INTO notes (a) VALUES (?)");
                insert.bind(1, text);
                insert.exec();
                return Done{};
            });
    }
    Result<int> count() {
        return storage::run_in_side_file<int>(
            path, NOTES, "読込失敗: ", notice, [](SQLite::Database& db) -> Result<int> {
                return db.execAndGet("SELECT COUNT(*) FROM notes").getInt();
            });
    }
    QStringList aside_files() const {
        return QDir(dir.path()).entryList({"notes.db.damaged-*"}, QDir::Files);
    }
    void make_file(int application_id, int version, const char* sql) {
        // Starts from nothing, so the given SQL cannot collide with tables of an earlier file.
        // Files already set aside have other names and stay.
        QFile::remove(path);
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(sql);
        db.exec("PRAGMA application_id = " + std::to_string(application_id));
        db.exec("PRAGMA user_version = " + std::to_string(version));
    }
};

TEST_F(SideFile, AMissingFileIsMadeAndAnOlderVersionIsBroughtUp) {
    ASSERT_TRUE(add("x").ok());
    ASSERT_TRUE(count().ok());
    EXPECT_EQ(*count(), 1);

    make_file(NOTES.application_id, 1, "CREATE TABLE notes (a TEXT NOT NULL)");
    {
        // Closed by its scope before add opens the file. The insert gives a single value because
        // the version 1 table has a single column.
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        db.exec("INSERT INTO notes VALUES ('kept')");
    }
    ASSERT_TRUE(add("y").ok());
    EXPECT_EQ(*count(), 2) << "the older file's row is kept";
    // A plain read-only connection, so the version is read as it stands on disk and the check
    // cannot upgrade anything.
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA user_version").getInt(), 2);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(aside_files().isEmpty());
}

TEST_F(SideFile, WhatIsNotThisFileIsSetAsideOnceAndTheWorkDoneOnANewOne) {
    struct Case {
        const char* why;
        std::function<void()> damage;
    };
    // Each case breaks one thing. Version 3 is above the current 2, and version 0 is refused by
    // the upgrade step. The file with a column missing has the right marker and version, so only
    // the query listed in NOTES can tell it apart.
    const Case cases[] = {
        {"another program's file", [&] { make_file(0x1234, 2, "CREATE TABLE notes (a, b)"); }},
        {"tables in a file without a marker", [&] { make_file(0, 0, "CREATE TABLE t (x)"); }},
        {"a version the file never had",
         [&] { make_file(NOTES.application_id, 3, "CREATE TABLE notes (a, b)"); }},
        {"a version it cannot bring up",
         [&] { make_file(NOTES.application_id, 0, "CREATE TABLE notes (a, b)"); }},
        {"a column missing", [&] { make_file(NOTES.application_id, 2, "CREATE TABLE notes (a)"); }},
        {"garbage bytes",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, '\x5A'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears what the previous case set aside, so the expected count of one belongs to this
        // case alone.
        for (const QString& f : aside_files())
            QFile::remove(dir.filePath(f));
        ASSERT_NO_FATAL_FAILURE(c.damage());
        notices.clear();

        // The caller sees plain success: the insert was carried out on the new file, and the
        // damage is told only through the notice.
        ASSERT_TRUE(add("new").ok());
        ASSERT_EQ(aside_files().size(), 1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0],
                  bookkeeping::error("エラー", "新しく始める:\n" + dir.filePath(aside_files()[0])));
        // Only "new" is there, nothing from the damaged file. Counting opens the file once more,
        // and that must not give a second notice.
        EXPECT_EQ(*count(), 1);
        EXPECT_EQ(notices.size(), 1u) << "said once";
    }
}

TEST_F(SideFile, WorkDecidesWhatIsKeptAndWhatIsDamage) {
    ASSERT_TRUE(add("x").ok());
    // A failure of the work's own is returned as it is, and nothing of the work is kept.
    const Failure refused = bookkeeping::warning("入力エラー", "だめ");
    // The row is inserted before the failure is returned, so the count staying at 1 shows that the
    // insert was rolled back.
    const Status status = storage::run_in_side_file(
        path, NOTES, "保存失敗: ", notice, [&](SQLite::Database& db) -> Status {
            db.exec("INSERT INTO notes (a) VALUES ('lost')");
            return refused;
        });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure(), refused);
    EXPECT_EQ(*count(), 1);

    // A value the file's own writes never leave makes the file damaged.
    int runs = 0;
    const Result<int> read = storage::run_in_side_file<int>(
        path, NOTES, "読込失敗: ", notice, [&](SQLite::Database& db) -> Result<int> {
            const int rows = db.execAndGet("SELECT COUNT(*) FROM notes").getInt();
            ++runs;
            // The first run finds the row "x" and throws, which sets the file aside. The second
            // run finds 0 rows on the new file and returns normally.
            if (rows > 0) throw storage::SideFileDamaged("out of range");
            return rows;
        });
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(*read, 0);
    EXPECT_EQ(runs, 2) << "done again on the new file";
    EXPECT_EQ(aside_files().size(), 1);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(SideFile, AFileThatCannotBeOpenedIsReportedEachTimeAndNeverMoved) {
    // A folder in place of the file makes opening fail. That is no proof of damage, so it must not
    // be treated like garbage content.
    ASSERT_TRUE(QDir().mkdir(path));
    // The second round shows that the first failure changed nothing: the same report comes again.
    for (int i = 0; i < 2; ++i) {
        const Status status = add("x");
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.failure().title, "データベースエラー");
        EXPECT_TRUE(status.failure().text.startsWith("保存失敗: "));
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(aside_files().isEmpty());
}

}  // namespace
