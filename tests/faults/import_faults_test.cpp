/*
 * Runs the writes of the import settings under injected faults, kills and a foreign write lock.
 * The parameter of a test is an index into actions(), and SetUp first stores a layout and a rule,
 * so the same calls cover both adding a row and replacing one. A last test starts from an empty
 * file, where the tables have yet to be made.
 */
#include "importing/import_store.h"
#include "storage/database.h"
#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The import settings file's writes, each with the prefix of its database error message, run
// against a file holding one layout and one rule of book 1.
struct SettingsAction {
    std::string name;
    std::function<bookkeeping::Status(const QString& path)> run;
};

const BookId BOOK{1};
const QString SAVE_FAILED = QStringLiteral("取り込みの設定の保存に失敗しました: ");

// The position in this list is the test parameter, and the test at the end takes index 2, the new
// rule, directly. Reordering the entries changes what that test runs.
std::vector<SettingsAction> actions() {
    return {
        {"save new layout",
         [](const QString& p) {
             return importing::save_layout(p, BOOK, QStringLiteral("利用日\t内容"), {}, {});
         }},
        {"replace layout",
         [](const QString& p) {
             // The heading is the one SetUp stored, so this replaces that layout; the changed
             // first row makes the new content differ from the old.
             importing::RememberedLayout r;
             r.layout.first_row = 4;
             return importing::save_layout(p, BOOK, QStringLiteral("日付\t摘要"), r, {});
         }},
        {"save new rule",
         [](const QString& p) {
             return importing::save_rule(p, BOOK, {QStringLiteral("ｶﾞｽ"), QStringLiteral("521")},
                                         {});
         }},
        {"replace rule",
         [](const QString& p) {
             return importing::save_rule(p, BOOK, {QStringLiteral("家賃"), QStringLiteral("101")},
                                         {});
         }},
    };
}

class ImportSettingsFaults : public ::testing::TestWithParam<int> {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("imports.db"));

    void SetUp() override {
        ASSERT_TRUE(importing::save_layout(path, BOOK, QStringLiteral("日付\t摘要"), {}, {}).ok());
        ASSERT_TRUE(
            importing::save_rule(path, BOOK, {QStringLiteral("家賃"), QStringLiteral("525")}, {})
                .ok());
    }
    // Returned by value, since actions() builds a new list at each call and a reference into it
    // would dangle. at() throws on an index outside the list.
    SettingsAction action() const { return actions().at(static_cast<size_t>(GetParam())); }
};

TEST_P(ImportSettingsFaults, IsAllOrNothingUnderEveryInjectedFault) {
    const SettingsAction a = action();
    SCOPED_TRACE(a.name);
    EXPECT_GT(fault_vfs::sweep(path, a.run, SAVE_FAILED).faults_injected, 3);
}

TEST_P(ImportSettingsFaults, AKilledWriteLeavesTheFileWhollyBeforeOrWhollyAfter) {
    const SettingsAction a = action();
    SCOPED_TRACE(a.name);
    EXPECT_GT(fault_vfs::crash_sweep(path, a.run), 1);
}

TEST_P(ImportSettingsFaults, WaitsForAnotherCopysWriteLockThenReportsIt) {
    const SettingsAction a = action();
    SCOPED_TRACE(a.name);
    const QString before = fault_vfs::content(path);
    {
        // The shortened wait and the other connection live only in this block, so neither affects
        // the last run of the action.
        const storage::BusyTimeoutForTests short_wait(50);
        SQLite::Database other = storage::open_database(path);
        // IMMEDIATE takes the write lock at once; a plain BEGIN would hold no lock until its first
        // write, and the action would go through.
        other.exec("BEGIN IMMEDIATE");
        const auto status = a.run(path);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.failure().text, SAVE_FAILED + QStringLiteral("database is locked"));
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(fault_vfs::content(path), before);
    // The same action succeeds once the lock is gone, so the refusal left nothing behind that
    // blocks a later try.
    EXPECT_TRUE(a.run(path).ok());
}

std::string action_name(const ::testing::TestParamInfo<int>& info) {
    std::string name = actions().at(static_cast<size_t>(info.param)).name;
    // Test names may hold only letters, digits and underscores, so "save new rule" becomes
    // save_new_rule.
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// The range is taken from the list, so a new action is tested without a change here.
INSTANTIATE_TEST_SUITE_P(EveryImportSettingsWrite, ImportSettingsFaults,
                         ::testing::Range(0, static_cast<int>(actions().size())), action_name);

TEST(ImportSettingsFileMaking, IsAllOrNothingUnderEveryInjectedFault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("imports.db"));
    {
        // Opening for writing makes a file of zero bytes, and leaving the block closes it. SQLite
        // takes such a file as an empty database.
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    EXPECT_GT(fault_vfs::sweep(path, actions()[2].run, SAVE_FAILED).faults_injected, 3);
}

}  // namespace
