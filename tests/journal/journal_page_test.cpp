#include "journal/journal_page.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

using journal::SummaryLine;
using testing_support::BookTest;

namespace {

class JournalPage : public BookTest {
  protected:
    void post_many(int count) {
        for (int i = 0; i < count; ++i) {
            db.post(book, QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                    QStringLiteral("仕訳%1").arg(i), {{"debit", 101, 1}, {"credit", 401, 1}});
        }
    }
};

TEST(JournalPages, PageArithmetic) {
    struct Case {
        std::int64_t count;
        std::int64_t pages;
    };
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

    post_many(50);
    EXPECT_EQ(journal::load_journal_page(db.path(), book, 1)->total_pages, 1);
    EXPECT_EQ(journal::load_journal_page(db.path(), book, 1)->rows.size(), 50u);

    post_many(1);
    const auto second = journal::load_journal_page(db.path(), book, 2);
    EXPECT_EQ(second->total_pages, 2);
    EXPECT_EQ(second->current_page, 2);
    EXPECT_EQ(second->rows.size(), 1u);

    const auto beyond = journal::load_journal_page(db.path(), book, 7);
    EXPECT_EQ(beyond->current_page, 2);
    EXPECT_EQ(beyond->rows.size(), 1u);

    // The uncounted reads the view uses: a page past the end is empty rather than moved back.
    EXPECT_EQ(*journal::count_journal_entries(db.path(), book), 51);
    EXPECT_EQ(*journal::read_journal_page(db.path(), book, 1),
              journal::load_journal_page(db.path(), book, 1)->rows);
    EXPECT_EQ(journal::read_journal_page(db.path(), book, 2)->size(), 1u);
    EXPECT_TRUE(journal::read_journal_page(db.path(), book, 3)->empty());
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
    const EntryId second = db.post(book, "2024-04-01", std::nullopt, {{"debit", 101, 1}});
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

TEST_F(JournalPage, SummariesListEachSidesLinesInOrder) {
    db.exec(QStringLiteral("UPDATE accounts SET name = '普通預金; 別口' WHERE book_id = %1 AND "
                           "code = 102")
                .arg(raw(book)));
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

TEST_F(JournalPage, ADatabaseErrorIsADiagnostic) {
    db.exec("DROP TABLE journal_details");
    const auto page = journal::load_journal_page(db.path(), book, 1);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(page.failure(), bookkeeping::diagnostic("DBエラー: no such table: journal_details"));
}

}  // namespace
