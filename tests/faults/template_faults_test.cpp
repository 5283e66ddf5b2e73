/*
 * Runs the writes of the templates file under injected faults, kills and a held write lock. A
 * table of actions gives each write a name, an error prefix and a callable, and the parameterized
 * fixture picks one by index for each test. Every test of the fixture starts from a new file with
 * one template in it, so the actions do not build on each other. First use of an empty file is
 * tested apart, since there the tables have to be made too.
 */
#include "storage/database.h"
#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"
#include "support/database_content.h"
#include "templates/template_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using templates::IfNameTaken;
using templates::TemplateContent;
using templates::TemplateId;

namespace {

// The templates file's writes, each with the prefix of its database error message, run against a
// file holding template 1 ("家賃") of book 1.
struct TemplateAction {
    std::string name;
    QString failure_prefix;
    std::function<bookkeeping::Status(const QString& path)> run;
};

const TemplateContent RENT{"家賃", {{"525 - 地代家賃", "80000"}}, {{"102 - 普通預金", "80000"}}};
// Shares no line with RENT, so putting it in place of template 1 changes what is stored. It also
// brings in blank amounts and accounts written as a bare code, such as 521.
const TemplateContent CARD{"カード", {{"201 - 買掛金", ""}, {"521", "1"}}, {{"102", ""}}};
const templates::BookKey BOOK{BookId{1}, QStringLiteral("帳簿")};

// The content is CARD whatever name is passed, so the replace action stores CARD's lines under the
// name 家賃.
bookkeeping::Status save(const QString& path, const QString& name, IfNameTaken if_taken) {
    const auto saved = templates::save_template(path, BOOK, name, CARD, if_taken, {});
    if (!saved) return saved.failure();
    return bookkeeping::Done{};
}

// The position in this list is the test parameter. A new action added here is picked up by all the
// parameterized tests, because their range is taken from the size of the list.
std::vector<TemplateAction> actions() {
    const QString save_failed = QStringLiteral("テンプレートの保存に失敗しました: ");
    return {
        {"save new template", save_failed,
         [=](const QString& p) { return save(p, QStringLiteral("カード"), IfNameTaken::refuse); }},
        {"replace template", save_failed,
         [=](const QString& p) { return save(p, QStringLiteral("家賃"), IfNameTaken::replace); }},
        {"rename template", QStringLiteral("テンプレートの名前の変更に失敗しました: "),
         [](const QString& p) {
             return templates::rename_template(p, BOOK, TemplateId{1}, QStringLiteral("事務所家賃"),
                                               {});
         }},
        {"delete template", QStringLiteral("テンプレートの削除に失敗しました: "),
         [](const QString& p) { return templates::delete_template(p, BOOK, TemplateId{1}, {}); }},
    };
}

class TemplateFaults : public ::testing::TestWithParam<int> {
  protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("templates.db"));

    void SetUp() override {
        const auto saved = templates::save_template(path, BOOK, QStringLiteral("家賃"), RENT,
                                                    IfNameTaken::refuse, {});
        // The id matters as well as the success, because the rename and delete actions address
        // template 1 directly. The check of ok() comes first, so the value is not read from a
        // failed result.
        ASSERT_TRUE(saved.ok() && *saved == TemplateId{1}) << "setup";
    }
    TemplateAction action() const { return actions().at(static_cast<size_t>(GetParam())); }
};

TEST_P(TemplateFaults, IsAllOrNothingUnderEveryInjectedFault) {
    const TemplateAction a = action();
    SCOPED_TRACE(a.name);
    EXPECT_GT(fault_vfs::sweep(path, a.run, a.failure_prefix).faults_injected, 3);
}

TEST_P(TemplateFaults, AKilledWriteLeavesTheFileWhollyBeforeOrWhollyAfter) {
    const TemplateAction a = action();
    SCOPED_TRACE(a.name);
    EXPECT_GT(fault_vfs::crash_sweep(path, a.run), 1);
}

TEST_P(TemplateFaults, WaitsForAnotherCopysWriteLockThenReportsIt) {
    const TemplateAction a = action();
    SCOPED_TRACE(a.name);
    // Taken before the lock, as the baseline for showing that the refused write changed nothing.
    const QString before = fault_vfs::content(path);
    {
        const storage::BusyTimeoutForTests short_wait(50);
        SQLite::Database other = storage::open_database(path);
        other.exec("BEGIN IMMEDIATE");
        const auto status = a.run(path);
        ASSERT_FALSE(status.ok());
        // The whole text is compared, not just the prefix, so a failure for another reason than
        // the lock does not pass.
        EXPECT_EQ(status.failure().text, a.failure_prefix + QStringLiteral("database is locked"));
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(fault_vfs::content(path), before);
    EXPECT_TRUE(a.run(path).ok());
}

// Test names in GoogleTest may hold only letters, digits and underscores, so "save new template"
// becomes "save_new_template".
std::string action_name(const ::testing::TestParamInfo<int>& info) {
    std::string name = actions().at(static_cast<size_t>(info.param)).name;
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

// The end of Range is exclusive: four actions give the parameters 0 to 3, each a valid index for
// at().
INSTANTIATE_TEST_SUITE_P(EveryTemplateWrite, TemplateFaults,
                         ::testing::Range(0, static_cast<int>(actions().size())), action_name);

// The file's tables are made with the first write: a fault there leaves the file as empty as it
// was, and the next try makes them.
TEST(TemplateFileMaking, IsAllOrNothingUnderEveryInjectedFault) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("templates.db"));
    {
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // A save is used because it can start from nothing, while the rename and delete actions need
    // template 1 to exist.
    const auto first_save = [](const QString& p) {
        return save(p, QStringLiteral("カード"), IfNameTaken::refuse);
    };
    EXPECT_GT(
        fault_vfs::sweep(path, first_save, QStringLiteral("テンプレートの保存に失敗しました: "))
            .faults_injected,
        3);
}

}  // namespace
