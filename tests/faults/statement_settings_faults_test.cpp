/*
 * Puts the saving of a book's first month through injected faults, kills and a held write lock.
 * The fixture first stores month 1 for book 1, so the two save functions cover changing an
 * existing setting and adding one for a book that has none. Both take just a path, which lets the
 * sweeps run them again and again. A separate test starts from an empty file.
 */
#include "statements/statement_settings.h"
#include "storage/database.h"
#include "support/core_fault_sweep.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString SAVE_FAILED = QStringLiteral("決算書の設定の保存に失敗しました: ");

bookkeeping::Status save_april(const QString& path) {
    return statements::save_first_month(path, BookId{1}, 4, {});
}

bookkeeping::Status save_for_another_book(const QString& path) {
    return statements::save_first_month(path, BookId{2}, 10, {});
}

class StatementSettingsFaults : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Initialized from dir, so it has to stay declared after it.
    QString path = dir.filePath(QStringLiteral("statements.db"));

    void SetUp() override {
        ASSERT_TRUE(statements::save_first_month(path, BookId{1}, 1, {}).ok()) << "setup";
    }
};

TEST_F(StatementSettingsFaults, EachWriteIsAllOrNothingUnderEveryInjectedFault) {
    EXPECT_GT(fault_vfs::sweep(path, save_april, SAVE_FAILED).faults_injected, 3);
    EXPECT_GT(fault_vfs::sweep(path, save_for_another_book, SAVE_FAILED).faults_injected, 3);
}

TEST_F(StatementSettingsFaults, AKilledWriteLeavesTheFileWhollyBeforeOrWhollyAfter) {
    EXPECT_GT(fault_vfs::crash_sweep(path, save_april), 1);
    EXPECT_GT(fault_vfs::crash_sweep(path, save_for_another_book), 1);
}

TEST_F(StatementSettingsFaults, WaitsForAnotherCopysWriteLockThenReportsIt) {
    const QString before = fault_vfs::content(path);
    {
        const storage::BusyTimeoutForTests short_wait(50);
        SQLite::Database other = storage::open_database(path);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without any write, so the save meets
        // a locked file.
        other.exec("BEGIN IMMEDIATE");
        const auto status = save_april(path);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.failure().text, SAVE_FAILED + QStringLiteral("database is locked"));
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(fault_vfs::content(path), before);
    // The same save goes through once the lock is gone, which shows that the lock alone stopped
    // it.
    EXPECT_TRUE(save_april(path).ok());
}

// The file's table is made with the first write: a fault there leaves the file as empty as it
// was, and the next try makes it.
TEST(StatementSettingsFileMaking, IsAllOrNothingUnderEveryInjectedFault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("statements.db"));
    {
        // Opening for writing creates a file of zero bytes, which SQLite takes as an empty
        // database; the block closes it before the sweep starts.
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    EXPECT_GT(fault_vfs::sweep(path, save_april, SAVE_FAILED).faults_injected, 3);
}

}  // namespace
