// The text index against the plain reading of the descriptions: after the program's own writes
// (carried over), after writes it was not told of (stale: the search reads the descriptions), and
// with its file missing, damaged or not its own (made again, never an error).
#include "search/text_index.h"

#include "bookkeeping/text_fold.h"
#include "importing/import_write.h"
#include "journal/journal_store.h"
#include "search/journal_search.h"
#include "storage/database.h"
#include "storage/kept_caches.h"
#include "storage/tracked_write.h"
#include "support/core_fixture.h"
#include "support/core_twin_file.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <tuple>

namespace {

using search::Start;
using search::TextIndex;

class TextIndexSearch : public testing_support::BookTest {
  protected:
    void SetUp() override {
        TextIndex::instance().forget();
        // Enough entries that a rare text is not found among the newest.
        db.exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
                    " INSERT INTO journal_entries (book_id, entry_date, description)"
                    " SELECT %1, date('2021-01-01', '+' || (i / 3) || ' days'),"
                    " CASE WHEN i % 500 = 3 THEN 'ﾃﾞﾝｷ代 ' || i WHEN i % 101 = 0 THEN NULL"
                    " ELSE '家賃 ' || i END FROM n")
                    .arg(raw(book)));
        db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                               " SELECT id, %1, 'debit', id FROM journal_entries UNION ALL"
                               " SELECT id, %2, 'credit', id FROM journal_entries")
                    .arg(raw(db.account_id(book, 521)))
                    .arg(raw(db.account_id(book, 101))));
    }
    void TearDown() override { TextIndex::instance().forget(); }

    // The entries whose folded description holds the folded text, newest first.
    std::vector<std::int64_t> expected(const QString& text) const {
        SQLite::Database conn(storage::utf8(db.path()), SQLite::OPEN_READONLY);
        SQLite::Statement e(conn,
                            "SELECT id, entry_date, description FROM journal_entries e"
                            " WHERE book_id = ? AND EXISTS (SELECT 1 FROM journal_details d"
                            " WHERE d.entry_id = e.id)");
        e.bind(1, raw(book));
        std::vector<std::tuple<QString, std::int64_t>> found;
        while (e.executeStep()) {
            if (bookkeeping::fold(storage::text_or_empty(e.getColumn(2)))
                    .contains(bookkeeping::fold(text)))
                found.emplace_back(storage::text_or_empty(e.getColumn(1)),
                                   e.getColumn(0).getInt64());
        }
        std::sort(found.rbegin(), found.rend());
        std::vector<std::int64_t> ids;
        for (const auto& [date, id] : found)
            ids.push_back(id);
        return ids;
    }

    search::SearchPlan plan(const QString& text) const {
        search::SearchConditions conditions;
        conditions.folded_text = bookkeeping::fold(text);
        auto planned = search::plan_search(db.path(), book, conditions);
        EXPECT_TRUE(planned.ok());
        return planned.ok() ? *planned : search::SearchPlan{};
    }

    // Every page, the count and the ids, each against the plain reading.
    void expect_found(const search::SearchPlan& planned, const QString& text) const {
        const auto want = expected(text);
        std::vector<std::int64_t> found;
        std::optional<search::Cursor> after;
        for (int pages = 0; pages < 1000; ++pages) {
            auto page = search::search_page(db.path(), planned, after, 29);
            ASSERT_TRUE(page.ok()) << page.failure().text.toStdString();
            for (const auto& row : page->rows)
                found.push_back(raw(row.id));
            if (!page->more || page->rows.empty()) break;
            after = search::Cursor{page->rows.back().entry_date, raw(page->rows.back().id)};
        }
        EXPECT_EQ(found, want);
        const auto summary = search::summarize_matches(db.path(), planned);
        ASSERT_TRUE(summary.ok());
        EXPECT_EQ(summary->count, static_cast<std::int64_t>(want.size()));
        auto ids = search::matching_entry_ids(db.path(), planned);
        ASSERT_TRUE(ids.ok());
        auto sorted = want;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(*ids, sorted);
    }

    // Runs sql in a transaction the program tracks.
    void tracked(const QString& sql) const {
        SQLite::Database connection = storage::open_database(db.path());
        connection.exec("PRAGMA foreign_keys = ON");
        SQLite::Transaction transaction(connection);
        storage::TrackedWrite write(connection);
        connection.exec(storage::utf8(sql));
        write.commit(transaction);
    }

    QString index_path() const { return search::text_index_path(db.path()); }
};

