#include "pdf/report_rows.h"

#include "bookkeeping/amounts.h"
#include "journal/journal_csv.h"
#include "reports/ledger.h"
#include "reports/trial_balance.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using pdf::Row;
using pdf::RowStyle;
using testing_support::BookTest;

std::vector<Row> rows_of(pdf::RowSource& source) {
    std::vector<Row> rows;
    const auto read = source.each_row([&rows](const Row& row) {
        rows.push_back(row);
        return true;
    });
    EXPECT_TRUE(read.ok());
    return rows;
}

class JournalRowsTest : public BookTest {};

TEST_F(JournalRowsTest, LinesComeInTheJournalCsvOrderGroupedByEntry) {
    db.post(book, "2024-05-02", QStringLiteral("後の取引"),
            {{"credit", 401, 300}, {"debit", 101, 100}, {"debit", 111, 200}});
    db.post(book, "2024-05-01", std::nullopt, {{"debit", 501, 1234567}, {"credit", 101, 1234567}});
    db.post(book, "2024-05-01", QStringLiteral("行のない仕訳"), {});
    db.exec(QStringLiteral("UPDATE journal_details SET type = 'memo' WHERE amount = 200"));

    auto opened = pdf::JournalRows::open(db.path(), book);
    ASSERT_TRUE(opened.ok());
    auto& journal = **opened;
    EXPECT_EQ(journal.header().title, QStringLiteral("仕訳帳"));
    EXPECT_EQ(journal.header().info,
              (QStringList{"帳簿: テスト帳簿", "期間: 2024-05-01 から 2024-05-02"}));
    const auto rows = rows_of(journal);

    // The same lines with the same figures in the same order as the CSV export, which the
    // journal's tests pin down; an entry's id, date and description stand on its first line,
    // and on a line that starts a page.
    const auto csv = journal::read_journal_lines(db.path(), book);
    ASSERT_TRUE(csv.ok());
    ASSERT_EQ(rows.size(), csv->lines.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& line = csv->lines[i];
        const auto& entry = csv->entries[line.entry];
        const auto& account = csv->accounts[line.account];
        const bool first = i == 0 || csv->lines[i - 1].entry != line.entry;
        const bool debit = line.side == bookkeeping::LineSide::debit;
        const bool credit = line.side == bookkeeping::LineSide::credit;
        const QString amount = bookkeeping::format_grouped(line.amount);
        const QStringList full{QString::number(entry.id),
                               QString::fromUtf8(csv->text(entry.entry_date).toByteArray()),
                               QString::fromUtf8(csv->text(entry.description).toByteArray()),
                               QString::number(account.code),
                               account.name,
                               debit ? amount : QString(),
                               credit ? amount : QString()};
        EXPECT_EQ(rows[i].joins_previous, !first);
        EXPECT_EQ(first ? rows[i].cells : rows[i].page_top_cells, full);
        if (!first) {
            EXPECT_EQ(rows[i].cells, (QStringList{"", "", ""} + full.mid(3)));
        }
        EXPECT_EQ(rows[i].debit, debit ? line.amount : 0);
        EXPECT_EQ(rows[i].credit, credit ? line.amount : 0);
    }
    const QString second_id = rows[2].cells[0];
    EXPECT_EQ(rows[0].cells,
              (QStringList{rows[0].cells[0], "2024-05-01", "", "501", "仕入", "1,234,567", ""}));
    EXPECT_EQ(rows[1].cells, (QStringList{"", "", "", "101", "現金", "", "1,234,567"}));
    // Types in descending order: "memo" fills neither column and comes before "debit".
    EXPECT_EQ(rows[2].cells,
              (QStringList{second_id, "2024-05-02", "後の取引", "111", "売掛金", "", ""}));
    EXPECT_EQ(rows[3].cells, (QStringList{"", "", "", "101", "現金", "100", ""}));
    EXPECT_EQ(rows[4].cells.mid(5), (QStringList{"", "300"}));
    EXPECT_EQ(rows_of(journal).size(), rows.size());
}

TEST_F(JournalRowsTest, CarriedSumsAreExactAndTheTotalShowsWhenItsSidesDiffer) {
    auto opened = pdf::JournalRows::open(db.path(), book);
    ASSERT_TRUE(opened.ok());
    const pdf::PageCarry* carry = (*opened)->carry();
    ASSERT_NE(carry, nullptr);
    using Kind = pdf::PageCarry::Kind;
    const auto sums = [](std::int64_t debit, std::int64_t credit) {
        return pdf::CarriedSums{pdf::split_amount(debit), pdf::split_amount(credit)};
    };
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    struct Case {
        Kind kind;
        pdf::CarriedSums sums;
        QStringList cells;
        RowStyle style;
        const char* why;
    };
    pdf::CarriedSums wide = sums(MAX, std::numeric_limits<std::int64_t>::min());
    wide.debit.add(pdf::split_amount(MAX));
    wide.credit.add(pdf::split_amount(-1));
    const Case cases[] = {
        {Kind::carried,
         sums(1500, 1200),
         {"", "", "次頁へ繰越", "", "", "1,500", "1,200"},
         RowStyle::subtotal,
         "carried to the next page"},
        {Kind::brought,
         sums(0, 0),
         {"", "", "前頁より繰越", "", "", "0", "0"},
         RowStyle::subtotal,
         "brought from the page before"},
        {Kind::total,
         sums(1500, 1500),
         {"", "", "合計", "", "", "1,500", "1,500"},
         RowStyle::total,
         "a total whose sides agree"},
        {Kind::total,
         sums(1500, 1200),
         {"", "", "合計", "", "", "1,500", "1,200"},
         RowStyle::total_unbalanced,
         "a total whose sides differ is marked"},
        {Kind::total,
         wide,
         {"", "", "合計", "", "", "18,446,744,073,709,551,614", "-9,223,372,036,854,775,809"},
         RowStyle::total_unbalanced,
         "sums beyond 64 bits are printed exactly"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const Row row = carry->row(c.kind, c.sums);
        EXPECT_EQ(row.cells, c.cells);
        EXPECT_EQ(row.style, c.style);
    }
}

TEST_F(JournalRowsTest, AnEmptyJournalHasNoRowsAndNoPeriod) {
    auto opened = pdf::JournalRows::open(db.path(), book);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ((*opened)->header().info[1], QStringLiteral("期間: 仕訳なし"));
    EXPECT_TRUE(rows_of(**opened).empty());
}

TEST_F(JournalRowsTest, ADatabaseErrorIsReported) {
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    auto opened = pdf::JournalRows::open(db.path(), book);
    ASSERT_TRUE(opened.ok());
    const auto read = (*opened)->each_row([](const Row&) { return true; });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().title, QStringLiteral("エクスポートエラー"));
    EXPECT_EQ(read.failure().text,
              QStringLiteral("PDFの出力に失敗しました: no such table: journal_details"));
}

