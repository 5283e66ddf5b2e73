/*
 * A statement table too wide for one PDF table is split by columns into several, each with the
 * label column repeated and each filling the given width. The first test follows one table of 14
 * figures through headers, widths, cell text and row styles; the second checks only how many
 * figures land in each part.
 */
#include "statements/statement_pdf.h"

#include <gtest/gtest.h>

#include <numeric>

using statements::RowKind;
using statements::StatementRow;
using statements::StatementTable;

namespace {

TEST(StatementPdfTables, WideTablesContinueInFurtherTablesWithTheLabelsRepeated) {
    StatementTable table{"勘定科目", {}, {}};
    StatementRow row{RowKind::account, "売上", 1, {}, false};
    for (int m = 1; m <= 14; ++m) {
        table.columns << QStringLiteral("%1月").arg(m);
        row.cells.emplace_back(statements::Money(m * 1000));
    }
    // The last figure is emptied before the rows are built, because the total row below copies
    // these cells. It must print as empty text, not as zero.
    row.cells.back().reset();
    table.rows = {
        {RowKind::heading, "収益", 0, std::vector<std::optional<statements::Money>>(14), false},
        row,
        {RowKind::total, "合計", 0, row.cells, true}};
    const auto tables = statements::pdf_tables(table, 700, 12);
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_EQ(tables[0].columns.size(), 13u);
    ASSERT_EQ(tables[1].columns.size(), 3u);
    EXPECT_EQ(tables[1].columns[0].header, "勘定科目");
    EXPECT_EQ(tables[1].columns[1].header, "13月");
    for (const auto& part : tables) {
        const double width =
            std::accumulate(part.columns.begin(), part.columns.end(), 0.0,
                            [](double sum, const pdf::Column& c) { return sum + c.width; });
        EXPECT_DOUBLE_EQ(width, 700);
    }
    // Twelve figures and a label twice as wide make 14 shares of 700, so a figure gets 50 and the
    // label 100.
    EXPECT_DOUBLE_EQ(tables[0].columns[0].width, 2 * tables[0].columns[1].width);
    // A double-width label would take 350 here. The expected 150 leaves 550 for the two figures.
    EXPECT_DOUBLE_EQ(tables[1].columns[0].width, 150) << "few figures get the room";
    // The row's level of 1 shows as one full-width space before the label.
    EXPECT_EQ(tables[0].rows[1].cells.mid(0, 3), (QStringList{"　売上", "1,000", "2,000"}));
    EXPECT_EQ(tables[1].rows[1].cells, (QStringList{"　売上", "13,000", ""}));
    EXPECT_EQ(tables[0].rows[0].style, pdf::RowStyle::heading);
    EXPECT_EQ(tables[0].rows[1].style, pdf::RowStyle::plain);
    EXPECT_EQ(tables[0].rows[2].style, pdf::RowStyle::total_unbalanced) << "red stays red";
}

TEST(StatementPdfTables, TheLastFigureNeverStandsInATableOfItsOwn) {
    struct Case {
        int figures;
        std::vector<std::size_t> per_table;
        const char* why;
    };
    // Figures go twelve to a table, and a single one left over joins the table before it. So 25
    // gives 12 and 13, not 12, 12 and 1, while 14 leaves two, enough for a table of their own.
    const Case cases[] = {
        {12, {12}, "a year without its total fits"},
        {13, {13}, "a year and its 合計 stay together, a figure narrower"},
        {14, {12, 2}, "thirteen months: the last month goes with 合計"},
        {25, {12, 13}, "two years: 合計 joins the second"},
        {1, {1}, "a table of one figure is that figure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        StatementTable table{"勘定科目", {}, {}};
        for (int m = 1; m <= c.figures; ++m)
            table.columns << QStringLiteral("%1").arg(m);
        std::vector<std::size_t> per_table;
        // One column of each part is the repeated label, so it is taken off the count.
        for (const auto& part : statements::pdf_tables(table, 700, 12))
            per_table.push_back(part.columns.size() - 1);
        EXPECT_EQ(per_table, c.per_table);
    }
}

}  // namespace
