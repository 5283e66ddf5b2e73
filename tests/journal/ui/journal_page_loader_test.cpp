/*
 * Checks what the page loader tells its view and in which order: the first rows and a pager at
 * once, the remaining rows and the entry count after the list has been painted. make() connects a
 * model's signals to told, one line of text a signal, and the tests compare that list. The widget
 * painted stands in for the view's list, and its paint events let the deferred work go on. A test
 * calls load(page, rows wanted at once), then paint_and_settle() to let the rest arrive.
 */
#include "journal/ui/journal_page_loader.h"

#include "journal/journal_store.h"
#include "support/core_fixture.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using testing_support::BookTest;

namespace {

// Seven entries, three to a page: 仕訳6 5 4 | 3 2 1 | 0, newest first.
class JournalPageLoaderTest : public BookTest {
  protected:
    // Seven entries make 3 + 3 + 1, so three pages with one entry on the last.
    static constexpr int PER_PAGE = 3;
    // In order of posting: ids[i] is 仕訳i, so ids[0] is the oldest entry and stands on the last
    // page.
    std::vector<EntryId> ids;
    QWidget painted;
    // Shared by the models a test makes and added to until the test clears it.
    QStringList told;

    void SetUp() override {
        for (int i = 0; i < 7; ++i) {
            // The date rises with i, which makes a higher number newer and fixes the order of the
            // pages. The single digit after the zero is enough for seven days.
            ids.push_back(db.post(book, QStringLiteral("2024-01-0%1").arg(i + 1),
                                  QStringLiteral("仕訳%1").arg(i),
                                  {{"debit", 101, 1}, {"credit", 401, 1}}));
        }
    }

    // What the model tells its view, one line a signal.
    std::unique_ptr<JournalPageLoader> make(OptionalBookId of) {
        auto model = std::make_unique<JournalPageLoader>(db.path(), of, PER_PAGE);
        // Done before any load, because the deferred rows and the count wait for a paint of this
        // widget.
        model->watch_paints(&painted);
        // Joins the descriptions with commas, so a page without rows becomes a bare "page:". The
        // slots copy this lambda, since they are called long after make() has returned.
        auto names = [](const std::vector<journal::PageRow>& rows) {
            QStringList list;
            for (const auto& row : rows)
                list << row.description.value_or(QString());
            return list.join(QLatin1Char(','));
        };
        // The slots capture the fixture, which outlives the models because those are locals of the
        // tests. They are connected before the model is returned, so its first load is recorded
        // from the start.
        QObject::connect(model.get(), &JournalPageLoader::page_started,
                         [this, names](const std::vector<journal::PageRow>& rows) {
                             told << QStringLiteral("page:") + names(rows);
                             // The view's list is repainted after every page it is told.
                             painted.update();
                         });
        QObject::connect(model.get(), &JournalPageLoader::rows_added,
                         [this, names](const std::vector<journal::PageRow>& rows) {
                             told << QStringLiteral("more:") + names(rows);
                         });
        QObject::connect(model.get(), &JournalPageLoader::pager_changed,
                         [this](std::int64_t current, std::int64_t total) {
                             told << QStringLiteral("pager:%1/%2").arg(current).arg(total);
                         });
        QObject::connect(model.get(), &JournalPageLoader::failed,
                         [this](const bookkeeping::Failure& failure) {
                             told << QStringLiteral("failed:") + failure.text;
                         });
        return model;
    }

    bool paint_and_settle(const JournalPageLoader& model) {
        // Small, so that Qt paints it without pool threads of its own (see journal_frame_test).
        painted.resize(200, 200);
        painted.show();
        // show() brings no new paint when the widget is already visible, as on a second call in
        // one test; update() asks for one, and without it the wait could run out.
        painted.update();
        return QTest::qWaitFor([&] { return model.idle(); });
    }
};

TEST_F(JournalPageLoaderTest, TheFirstRowsAtOnceTheRestAndTheCountAfterAPaint) {
    auto model = make(book);
    // Two of the page's three rows are wanted at once, so 仕訳4 is left for later. The pager says
    // 1/1 because nothing has been counted yet.
    model->load(1, 2);
    EXPECT_EQ(told, (QStringList{"page:仕訳6,仕訳5", "pager:1/1"}));
    EXPECT_FALSE(model->idle());
    // painted has not been shown, so handling events brings no paint and must not release the
    // rest.
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 2) << "nothing more before the list is painted";