TEST_F(JournalRowsTest, LedgerRowsCarryTheBalanceForwardThenEachLine) {
    db.post(book, "2024-03-31", QStringLiteral("開始"),
            {{"debit", 101, 1000}, {"credit", 301, 1000}});
    db.post(book, "2024-04-02", QStringLiteral("仕入"),
            {{"credit", 101, 1500}, {"debit", 501, 1500}});
    db.post(book, "2024-04-03", QStringLiteral("売上\n計上"),
            {{"debit", 101, 1200}, {"credit", 401, 1200}});
    reports::LedgerRequest request;
    request.account = QStringLiteral("101 - 現金");
    request.start_date = QStringLiteral("2024-04-01");
    request.book_id = book;
    const auto ledger = reports::get_ledger_data(db.path(), request);
    ASSERT_TRUE(ledger.ok()) << ledger.failure().text.toStdString();

    pdf::LedgerRows source(*ledger);
    const auto rows = rows_of(source);
    ASSERT_EQ(rows.size(), 5U);
    EXPECT_EQ(rows[0].cells, (QStringList{"", "前期繰越", "", "", "1,000"}));
    EXPECT_EQ(rows[1].cells, (QStringList{"2024-04-02", "仕入 (仕入)", "", "1,500", "-500"}));
    // The line break is kept: the page wraps there instead of the screen's one line.
    EXPECT_EQ(rows[2].cells, (QStringList{"2024-04-03", "売上\n計上 (売上)", "1,200", "", "700"}));
    // The period's own sums, without the balance brought forward, then the closing balance.
    EXPECT_EQ(rows[3].cells, (QStringList{"", "合計", "1,200", "1,500", ""}));
    EXPECT_EQ(rows[3].style, RowStyle::total);
    EXPECT_EQ(rows[4].cells, (QStringList{"", "次期繰越", "", "", "700"}));
    const auto header = pdf::ledger_header(*ledger, QStringLiteral("テスト帳簿"));
    EXPECT_EQ(header.title, QStringLiteral("総勘定元帳 101 現金"));
    EXPECT_EQ(header.info, (QStringList{"帳簿: テスト帳簿", "勘定科目: 現金",
                                        "期間: 2024-04-01 から 9999-12-31"}));
}

TEST(TrialBalanceRows, GroupsThenTheTotalMarkedWhenItsSidesDiffer) {
    reports::TrialBalance report;
    report.end_date = QStringLiteral("2024-12-31");
    report.groups = {{QStringLiteral("資産"), {{QStringLiteral("現金"), 1500, 0}}, 1500, 0},
                     {QStringLiteral("収益"), {{QStringLiteral("売上"), 0, 1200}}, 0, 1200}};
    report.grand_debit = 1500;
    report.grand_credit = 1200;
    pdf::TrialBalanceRows source(report);
    const auto rows = rows_of(source);
    QStringList shown;
    for (const auto& row : rows)
        shown << QStringLiteral("%1:%2").arg(static_cast<int>(row.style)).arg(row.cells.join('|'));
    const auto style = [](RowStyle s) { return QString::number(static_cast<int>(s)) + ':'; };
    EXPECT_EQ(shown,
              (QStringList{
                  style(RowStyle::heading) + "【資産の部】", style(RowStyle::plain) + "1,500|現金|",
                  style(RowStyle::subtotal) + "1,500|資産小計|0",
                  style(RowStyle::heading) + "【収益の部】", style(RowStyle::plain) + "|売上|1,200",
                  style(RowStyle::subtotal) + "0|収益小計|1,200", style(RowStyle::gap),
                  style(RowStyle::total_unbalanced) + "1,500|合計|1,200"}));
    report.grand_credit = 1500;
    EXPECT_EQ(rows_of(source).back().style, RowStyle::total);
    const auto header = pdf::trial_balance_header(report, QStringLiteral("帳簿A"));
    EXPECT_EQ(header.title, QStringLiteral("残高試算表"));
    EXPECT_EQ(header.info, (QStringList{"帳簿: 帳簿A", "2024-12-31 時点"}));
}

}  // namespace
