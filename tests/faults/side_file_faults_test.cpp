/*
 * Describes each side file as data: how to fill it, and its writes with the prefix of their error
 * messages. every_write() flattens these rows into index pairs, and each pair becomes one case of
 * the tests for faults, kills and locks. SetUp fills a new file before each of those, while
 * SideFileMaking starts from an empty one and runs just the first write. The order of the rows
 * therefore matters.
 */
#include "importing/import_store.h"
#include "statements/statement_settings.h"
#include "storage/database.h"
#include "support/core_fault_sweep.h"
#include "templates/template_store.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// Every side file's writes under every injected fault, a kill at any point, another copy's write
// lock, and the making of the file. A new side file is one row of side_files().

namespace {

using bookkeeping::Status;
using templates::IfNameTaken;
using templates::TemplateContent;
using templates::TemplateId;

using Action = std::function<Status(const QString& path)>;

// A write and the prefix of the database error message it reports.
struct Write {
    std::string name;
    QString failure_prefix;
    Action run;
};

struct SideFile {
    std::string name;
    QString file_name;
    // What every write starts from.
    Action fill;
    // The first also makes the file from nothing.
    std::vector<Write> writes;
};

// A book, and a later one that a restore gave the same id: its first write removes what was kept
// for the first.
const storage::BookKey BOOK{BookId{1}, QStringLiteral("帳簿")};
const storage::BookKey SAME_ID_LATER{BookId{1}, QStringLiteral("後の帳簿")};
// Has an id of its own, so saving for it concerns a book beside BOOK and not one in its place.
const storage::BookKey OTHER_BOOK{BookId{2}, QStringLiteral("別の帳簿")};

// Drops the new template's id, because a write reports only a Status.
Status done_or(const bookkeeping::Result<TemplateId>& saved) {
    if (!saved) return saved.failure();
    return bookkeeping::Done{};
}

SideFile templates_file() {
    const TemplateContent rent{
        "家賃", {{"525 - 地代家賃", "80000"}}, {{"102 - 普通預金", "80000"}}};
    // Differs from rent in its name, its accounts and its empty amounts, so replacing one by the
    // other visibly changes the content.
    const TemplateContent card{"カード", {{"201 - 買掛金", ""}, {"521", "1"}}, {{"102", ""}}};
    const QString save_failed = QStringLiteral("テンプレートの保存に失敗しました: ");
    const auto save = [card](const storage::BookKey& book, const QString& name,
                             IfNameTaken if_taken) {
        // Captures by copy: the closure is kept in side_files() long after the references passed
        // to save are gone.
        return [=](const QString& p) {
            return done_or(templates::save_template(p, book, name, card, if_taken, {}));
        };
    };
    // Saving a new template comes first because the first write must also work on an empty file;
    // renaming or deleting needs the row that the fill step makes.
    return {
        "templates",
        QStringLiteral("templates.db"),
        [rent](const QString& p) {
            const auto saved = templates::save_template(p, BOOK, QStringLiteral("家賃"), rent,
                                                        IfNameTaken::refuse, {});
            // Renaming and deleting below use TemplateId 1. Any other id becomes a failure here,
            // so SetUp stops with a clear message and those writes don't miss their row.
            if (saved && *saved != TemplateId{1}) return Status(bookkeeping::warning("", "id"));
            return done_or(saved);
        },
        {
            {"save new template", save_failed,
             save(BOOK, QStringLiteral("カード"), IfNameTaken::refuse)},
            {"replace template", save_failed,
             save(BOOK, QStringLiteral("家賃"), IfNameTaken::replace)},
            {"rename template", QStringLiteral("テンプレートの名前の変更に失敗しました: "),
             [](const QString& p) {
                 return templates::rename_template(p, BOOK, TemplateId{1},
                                                   QStringLiteral("事務所家賃"), {});
             }},
            {"delete template", QStringLiteral("テンプレートの削除に失敗しました: "),
             [](const QString& p) {
                 return templates::delete_template(p, BOOK, TemplateId{1}, {});
             }},
            {"save for a later book of the same id", save_failed,
             save(SAME_ID_LATER, QStringLiteral("カード"), IfNameTaken::refuse)},
            {"forget book", QStringLiteral("DBエラー: テンプレートの削除に失敗しました: "),
             [](const QString& p) { return templates::forget_book(p, BOOK.id, {}); }},
        },
    };
}

SideFile import_settings_file() {
    const QString save_failed = QStringLiteral("取り込みの設定の保存に失敗しました: ");
    const auto rule = [](const storage::BookKey& book, const char* text, const char* account) {
        // The copies taken here are of the pointers, not the characters, so rule may be given only
        // text that lives on, such as literals.
        return [=](const QString& p) {
            return importing::save_rule(p, book,
                                        {QString::fromUtf8(text), QString::fromUtf8(account)}, {});
        };
    };
    return {
        "import settings",
        QStringLiteral("imports.db"),
        [](const QString& p) -> Status {
            // A failed layout save is returned at once, so the setup reports the first error and
            // doesn't go on to the rule.
            if (auto saved = importing::save_layout(p, BOOK, QStringLiteral("日付\t摘要"), {}, {});
                !saved)
                return saved;
            return importing::save_rule(p, BOOK, {QStringLiteral("家賃"), QStringLiteral("525")},
                                        {});
        },
        {
            {"save new rule", save_failed, rule(BOOK, "ｶﾞｽ", "521")},
            {"replace rule", save_failed, rule(BOOK, "家賃", "101")},
            {"save new layout", save_failed,
             [](const QString& p) {
                 return importing::save_layout(p, BOOK, QStringLiteral("利用日\t内容"), {}, {});
             }},
            {"replace layout", save_failed,
             [](const QString& p) {
                 importing::RememberedLayout r;
                 // Together with the heading that the fill step stored, this changes an existing
                 // layout; a new heading, as in the write above, would add one.
                 r.layout.first_row = 4;
                 return importing::save_layout(p, BOOK, QStringLiteral("日付\t摘要"), r, {});
             }},
            {"save for a later book of the same id", save_failed,
             rule(SAME_ID_LATER, "家賃", "101")},
            {"forget book", QStringLiteral("DBエラー: 取り込みの設定の削除に失敗しました: "),
             [](const QString& p) { return importing::forget_book(p, BOOK.id, {}); }},
        },
    };
}

SideFile statement_settings_file() {
    const QString save_failed = QStringLiteral("決算書の設定の保存に失敗しました: ");
    const auto save = [](const storage::BookKey& book, int month) {
        return [=](const QString& p) { return statements::save_first_month(p, book, month, {}); };
    };
    // The fill step saves month 1 and the writes use 4, 10 and 7. A write that repeated the stored
    // value would leave the content the same before and after, and nothing could be told from
    // comparing them.
    return {
        "statement settings",
        QStringLiteral("statements.db"),
        save(BOOK, 1),
        {
            {"save april", save_failed, save(BOOK, 4)},
            {"save for another book", save_failed, save(OTHER_BOOK, 10)},
            {"save for a later book of the same id", save_failed, save(SAME_ID_LATER, 7)},
            {"forget book", QStringLiteral("DBエラー: 決算書の設定の削除に失敗しました: "),
             [](const QString& p) { return statements::forget_book(p, BOOK.id, {}); }},
        },
    };
}

const std::vector<SideFile>& side_files() {
    // Built once and kept to the end of the program, because the fixture holds references into it;
    // a list returned by value would leave them dangling.
    static const std::vector<SideFile> files{templates_file(), import_settings_file(),
                                             statement_settings_file()};
    return files;
}

// Two indices into side_files(): the file, then the write within it.
struct WriteCase {
    std::size_t file;
    std::size_t write;
};

std::vector<WriteCase> every_write() {
    std::vector<WriteCase> cases;
    // With 6, 6 and 4 writes in the three files this gives 16 cases, from {0, 0} to {2, 3}. A new
    // file or write joins them without a change here.
    for (std::size_t f = 0; f < side_files().size(); ++f) {
        for (std::size_t w = 0; w < side_files()[f].writes.size(); ++w)
            cases.push_back({f, w});
    }
    return cases;
}

// Replaces blanks only, so the names of files and writes must otherwise keep to letters, digits
// and underscores: "templates forget book" becomes templates_forget_book.
std::string test_name(std::string name) {
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

class SideFileFaults : public ::testing::TestWithParam<WriteCase> {
  protected:
    // The order of the members matters: write is looked up in file, and path is made from dir and
    // file.
    QTemporaryDir dir;
    const SideFile& file = side_files().at(GetParam().file);
    const Write& write = file.writes.at(GetParam().write);
    QString path = dir.filePath(file.file_name);

    void SetUp() override {
        const Status filled = file.fill(path);
        // Stops the test before its body when the fill step fails, so that a broken start isn't
        // taken for a fault in the write.
        ASSERT_TRUE(filled.ok()) << "setup: " << filled.failure().text.toStdString();
    }
};

TEST_P(SideFileFaults, IsAllOrNothingUnderEveryInjectedFault) {
    EXPECT_GT(fault_vfs::sweep(path, write.run, write.failure_prefix).faults_injected, 3);
}

TEST_P(SideFileFaults, AKilledWriteLeavesTheFileWhollyBeforeOrWhollyAfter) {
    // More than one kill is required, so that the write is cut off at several points and not just
    // at its start.
    EXPECT_GT(fault_vfs::crash_sweep(path, write.run), 1);
}

TEST_P(SideFileFaults, WaitsForAnotherCopysWriteLockThenReportsIt) {
    const QString before = fault_vfs::content(path);
    {
        const storage::BusyTimeoutForTests short_wait(50);
        SQLite::Database other = storage::open_database(path);
        // Takes the write lock at once, without changing anything, so the content must be the same
        // when it is compared below.
        other.exec("BEGIN IMMEDIATE");
        const auto status = write.run(path);
        ASSERT_FALSE(status.ok());
        // The whole text is compared: the write's own prefix, then SQLite's message for a lock
        // that wasn't released in time.
        EXPECT_EQ(status.failure().text,
                  write.failure_prefix + QStringLiteral("database is locked"));
        other.exec("ROLLBACK");
    }
    EXPECT_EQ(fault_vfs::content(path), before);
    // With the lock gone the very same write must go through, which shows that the failure was due
    // to the lock alone.
    EXPECT_TRUE(write.run(path).ok());
}

INSTANTIATE_TEST_SUITE_P(EverySideFileWrite, SideFileFaults, ::testing::ValuesIn(every_write()),
                         [](const ::testing::TestParamInfo<WriteCase>& row) {
                             const SideFile& f = side_files().at(row.param.file);
                             // The file's name is needed in front, since each of the three has a
                             // "forget book" and test names must be unique.
                             return test_name(f.name + " " + f.writes.at(row.param.write).name);
                         });

// The file's tables are made with the first write: a fault there leaves the file as empty as it
// was, and the next try makes them.
class SideFileMaking : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SideFileMaking, IsAllOrNothingUnderEveryInjectedFault) {
    const SideFile& file = side_files().at(GetParam());
    QTemporaryDir dir;
    const QString path = dir.filePath(file.file_name);
    {
        // Leaves a file of zero bytes, closed at the end of the block. The fill step is not run,
        // so the write meets a database without tables.
        QFile empty(path);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // Only the first write is used, as others may need rows that an empty file doesn't have.
    const Write& first = file.writes.front();
    EXPECT_GT(fault_vfs::sweep(path, first.run, first.failure_prefix).faults_injected, 3);
}

INSTANTIATE_TEST_SUITE_P(EverySideFile, SideFileMaking,
                         ::testing::Range(std::size_t{0}, side_files().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& row) {
                             return test_name(side_files().at(row.param).name);
                         });

}  // namespace
