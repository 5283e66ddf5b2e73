/*
 * Takes each action of write_actions::all through the same set of troubles: injected faults,
 * another connection's write lock, a file that is not a database, and a missing table. The fixture
 * prepares a new database and book file for each test, and the parameter selects the action. The
 * pattern is to record the content, run the action, compare its message with the action's prefix
 * and then compare the content again. A last test kills the actions that save entries.
 */
#include "write_actions.h"

#include "bookfile/book_file.h"
#include "storage/database.h"
#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::TempDatabase;
using write_actions::WriteAction;

namespace {

// The database every action starts from, and a book file of a book named like its book, so
// that opening it replaces that book after the question.
class WriteActionFaults : public ::testing::TestWithParam<int> {
  protected:
    TempDatabase db;
    QTemporaryDir files;
    QString book_file = files.filePath(QStringLiteral("帳簿.accbook"));

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(write_actions::prepare(db.path()));
        // Saved after prepare(), so the file holds the book together with its entry.
        ASSERT_TRUE(
            bookfile::save_book(db.path(), BookId{1}, QStringLiteral("帳簿"), book_file).ok());
    }
    WriteAction action() const {
        return write_actions::all(book_file).at(static_cast<size_t>(GetParam()));
    }
};

TEST_P(WriteActionFaults, IsAllOrNothingUnderEveryInjectedFault) {
    const WriteAction a = action();
    SCOPED_TRACE(a.name);
    const auto sweep = fault_vfs::sweep(db.path(), a.run, a.failure_prefix);
    EXPECT_GT(sweep.faults_injected, 3);
}

TEST_P(WriteActionFaults, WaitsForAnotherCopysWriteLockThenReportsIt) {
    const WriteAction a = action();
    SCOPED_TRACE(a.name);
    const QString before = db.snapshot();
    {
        const storage::BusyTimeoutForTests short_wait(50);
        SQLite::Database other = storage::open_database(db.path());
        other.exec("BEGIN IMMEDIATE");
        const auto status = a.run(db.path());
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.failure().text, a.failure_prefix + QStringLiteral("database is locked"));
        other.exec("ROLLBACK");
    }
    // Compared before the next run, which is expected to succeed and so to change the content.
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_TRUE(a.run(db.path()).ok());
}

TEST_P(WriteActionFaults, ReportsAFileThatIsNoDatabaseAndLeavesItAlone) {
    const WriteAction a = action();
    SCOPED_TRACE(a.name);
    // An SQLite file begins with a fixed header text, which a run of one repeated byte cannot
    // match, so SQLite refuses the file.
    const QByteArray garbage(8192, '\x5A');
    {
        // The block closes the file, so the bytes are written out before the action opens it.
        QFile file(db.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    const auto status = a.run(db.path());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().text, a.failure_prefix + QStringLiteral("file is not a database"));
    QFile file(db.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

TEST_P(WriteActionFaults, ReportsADroppedTableAndChangesNothing) {
    const WriteAction a = action();
    SCOPED_TRACE(a.name);
    db.exec(QStringLiteral("DROP TABLE ") + a.table_to_drop);
    // Taken after the drop, so the missing table is part of the baseline and only changes by the
    // action itself would show.
    const QString before = db.snapshot();
    const auto status = a.run(db.path());
    ASSERT_FALSE(status.ok());
    EXPECT_TRUE(status.failure().text.startsWith(a.failure_prefix))
        << status.failure().text.toStdString();
    // The message has to name the table, so an unrelated failure with the same prefix does not
    // pass.
    EXPECT_TRUE(status.failure().text.contains(a.table_to_drop))
        << status.failure().text.toStdString();
    EXPECT_EQ(db.snapshot(), before);
}

std::string action_name(const ::testing::TestParamInfo<int>& info) {
    std::string name = write_actions::all(QString()).at(static_cast<size_t>(info.param)).name;
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// The list is built here only for its size: nine actions give the parameters 0 to 8. No book file
// is needed for that, as the path is used only when "open book file" runs.
INSTANTIATE_TEST_SUITE_P(EveryWriteAction, WriteActionFaults,
                         ::testing::Range(0,
                                          static_cast<int>(write_actions::all(QString()).size())),
                         action_name);

TEST(EntryCrashes, AKilledSaveLeavesTheEntryWhollyThereOrWhollyAbsent) {
    TempDatabase db;
    ASSERT_NO_FATAL_FAILURE(write_actions::prepare(db.path()));
    const auto actions = write_actions::all(QString());
    for (const auto& a : actions) {
        // The actions are picked by name, so these texts must stay the same as those in
        // write_actions::all; one that no longer matched would be skipped without a failure.
        if (a.name != "save new entry" && a.name != "save edited entry" &&
            a.name != "import entries")
            continue;
        SCOPED_TRACE(a.name);
        EXPECT_GT(fault_vfs::crash_sweep(db.path(), a.run), 3);
    }
}

}  // namespace
