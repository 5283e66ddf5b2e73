// The kept caches' worker reading each cache while the program writes, the way the program runs
// them: every report and search read meanwhile holds what the file holds. Run under
// ThreadSanitizer, it shows the hand-overs between the worker and the writing thread.
#include "storage/kept_caches.h"

#include "bookkeeping/text_fold.h"
#include "generator.h"
#include "journal/journal_store.h"
#include "reports/month_sums.h"
#include "reports/trial_balance.h"
#include "search/journal_search.h"
#include "search/text_index.h"
#include "storage/database.h"
#include "support/core_fixture.h"
#include "support/core_plain_sums.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Turns a report into lines of text, so that a mismatch prints readable rows. A failure becomes
// its message, which keeps it apart from a report with figures.
QStringList describe(const bookkeeping::Result<reports::TrialBalance>& report) {
    if (!report) return {report.failure().text};
    QStringList out;
    for (const auto& group : report->groups)
        for (const auto& row : group.rows)
            out << row.name + QStringLiteral(" %1 %2").arg(row.debit).arg(row.credit);
    out << QStringLiteral("計 %1 %2").arg(report->grand_debit).arg(report->grand_credit);
    return out;
}

// Sets up a generated book of 3,000 entries and compares cached answers with plain ones. The
// caches are single instances for the whole process, so they are emptied before and after each
// test to keep one test's data out of the next.
class KeptCachesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reports::MonthSumsCache::instance().forget();
        search::TextIndex::instance().forget();
        bench_support::GeneratorOptions options;
        options.entries = 3000;
        book = bench_support::generate_book(db.path(), options);
    }
    void TearDown() override {
        // The worker is stopped first, so that it cannot fill a cache again after the forgets or
        // still be reading when db is destroyed.
        storage::KeptCaches::instance().set_background(false);
        reports::MonthSumsCache::instance().forget();
        search::TextIndex::instance().forget();
    }

    // Asks whether the month sums held in memory fit the file as this connection sees it; a null
    // pointer means they cannot be used now.
    bool sums_kept() const {
        SQLite::Database connection = storage::open_database(db.path());
        SQLite::Transaction read(connection);
        return reports::MonthSumsCache::instance().current(connection) != nullptr;
    }

    // The plan's start tells whether a search would begin from the text index, which is how the
    // tests see that the index is ready. After a failed plan an empty one is returned, so the test
    // goes on with the failure recorded.
    search::SearchPlan plan() const {
        search::SearchConditions conditions;
        conditions.folded_text = bookkeeping::fold(TEXT);
        const auto planned = search::plan_search(db.path(), book, conditions);
        EXPECT_TRUE(planned.ok());
        return planned.ok() ? *planned : search::SearchPlan{};
    }

    // Compares the report and the search count with results worked out straight from the tables.
    // It must hold whether a cache is ready, being read or out of date, so it can be called at any
    // step.
    void expect_plain() const {
        const QString end = QStringLiteral("2099-12-31");
        EXPECT_EQ(describe(reports::generate_trial_balance(db.path(), book, end)),
                  describe(reports::group_trial_balance(
                      testing_support::plain_account_sums(db.path(), book, end))));
        const auto found = search::summarize_matches(db.path(), plan());
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(found->count,
                  db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries e WHERE book_id ="
                                           " %1 AND description LIKE '%電気代 %' AND EXISTS (SELECT"
                                           " 1 FROM journal_details d WHERE d.entry_id = e.id)")
                                .arg(raw(book))));
    }

    // Another program's write, waiting for the worker's reading as every connection does.
    void post_directly(std::int64_t amount) const {
        // A plain connection without the program's write tracking, so the caches are not told and
        // must find out from the file itself.
        SQLite::Database other = storage::open_database(db.path());
        other.exec(storage::utf8(
            QStringLiteral(
                "INSERT INTO journal_entries (book_id, entry_date, description)"
                " VALUES (%1, '2021-05-01', '電気代 直接');"
                " INSERT INTO journal_details (entry_id, account_id, type, amount)"
                " SELECT last_insert_rowid(), id, CASE code WHEN 102 THEN 'debit' ELSE 'credit'"
                " END, %2 FROM accounts WHERE book_id = %1 AND code IN (102, 201)")
                .arg(raw(book))
                .arg(amount)));
    }

    // The trailing space is part of the search. Descriptions written by both kinds of write
    // contain it, so the expected count rises with each of them and an old answer is noticed.
    inline static const QString TEXT = QStringLiteral("電気代 ");
    testing_support::TempDatabase db;
    BookId book{0};
};

TEST_F(KeptCachesTest, EachCacheIsReadOnTheWorkerWhileTheProgramWrites) {
    auto& caches = storage::KeptCaches::instance();
    caches.set_background(true);
    reports::MonthSumsCache::instance().prepare(db.path());
    search::TextIndex::instance().prepare(db.path());
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        // The amounts run from 100 to 111, so each step changes the totals by a different sum.
        const QString amount = QString::number(100 + step);
        // Steps 2, 5, 8 and 11 take this branch; the other eight save through the journal, whose
        // commits the caches are told of.
        if (step % 3 == 2) {  // another program's write: each cache is read whole again
            post_directly(100 + step);
        } else {
            ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt,
                                            {"2021-05-02",
                                             QStringLiteral("電気代 保存"),
                                             {{QStringLiteral("102"), amount}},
                                             {{QStringLiteral("201"), amount}}})
                            .ok());
        }
        expect_plain();
    }
    // Step 11 was another program's write, so both caches may still be behind here. The loop polls
    // every 20 ms and gives up after 60 seconds, leaving the checks below to report which one is
    // missing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((!sums_kept() || plan().start != search::Start::text_index) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(sums_kept());
    EXPECT_EQ(plan().start, search::Start::text_index);
    expect_plain();
    caches.set_background(false);
}

// Turning background work off stops a reading under way and waits for it; nothing half read is
// kept, and the caches are read again when asked.
TEST_F(KeptCachesTest, TheOneStopEndsTheWorkerAndKeepsNothingHalfRead) {
    auto& caches = storage::KeptCaches::instance();
    // Repeating the round gives the stop more chances to land at a different point of the worker's
    // reading.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        caches.set_background(true);
        reports::MonthSumsCache::instance().prepare(db.path());
        search::TextIndex::instance().prepare(db.path());
        // The write falls between the request and the stop, so a reading begun before it may
        // already be out of date when it is cut short.
        post_directly(1);
        caches.set_background(false);
        expect_plain();
    }
    // With background work off, these calls must do their reading before they return: the checks
    // below follow at once, without a waiting loop.
    ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path()));
    ASSERT_TRUE(search::TextIndex::instance().refresh(db.path()));
    EXPECT_TRUE(sums_kept());
    EXPECT_EQ(plan().start, search::Start::text_index);
    expect_plain();
}

}  // namespace