TEST(TextIndexFile, LivesBesideTheDatabaseAndTakesTextsOfThreeCharactersOrMore) {
    EXPECT_EQ(search::text_index_path(QStringLiteral("/data/Plovane/accounting.db")),
              QStringLiteral("/data/Plovane/search-index.db"));
    const struct {
        const char* folded;
        bool indexable;
    } cases[] = {{"", false},      {"ab", false},   {"電気", false}, {"abc", true},
                 {"電気代", true}, {"𠮷野", false}, {"𠮷野家", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folded);
        EXPECT_EQ(search::indexable(QString::fromUtf8(c.folded)), c.indexable);
    }
}

TEST_F(TextIndexSearch, FindsWhatReadingEveryDescriptionFinds) {
    db.post(book, "2024-01-01", QStringLiteral("振込 \"ABC\" 商事 AND NEAR(x) a*b ^c"),
            {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-01-02", QStringLiteral("ＡＢＣ商事 ｶﾞｽ代"),
            {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-01-03", QStringLiteral("ガス代 abc"),
            {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-01-04", QStringLiteral("ガス代 明細なし"), {});
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    const char* texts[] = {"電気代", "でんき",      "ﾃﾞﾝｷ代 5",   "\"ABC\"", "abc",
                           "ガス代", "ＡＮＤ ＮＥ", "a*b",        "(x) ",    "^c",
                           "家賃 1", "賃 2999",     "存在しない", "\"",      "商事 ｶﾞ"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString typed = QString::fromUtf8(text);
        const auto planned = plan(typed);
        EXPECT_EQ(planned.start,
                  search::indexable(bookkeeping::fold(typed)) && expected(typed).size() <= 2000
                      ? Start::text_index
                      : Start::newest_text);
        expect_found(planned, typed);
    }
}

TEST_F(TextIndexSearch, ATextInManyDescriptionsIsStillFoundAmongTheNewest) {
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    const auto planned = plan(QStringLiteral("家賃 "));
    EXPECT_EQ(planned.start, Start::newest_text);
    expect_found(planned, QStringLiteral("家賃 "));
}

// Own writes keep the index current; any other write leaves it stale until it is made again, and
// the search meanwhile reads the descriptions. Either way it finds exactly what is there.
TEST_F(TextIndexSearch, OwnWritesAreCarriedOverAndOtherWritesLeaveItStale) {
    const QString copy = db.dir() + QStringLiteral("/copy.db");
    {
        SQLite::Database source = storage::open_database(db.path());
        source.exec("VACUUM INTO '" + storage::utf8(copy) + "'");
    }
    const QString rare = QStringLiteral("電気代");
    EXPECT_EQ(plan(rare).start, Start::newest_text);
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    EXPECT_EQ(plan(rare).start, Start::text_index);

    std::mt19937 random(20261218);
    const auto any_entry = [&] {
        return db.scalar(
            QStringLiteral("SELECT id FROM journal_entries ORDER BY id LIMIT 1 OFFSET %1 % "
                           "(SELECT COUNT(*) FROM journal_entries)")
                .arg(random()));
    };
    const journal::EntryDraft draft{
        "2023-05-01", "ﾃﾞﾝｷ代 追加", {{"101 - 現金", "100"}}, {{"401 - 売上", "100"}}};
    bool current = true;
    for (int step = 0; step < 40; ++step) {
        const int kind = static_cast<int>(random() % 9);
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        bool told = true;
        switch (kind) {
            case 0:
                ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt, draft).ok());
                break;
            case 1: {  // an entry's description changed to the rare text and away from it
                journal::EntryDraft changed = draft;
                changed.description = step % 2 ? QStringLiteral("雑費") : QStringLiteral("電気代");
                ASSERT_TRUE(
                    journal::save_entry(db.path(), book, EntryId{any_entry()}, changed).ok());
                break;
            }
            case 2:
                ASSERT_TRUE(journal::delete_entry(db.path(), book, EntryId{any_entry()}).ok());
                break;
            case 3: {
                const auto cash = db.account_id(book, 101);
                const auto sales = db.account_id(book, 401);
                const std::vector<importing::ImportEntry> entries = {
                    {"2022-02-02",
                     QStringLiteral("電気代 取込"),
                     {{cash, true, 5}, {sales, false, 5}}},
                    {"2022-02-03", std::nullopt, {{sales, true, 7}, {cash, false, 7}}}};
                ASSERT_TRUE(importing::write_entries(db.path(), book, entries).ok());
                break;
            }
            case 4:
                tracked(
                    QStringLiteral("UPDATE journal_entries SET description = NULL WHERE id = %1")
                        .arg(any_entry()));
                break;
            case 5:  // another connection, as the sqlite3 shell or another copy would write
                db.exec(QStringLiteral(
                            "UPDATE journal_entries SET description = 'でんき代' WHERE id = %1")
                            .arg(any_entry()));
                told = false;
                break;
            case 6:
                db.post(book, "2022-06-01", QStringLiteral("電気代 直接"),
                        {{"debit", 102, 1}, {"credit", 201, 1}});
                told = false;
                break;
            case 7: {  // a restore, through the online backup
                SQLite::Database source(storage::utf8(copy), SQLite::OPEN_READONLY);
                SQLite::Database target = storage::open_database(db.path());
                sqlite3_backup* backup =
                    sqlite3_backup_init(target.getHandle(), "main", source.getHandle(), "main");
                ASSERT_NE(backup, nullptr);
                EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
                sqlite3_backup_finish(backup);
                told = false;
                break;
            }
            default:  // a write the index has no part in
                tracked(QStringLiteral("UPDATE journal_details SET amount = amount + 1"
                                       " WHERE entry_id = %1")
                            .arg(any_entry()));
                break;
        }
        current = current && told;
        const auto planned = plan(rare);
        EXPECT_EQ(planned.start == Start::text_index, current);
        EXPECT_EQ(planned.fallback, Start::newest_text);
        expect_found(planned, rare);
        if (!told && random() % 2 == 0) {
            ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
            EXPECT_EQ(plan(rare).start, Start::text_index);
            current = true;
        }
    }
}

// A copy of the book whose description was changed apart, renamed over the database after the
// index was brought up to date: the same counter, pages and size. The search reads the
// descriptions, and finds what the file now holds.
TEST_F(TextIndexSearch, AFileRenamedOverTheDatabaseIsNotTakenForTheOneIndexed) {
    const QString text = QStringLiteral("電気 1234");
    testing_support::TwinFile twin(db.path());
    twin.exec(QStringLiteral(
        "UPDATE journal_entries SET description = '電気 1234' WHERE description = '家賃 1234'"));
    db.exec(QStringLiteral(
        "UPDATE journal_entries SET description = '地代 1235' WHERE description = '家賃 1235'"));
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    ASSERT_EQ(plan(text).start, Start::text_index);
    ASSERT_TRUE(expected(text).empty());
    twin.put_in_place();
    const auto planned = plan(text);
    EXPECT_EQ(planned.start, Start::newest_text);
    EXPECT_EQ(expected(text).size(), 1u);
    expect_found(planned, text);
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    EXPECT_EQ(plan(text).start, Start::text_index);
    expect_found(plan(text), text);
}

// What a file at the index's place may be when the program starts. Each is made again in its
// place, and until then the search reads the descriptions without a word to the user.
TEST_F(TextIndexSearch, AMissingDamagedOrForeignIndexFileIsMadeAgainSilently) {
    const QString rare = QStringLiteral("電気代");
    const auto sql_on_index = [this](const char* sql) {
        return [this, sql] {
            SQLite::Database idx(storage::utf8(index_path()), SQLite::OPEN_READWRITE);
            idx.exec(sql);
        };
    };
    const auto write_file = [this](const QByteArray& bytes) {
        return [this, bytes] {
            QFile file(index_path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
    };
    const auto cut_file = [this] {
        QFile file(index_path());
        ASSERT_TRUE(file.resize(file.size() / 2));
    };
    const struct {
        const char* why;
        std::function<void()> damage;
    } cases[] = {
        {"missing", [this] { ASSERT_TRUE(QFile::remove(index_path())); }},
        {"not an SQLite file", write_file(QByteArray(9000, 'x'))},
        {"an empty file", write_file({})},
        {"cut short", cut_file},
        {"another program's tables", sql_on_index("DROP TABLE descriptions;"
                                                  " CREATE TABLE descriptions (folded TEXT)")},
        {"a format of its own", sql_on_index("UPDATE meta SET value = 2 WHERE key = 'format'")},
        {"no counter", sql_on_index("DELETE FROM meta WHERE key = 'counter'")},
        {"a counter that is no number", sql_on_index("UPDATE meta SET value = 'x'"
                                                     " WHERE key = 'counter'")},
        {"a damaged full-text index", sql_on_index("DELETE FROM descriptions_data WHERE id > 10")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
        // As at the next start: nothing known about the file yet.
        TextIndex::instance().forget();
        c.damage();
        const auto before_check = plan(rare);
        EXPECT_EQ(before_check.start, Start::newest_text);
        expect_found(before_check, rare);

        ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
        const auto remade = plan(rare);
        EXPECT_EQ(remade.start, Start::text_index);
        expect_found(remade, rare);
        EXPECT_FALSE(QFileInfo::exists(index_path() + QStringLiteral(".tmp")));
    }
}

// The file broken while the program uses it: the search in progress reads the descriptions, and
// the index is checked again before it is used once more.
TEST_F(TextIndexSearch, AnIndexThatFailsPartwayIsLeftForTheDescriptions) {
    const QString rare = QStringLiteral("電気代");
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    const auto planned = plan(rare);
    ASSERT_EQ(planned.start, Start::text_index);
    {
        QFile file(search::text_index_path(db.path()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(9000, 'x'));
    }
    expect_found(planned, rare);
    EXPECT_EQ(plan(rare).start, Start::newest_text);
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    EXPECT_EQ(plan(rare).start, Start::text_index);
}

// Another copy of the program writing the index: the save goes on without it, and the index,
// left stale, is used again once it has been brought up to date.
TEST_F(TextIndexSearch, AnIndexLockedByAnotherCopyNeverHoldsUpASave) {
    const QString rare = QStringLiteral("電気代");
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    const journal::EntryDraft draft{
        "2023-05-01", "電気代 追加", {{"101 - 現金", "100"}}, {{"401 - 売上", "100"}}};
    {
        const storage::BusyTimeoutForTests short_wait(50);
        SQLite::Database other = storage::open_database(index_path());
        other.exec("BEGIN IMMEDIATE");
        ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt, draft).ok());
        const auto planned = plan(rare);
        EXPECT_EQ(planned.start, Start::newest_text);
        expect_found(planned, rare);
        other.exec("ROLLBACK");
    }
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    const auto planned = plan(rare);
    EXPECT_EQ(planned.start, Start::text_index);
    expect_found(planned, rare);
}

// The program's way: the index is checked and made on a thread of its own, and the program's own
// writes are carried over there too, while the search goes on without it.
TEST_F(TextIndexSearch, InTheBackgroundTheIndexIsMadeAndKeptUpToDate) {
    const QString rare = QStringLiteral("電気代");
    const auto eventually_indexed = [&] {
        for (int tries = 0; tries < 600 && plan(rare).start != Start::text_index; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return plan(rare).start == Start::text_index;
    };
    storage::KeptCaches::instance().set_background(true);
    TextIndex::instance().prepare(db.path());
    EXPECT_TRUE(eventually_indexed());
    const journal::EntryDraft draft{
        "2023-05-01", "電気代 追加", {{"101 - 現金", "100"}}, {{"401 - 売上", "100"}}};
    ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt, draft).ok());
    expect_found(plan(rare), rare);
    EXPECT_TRUE(eventually_indexed());
    expect_found(plan(rare), rare);
    db.post(book, "2022-06-01", QStringLiteral("電気代 直接"),
            {{"debit", 102, 1}, {"credit", 201, 1}});
    expect_found(plan(rare), rare);
    EXPECT_TRUE(eventually_indexed());
    expect_found(plan(rare), rare);
    storage::KeptCaches::instance().set_background(false);
}

// A copy of the program killed while it made the index leaves its temporary file; the next
// making removes it, unless a running copy still holds it.
TEST_F(TextIndexSearch, ATemporaryFileLeftByACrashIsRemoved) {
    const QString temporary = index_path() + QStringLiteral(".tmp");
    {
        QFile file(temporary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("half an index");
    }
    ASSERT_TRUE(TextIndex::instance().refresh(db.path()));
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_EQ(plan(QStringLiteral("電気代")).start, Start::text_index);
}

}  // namespace