    ASSERT_TRUE(paint_and_settle(*model));
    EXPECT_EQ(told, (QStringList{"page:仕訳6,仕訳5", "pager:1/1", "more:仕訳4", "pager:1/3"}));
    EXPECT_EQ(model->current_page(), 1);
    EXPECT_EQ(model->total_pages(), 3);

    // Every row fits at once: only the count is left for after the paint.
    told.clear();
    // The limit of 50 is far above the page's three rows, so no "more:" line follows. The total of
    // 3 is remembered from the load before, and the third line told is the pager repeated after
    // the new count.
    model->load(2, 50);
    EXPECT_EQ(told, (QStringList{"page:仕訳3,仕訳2,仕訳1", "pager:2/3"}));
    ASSERT_TRUE(paint_and_settle(*model));
    EXPECT_EQ(told.last(), "pager:2/3");
    EXPECT_EQ(told.size(), 3);
}

TEST_F(JournalPageLoaderTest, APagePastTheEndMovesBackAtOnce) {
    auto model = make(book);
    // 7 - 1 = 6 entries fill two pages, so page 3 has become empty. Page 2 is told in its place,
    // with no empty page in between.
    ASSERT_TRUE(journal::delete_entry(db.path(), book, ids[0]).ok());
    model->load(3, 50);
    EXPECT_EQ(told, (QStringList{"page:仕訳3,仕訳2,仕訳1", "pager:2/2"}));
    EXPECT_TRUE(model->idle()) << "the count was read with the page";

    told.clear();
    // No book means no rows and no count: page 4 becomes page 1 of 1, and the model is idle
    // without a paint.
    auto without_book = make(std::nullopt);
    without_book->load(4, 50);
    EXPECT_EQ(told, (QStringList{"page:", "pager:1/1"}));
    EXPECT_TRUE(without_book->idle());
}

TEST_F(JournalPageLoaderTest, ACountThatShrankMeanwhileMovesBackOntoTheLastPage) {
    auto model = make(book);
    model->load(1, 50);
    ASSERT_TRUE(paint_and_settle(*model));
    told.clear();
    // Seven entries are still there, so page 3 holds 仕訳0 and the pager says 3/3; the count comes
    // later and finds only three.
    model->load(3, 50);
    // Another copy of the program deletes four entries before the count is read.
    db.exec(
        "DELETE FROM journal_details WHERE entry_id IN "
        "(SELECT id FROM journal_entries WHERE description IN ('仕訳0','仕訳1','仕訳2','仕訳3'))");
    // Deleted second, because the statement above finds its detail rows through the descriptions
    // of these entries.
    db.exec("DELETE FROM journal_entries WHERE description IN ('仕訳0','仕訳1','仕訳2','仕訳3')");
    ASSERT_TRUE(paint_and_settle(*model));
    EXPECT_EQ(told, (QStringList{"page:仕訳0", "pager:3/3", "page:仕訳6,仕訳5,仕訳4", "pager:1/1",
                                 "pager:1/1"}));
    EXPECT_EQ(model->current_page(), 1);
}

