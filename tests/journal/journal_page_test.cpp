/*
 * Exercises the paged journal list: counting a book's entries, reading one page of them, and
 * turning a page's lines into summary text. Two numbers run through the tests: all entries of the
 * book, which set the page total, and the listed entries, meaning those with at least one line. A
 * count also carries a stamp of the database state, and later calls may reuse that count only
 * while the stamp still fits. Many tests therefore read the same page with and without a count and
 * require equal rows.
 */
#include "journal/journal_page.h"

#include "support/core_fixture.h"
#include "support/core_twin_file.h"

#include <gtest/gtest.h>

using journal::ReadFrom;
using journal::SummaryLine;
using testing_support::BookTest;

namespace {

class JournalPage : public BookTest {
  protected:
    // Dates run from 2024-01-01 to 2024-01-28 and then start again: i = 27 gives day 28, i = 28
    // gives day 1. The two-digit padding keeps the text dates in calendar order. Each call starts
    // again at i = 0, so a second call repeats earlier dates and descriptions under new ids.
    void post_many(int count) {
        for (int i = 0; i < count; ++i) {
            db.post(book, QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                    QStringLiteral("仕訳%1").arg(i), {{"debit", 101, 1}, {"credit", 401, 1}});
        }
    }
};

// Uses a suite name of its own because GoogleTest doesn't allow TEST and TEST_F in the same suite.
TEST(JournalPages, PageArithmetic) {
    struct Case {
        std::int64_t count;
        std::int64_t pages;
    };
    // A page holds 50 entries by default and the division rounds up, so 51 entries need 2 pages.
    // Zero entries still give one page, which means a page number of 1 is valid for an empty book.
    for (const auto& c :
         {Case{0, 1}, Case{1, 1}, Case{50, 1}, Case{51, 2}, Case{100, 2}, Case{101, 3}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(journal::total_pages_for(c.count), c.pages);
    }
}

TEST_F(JournalPage, CountsEntriesAndMovesBackOntoTheLastPage) {
    auto empty = journal::load_journal_page(db.path(), book, 1);
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->total_pages, 1);
    EXPECT_EQ(empty->current_page, 1);
    EXPECT_TRUE(empty->rows.empty());

    // Exactly one full page; a division that always added a page would report 2 here.
    post_many(50);
    EXPECT_EQ(journal::load_journal_page(db.path(), book, 1)->total_pages, 1);
    EXPECT_EQ(journal::load_journal_page(db.path(), book, 1)->rows.size(), 50u);

    // The 51st entry opens a second page holding a single row.
    post_many(1);
    const auto second = journal::load_journal_page(db.path(), book, 2);
    EXPECT_EQ(second->total_pages, 2);
    EXPECT_EQ(second->current_page, 2);
    EXPECT_EQ(second->rows.size(), 1u);

    // Page 7 doesn't exist, so this loader answers with the last page and reports the number it
    // really used.
    const auto beyond = journal::load_journal_page(db.path(), book, 7);
    EXPECT_EQ(beyond->current_page, 2);
    EXPECT_EQ(beyond->rows.size(), 1u);

    // The uncounted reads the view uses: a page past the end is empty rather than moved back.
    EXPECT_EQ(journal::count_journal_entries(db.path(), book)->entries, 51);
    EXPECT_EQ(*journal::read_journal_page(db.path(), book, 1),
              journal::load_journal_page(db.path(), book, 1)->rows);
    EXPECT_EQ(journal::read_journal_page(db.path(), book, 2)->size(), 1u);
    EXPECT_TRUE(journal::read_journal_page(db.path(), book, 3)->empty());
    // Both functions must hand on SQLite's message behind the same prefix.
    db.exec("DROP TABLE journal_entries");
    for (const auto& failure : {journal::count_journal_entries(db.path(), book).failure(),
                                journal::read_journal_page(db.path(), book, 1).failure()}) {
        EXPECT_EQ(failure.text, "DBエラー: no such table: journal_entries");
    }
}

TEST_F(JournalPage, NewestFirstThenHigherIdAndOnlyEntriesWithLines) {
    const EntryId older = db.post(book, "2024-03-01", QStringLiteral("古い"),
                                  {{"debit", 101, 1}, {"credit", 401, 1}});
    const EntryId first = db.post(book, "2024-04-01", QStringLiteral("同日1"),
                                  {{"debit", 101, 1}, {"credit", 401, 1}});
    // Same date as the entry before it but a higher id, so it must be listed above it. It has no
    // description and no credit line, which must arrive as nullopt and an empty list.
    const EntryId second = db.post(book, "2024-04-01", std::nullopt, {{"debit", 101, 1}});
    // Has a later date than the listed entries of this book, so it would head the page if entries
    // without lines were shown.
    db.post(book, "2024-05-01", QStringLiteral("明細なし"), {});
    const BookId other = db.create_book(QStringLiteral("別"));
    db.post(other, "2024-06-01", QStringLiteral("他の帳簿"), {{"debit", 101, 1}});

    const auto page = journal::load_journal_page(db.path(), book, 1);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->entry_count, 4) << "an entry without lines still counts";
    ASSERT_EQ(page->rows.size(), 3u);
    EXPECT_EQ(page->rows[0].id, second);
    EXPECT_EQ(page->rows[0].description, std::nullopt);
    EXPECT_EQ(page->rows[0].debit_lines, (std::vector<SummaryLine>{{"現金", 1}}));
    EXPECT_TRUE(page->rows[0].credit_lines.empty());
    EXPECT_EQ(page->rows[1].id, first);
    EXPECT_EQ(page->rows[2].id, older);
}

