// The text index's writes under injected faults and kills: they never fail the program's own
// write they follow, and never leave an index that claims to reflect the database but does not.
#include "journal/journal_store.h"
#include "search/journal_search.h"
#include "search/text_index.h"
#include "storage/database.h"
#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"
#include "write_actions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using search::TextIndex;
using testing_support::TempDatabase;

namespace {

const BookId BOOK{1};

journal::EntryDraft draft() {
    return {QStringLiteral("2024-04-03"),
            QStringLiteral("電気料金の引落"),
            {{QStringLiteral("101 - 現金"), QStringLiteral("300")}},
            {{QStringLiteral("401 - 売上"), QStringLiteral("300")}}};
}

// The index is made (or checked) and then a save is carried over into it, as the program does.
bookkeeping::Status index_then_save(const QString& db_path) {
    TextIndex::instance().forget();
    (void)TextIndex::instance().refresh(db_path);
    const auto saved = journal::save_entry(db_path, BOOK, std::nullopt, draft());
    TextIndex::instance().forget();
    if (!saved) return saved.failure();
    return bookkeeping::Done{};
}

// What the search finds for the saved entry's text, by whichever plan.
std::vector<std::int64_t> found(const QString& db_path) {
    search::SearchConditions conditions;
    conditions.folded_text = QStringLiteral("電気料金");
    const auto plan = search::plan_search(db_path, BOOK, conditions);
    EXPECT_TRUE(plan.ok());
    if (!plan) return {};
    const auto ids = search::matching_entry_ids(db_path, *plan);
    EXPECT_TRUE(ids.ok());
    return ids.ok() ? *ids : std::vector<std::int64_t>{};
}

std::vector<std::int64_t> plainly_found(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement query(db,
                            "SELECT id FROM journal_entries WHERE description LIKE '%電気料金%'"
                            " ORDER BY id");
    std::vector<std::int64_t> ids;
    while (query.executeStep())
        ids.push_back(query.getColumn(0).getInt64());
    return ids;
}

// Whatever a kill left, the next start finds the index sound and current (used as it is), or
// makes it again; either way the search finds what is there.
void expect_index_never_wrong(const QString& db_path) {
    TextIndex::instance().forget();
    const QString index = search::text_index_path(db_path);
    ASSERT_TRUE(TextIndex::instance().refresh(db_path));
    EXPECT_EQ(found(db_path), plainly_found(db_path));
    TextIndex::instance().forget();
    for (const QString& left : QDir(QFileInfo(index).dir()).entryList({"search-index.db*"}))
        QFile::remove(QFileInfo(index).dir().filePath(left));
}

// The sweep checks that the save is whole or absent and reported; a fault in the index's own
// reads and writes must be neither reported nor able to stop the save.
TEST(TextIndexFaults, AFaultInTheIndexNeverFailsTheSaveItFollows) {
    TempDatabase db;
    ASSERT_NO_FATAL_FAILURE(write_actions::prepare(db.path()));
    EXPECT_GT(fault_vfs::sweep(db.path(), index_then_save, QStringLiteral("保存に失敗しました: "))
                  .faults_injected,
              3);
}

TEST(TextIndexCrashes, AKilledIndexWriteLeavesNoIndexThatClaimsWhatIsNotThere) {
    TempDatabase db;
    ASSERT_NO_FATAL_FAILURE(write_actions::prepare(db.path()));
    EXPECT_GT(fault_vfs::crash_sweep(db.path(), index_then_save, expect_index_never_wrong), 3);
}

}  // namespace