// The last page is read from the oldest end once a count is known, and past the newer entries
// when the book changed after that count; either way it is the same page.
TEST_F(JournalPageLoaderTest, TheLastPageAfterAWriteIsTheBooksLastPageNow) {
    auto model = make(book);
    model->load(1, 50);
    ASSERT_TRUE(paint_and_settle(*model));
    told.clear();
    model->load(3, 50);
    EXPECT_EQ(told.first(), "page:仕訳0");
    ASSERT_TRUE(paint_and_settle(*model));

    db.post(book, QStringLiteral("2024-02-01"), QStringLiteral("仕訳7"),
            {{"debit", 101, 1}, {"credit", 401, 1}});
    told.clear();
    // Eight entries now make 3 + 3 + 2. The remembered count of 7 would leave 7 - 6 = 1 row for
    // the last page, but two have to be told.
    model->load(3, 50);
    EXPECT_EQ(told.first(), "page:仕訳1,仕訳0");
    ASSERT_TRUE(paint_and_settle(*model));
    told.clear();
    // The book has not changed since the last count, so this load can rely on it and has to give
    // the same two rows.
    model->load(3, 50);
    EXPECT_EQ(told, (QStringList{"page:仕訳1,仕訳0", "pager:3/3"}));
}

TEST_F(JournalPageLoaderTest, ANewLoadDropsWhatAnEarlierOneStillHadToTell) {
    auto model = make(book);
    // Zero rows at once gives an empty page. The next load comes before any paint, so page 1's
    // rows are not told at all. "pager:2/1" shows the page asked for beside a total that is still
    // uncounted.
    model->load(1, 0);
    model->load(2, 0);
    ASSERT_TRUE(paint_and_settle(*model));
    EXPECT_EQ(told, (QStringList{"page:", "pager:1/1", "page:", "pager:2/1",
                                 "more:仕訳3,仕訳2,仕訳1", "pager:2/3"}));

    // A load while the last count still runs: that count is dropped and the new one follows it.
    told.clear();
    bool reload = true;
    QObject::connect(model.get(), &JournalPageLoader::rows_added, [&] {
        // exchange() returns true the first time and leaves false behind, so the load below runs
        // once. This slot was connected after the one in make(), so "more:" is recorded before the
        // new page.
        if (!std::exchange(reload, false)) return;
        model->load(1, 3);
    });
    model->load(2, 0);
    ASSERT_TRUE(paint_and_settle(*model));
    // No second "pager:2/3" follows the rows of page 2: its count was dropped, and the last line
    // belongs to page 1.
    EXPECT_EQ(told, (QStringList{"page:", "pager:2/3", "more:仕訳3,仕訳2,仕訳1",
                                 "page:仕訳6,仕訳5,仕訳4", "pager:1/3", "pager:1/3"}));
}

TEST_F(JournalPageLoaderTest, FailuresAreToldAndWhatIsShownStays) {
    auto model = make(book);
    model->load(1, 50);
    db.exec("DROP TABLE journal_details");
    db.exec("DROP TABLE journal_entries");
    // The page was read before the tables went, so the count is what fails. No "page:" line
    // follows the failure, which leaves the rows told earlier standing.
    ASSERT_TRUE(paint_and_settle(*model));
    EXPECT_EQ(told, (QStringList{"page:仕訳6,仕訳5,仕訳4", "pager:1/1",
                                 "failed:DBエラー: no such table: journal_entries"}));
    told.clear();
    model->load(2, 50);
    // Here reading the page itself fails: an empty page is told first, then the reason, then a
    // pager back at 1/1, with nothing left to wait for.
    EXPECT_EQ(told, (QStringList{"page:", "failed:DBエラー: no such table: journal_entries",
                                 "pager:1/1"}));
    EXPECT_TRUE(model->idle());
}

TEST_F(JournalPageLoaderTest, GoneWhileCountingItTellsNothingMore) {
    auto model = make(book);
    model->load(1, 0);
    painted.resize(200, 200);
    painted.show();
    // The three lines are the empty page, the pager and the remaining rows, which leaves the count
    // as the one thing still to come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 3; }));
    model.reset();
    told.clear();
    // painted outlives the model, so this paint also checks that the destroyed model no longer
    // reacts to it. The wait after it gives a late count time to turn up.
    painted.update();
    QTest::qWait(50);
    EXPECT_TRUE(told.isEmpty());
}

}  // namespace