// A page read from the oldest end, ascending and turned round, is the page read past the newer
// ones: every page of each book, with three entries a page.
TEST_F(JournalPage, EveryPageIsTheSameReadFromEitherEnd) {
    // The dates are posted in the given order, so ids rise along the list whatever the dates say.
    struct Case {
        std::vector<const char*> dates;  // in posting order; a leading '-' posts no lines
        const char* why;
    };
    // Nine entries fill three pages, while seven leave one on the last, so pages counted from the
    // oldest end don't start on a multiple of three. In the case with entries lacking lines, 11
    // dates give 4 pages although only 6 entries are listed; the rows of all pages must then add
    // up to 6.
    const Case cases[] = {
        {{}, "an empty book"},
        {{"2024-01-01"}, "one entry"},
        {{"2024-01-01", "2024-01-02", "2024-01-03"}, "one full page"},
        {{"2024-01-05", "2024-01-01", "2024-01-04", "2024-01-02", "2024-01-03", "2024-01-06",
          "2024-01-07", "2024-01-08", "2024-01-09"},
         "whole pages, posted out of date order"},
        {{"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04", "2024-01-05", "2024-01-06",
          "2024-01-07"},
         "a partial last page"},
        {{"2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01", "2024-02-01", "2024-01-01",
          "2024-02-01", "2024-03-01"},
         "the same date across pages, ordered by id"},
        {{"-2024-01-01", "2024-01-02", "-2024-01-03", "2024-01-03", "2024-01-04", "-2024-01-05",
          "2024-01-06", "2024-01-07", "-2024-01-08", "2024-01-09", "-2024-01-10"},
         "entries without lines at both ends and between, which are not listed"},
        {{"-2024-01-01", "-2024-01-02", "-2024-01-03", "-2024-01-04"}, "no entry with lines"},
    };
    const BookId other = db.create_book(QStringLiteral("別"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears both books, lines before the entries they belong to, so each case starts empty.
        db.exec("DELETE FROM journal_details");
        db.exec("DELETE FROM journal_entries");
        // This entry is older than every date in the cases and the one posted after the loop is
        // newer. A read from either end that ignored the book would run into one of them first.
        db.post(other, "2023-12-31", QStringLiteral("他の帳簿"), {{"debit", 101, 1}});
        for (std::size_t i = 0; i < c.dates.size(); ++i) {
            const bool lines = c.dates[i][0] != '-';
            // Adding 1 to the pointer skips the leading '-'. The amounts balance, as 1000 + i and
            // 1 against 1001 + i, and differ from entry to entry, so a row with another entry's
            // lines can't compare equal.
            db.post(
                book, QString::fromLatin1(c.dates[i] + (lines ? 0 : 1)),
                QStringLiteral("仕訳%1").arg(i),
                lines ? std::vector<testing_support::Line>{{"debit", 101, 1000 + std::int64_t(i)},
                                                           {"debit", 102, 1},
                                                           {"credit", 401, 1001 + std::int64_t(i)}}
                      : std::vector<testing_support::Line>{});
        }
        db.post(other, "2025-01-01", QStringLiteral("他の帳簿"), {{"debit", 101, 1}});
        const auto count = journal::count_journal_entries(db.path(), book);
        ASSERT_TRUE(count.ok());
        // Entries without lines are included here; the listed number checked after the loop leaves
        // them out.
        EXPECT_EQ(count->entries, std::ssize(c.dates));
        const auto pages = journal::total_pages_for(count->entries, 3);
        std::int64_t listed = 0;
        // Goes one page beyond the last, where both directions must agree as well.
        for (std::int64_t page = 1; page <= pages + 1; ++page) {
            SCOPED_TRACE(page);
            // Reading from the newest end doesn't depend on the listed number, so 0 is passed.
            // Reading from the oldest end needs the real one to work out where the page begins.
            const auto newest =
                journal::read_journal_page_from(db.path(), book, page, ReadFrom::newest, 0, 3);
            const auto oldest = journal::read_journal_page_from(
                db.path(), book, page, ReadFrom::oldest, *count->listed, 3);
            ASSERT_TRUE(newest.ok());
            EXPECT_EQ(*oldest, *newest);
            // Here the function picks the direction itself from the count, and the choice must not
            // show in the rows.
            EXPECT_EQ(*journal::read_journal_page(db.path(), book, page, 3, *count), *newest);
            listed += std::ssize(*newest);
        }
        // With each page equal from both ends, this total shows that no listed entry was dropped
        // or repeated between pages.
        EXPECT_EQ(listed, *count->listed);
    }
}

// The label's number first, then the listed entries, which a count of the unchanged database
// takes from the count before rather than looking up every entry's lines again.
TEST_F(JournalPage, TheListedEntriesFollowAndAreKeptWhileTheDatabaseIsUnchanged) {
    post_many(3);
    db.post(book, "2024-02-01", QStringLiteral("明細なし"), {});
    std::vector<journal::EntryCount> told;
    // The callback must run exactly once, with the entry total known and the listed number still
    // unset; the returned count then has both, 4 and 3.
    const auto count = journal::count_journal_entries(
        db.path(), book, std::nullopt, [&](const journal::EntryCount& c) { told.push_back(c); });
    ASSERT_TRUE(count.ok());
    ASSERT_TRUE(count->stamp.has_value());
    EXPECT_EQ(*count, (journal::EntryCount{4, 3, count->stamp}));
    EXPECT_EQ(told, (std::vector<journal::EntryCount>{{4, std::nullopt, count->stamp}}));

    // 99 is a planted wrong value. Getting it back proves that the earlier number was taken over
    // and not counted anew.
    journal::EntryCount previous = *count;
    previous.listed = 99;
    EXPECT_EQ(journal::count_journal_entries(db.path(), book, previous)->listed, 99);
    // The write makes the stamp outdated, so the planted 99 must give way to a fresh count: three
    // entries with lines from before plus this one.
    db.post(book, "2024-02-02", QStringLiteral("新しい"), {{"debit", 101, 1}});
    EXPECT_EQ(journal::count_journal_entries(db.path(), book, previous)->listed, 4);
}

// A count taken before a write no longer says where a page starts from the oldest end: the page
// is read past the newer ones again, as the write left it.
TEST_F(JournalPage, ACountTakenBeforeAWriteIsNotUsed) {
    // With three entries a page, seven fill two pages and leave the oldest alone on page 3, the
    // page where a wrong starting point shows at once.
    post_many(7);
    const auto count = journal::count_journal_entries(db.path(), book);
    ASSERT_TRUE(count.ok());
    ASSERT_TRUE(count->stamp.has_value());
    const auto last = [&](const std::optional<journal::EntryCount>& with) {
        return *journal::read_journal_page(db.path(), book, 3, 3, with);
    };
    // Before any write, the count and the plain read must agree; otherwise the comparisons below
    // would mean nothing.
    ASSERT_EQ(last(*count), last(std::nullopt));
    struct Case {
        QString sql;
        const char* why;
    };
    // The changes build on each other while the count stays the one taken at the start. Page 3
    // holds the entries of January 2 and 1 after the insert, only that of January 2 once the
    // oldest loses its lines, and finally the inserted entry after it moves to the year 2000.
    const Case cases[] = {
        {QStringLiteral("INSERT INTO journal_entries (book_id, entry_date, description) "
                        "VALUES (%1, '2025-01-01', '新しい'); "
                        "INSERT INTO journal_details (entry_id, account_id, type, amount) "
                        "SELECT last_insert_rowid(), id, 'debit', 1 FROM accounts "
                        "WHERE book_id = %1 AND code = 101")
             .arg(raw(book)),
         "a newer entry"},
        {QStringLiteral("DELETE FROM journal_details WHERE entry_id = (SELECT MIN(id) FROM "
                        "journal_entries)"),
         "an entry loses its lines"},
        {QStringLiteral("UPDATE journal_entries SET entry_date = '2000-01-01' WHERE id = (SELECT "
                        "MAX(id) FROM journal_entries WHERE book_id = %1)")
             .arg(raw(book)),
         "an entry moves to the old end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto before = last(std::nullopt);
        db.exec(c.sql);
        // Makes sure the statement really changed this page, so the next check can't pass on
        // unchanged rows.
        EXPECT_NE(last(std::nullopt), before);
        EXPECT_EQ(last(*count), last(std::nullopt));
    }
}

// A copy of the book in which an entry lost its lines, renamed over the database after the
// count: the same counter, pages and size, and one listed entry fewer. The count is not used.
TEST_F(JournalPage, ACountTakenBeforeAFileWasRenamedOverTheDatabaseIsNotUsed) {
    post_many(7);
    // The copy is taken before either file is altered; from here the two go separate ways.
    testing_support::TwinFile twin(db.path());
    twin.exec(QStringLiteral(
        "DELETE FROM journal_details WHERE entry_id = (SELECT MIN(id) FROM journal_entries)"));
    // Gives the database one write to match the one made in the copy. Only an amount changes, so
    // all seven entries stay listed here, against six in the copy.
    db.exec(QStringLiteral(
        "UPDATE journal_details SET amount = amount + 1 WHERE id = (SELECT MIN(id) FROM "
        "journal_details)"));
    // Must come after the write above and before the swap, so that the swap alone makes the count
    // outdated.
    const auto count = journal::count_journal_entries(db.path(), book);
    ASSERT_TRUE(count.ok());
    const auto last = [&](const std::optional<journal::EntryCount>& with) {
        return *journal::read_journal_page(db.path(), book, 3, 3, with);
    };
    ASSERT_EQ(last(*count), last(std::nullopt));
    const auto before = last(std::nullopt);
    twin.put_in_place();
    // In the copy the oldest entry is no longer listed, so page 3 loses its single row.
    EXPECT_NE(last(std::nullopt), before);
    EXPECT_EQ(last(*count), last(std::nullopt));
    // A new count must not take over the old listed number either.
    EXPECT_NE(journal::count_journal_entries(db.path(), book, *count)->listed, count->listed);
}

TEST_F(JournalPage, SummariesListEachSidesLinesInOrder) {
    db.exec(QStringLiteral("UPDATE accounts SET name = '普通預金; 別口' WHERE book_id = %1 AND "
                           "code = 102")
                .arg(raw(book)));
    // The credit is posted first and the debits follow; each side must still get its own lines, in
    // stored order. The name with a semicolon must come through as one name.
    db.post(book, "2024-04-01", QStringLiteral("混合"),
            {{"credit", 401, 21500}, {"debit", 101, 1500}, {"debit", 102, 20000}});
    const auto page = journal::load_journal_page(db.path(), book, 1);
    ASSERT_EQ(page->rows.size(), 1u);
    const auto& row = page->rows[0];
    EXPECT_EQ(row.debit_lines,
              (std::vector<SummaryLine>{{"現金", 1500}, {"普通預金; 別口", 20000}}));
    EXPECT_EQ(row.credit_lines, (std::vector<SummaryLine>{{"売上", 21500}}));
    EXPECT_EQ(journal::side_summary("(借) ", row.debit_lines),
              "(借) 現金 1,500 / 普通預金; 別口 20,000");
    EXPECT_EQ(journal::side_summary("(貸) ", row.credit_lines), "(貸) 売上 21,500");
}

// Built from each line's name and amount: no name is taken apart, whatever it holds.
TEST(JournalPages, SideSummaryRules) {
    struct Case {
        std::vector<SummaryLine> lines;
        QString summary;
        const char* why;
    };
    // Without lines even the prefix is left out. Otherwise the text is the prefix, then name,
    // blank and grouped amount, with " / " between lines. An empty name leaves its blank in place,
    // hence the two blanks before 1,000.
    const Case cases[] = {
        {{}, "", "no line gives empty text"},
        {{{"現金", 1500}, {"普通預金", 20000}}, "(借) 現金 1,500 / 普通預金 20,000", "two lines"},
        {{{"現金", -1500}}, "(借) 現金 -1,500", "negative amount"},
        {{{"小口 現金", 1000}}, "(借) 小口 現金 1,000", "a blank in the name"},
        {{{"普通預金; 別口", 1000}}, "(借) 普通預金; 別口 1,000", "the old separator in a name"},
        {{{"現金 / 1,000", 5}}, "(借) 現金 / 1,000 5", "a name that looks like two parts"},
        {{{"", 1000}}, "(借)  1,000", "an empty name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(journal::side_summary("(借) ", c.lines), c.summary);
    }
}

// The entries table is still there, so the failure comes from reading the lines and must reach the
// caller as a diagnostic.
TEST_F(JournalPage, ADatabaseErrorIsADiagnostic) {
    db.exec("DROP TABLE journal_details");
    const auto page = journal::load_journal_page(db.path(), book, 1);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.failure(), bookkeeping::diagnostic("DBエラー: no such table: journal_details"));
}

}  // namespace
