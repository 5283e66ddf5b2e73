/*
 * Runs whole sample statements from the data folder through the importing chain: decode the file,
 * guess the delimiter, split into records, guess the layout, read the rows. Each step feeds on the
 * result of the one before, so a wrong early guess shows up again in the rows. The steps whose
 * results are dereferenced or set the loop's bounds are checked with ASSERT, the guesses with
 * EXPECT, so that one run reports as much as it can.
 */
#include "importing/csv_reader.h"
#include "importing/statement_layout.h"
#include "importing/text_decoding.h"

#include <gtest/gtest.h>

namespace {

using importing::AmountColumns;
using importing::BalanceCheck;

struct Case {
    const char* file;
    char16_t delimiter;
    AmountColumns kind;
    // Counts records from 1: a title line and a header line put the first data row at 3.
    int first_row;
    // Each row as "+in" or "-out".
    std::vector<std::int64_t> amounts;
    // Must be as long as amounts: only the length of amounts is compared with the rows, yet the
    // loop indexes both.
    std::vector<const char*> descriptions;
    const char* why;
};

// Whole statements as banks write them, read as the window first reads them: every amount the
// right way round, as the balance column bears out, and every description as written.
TEST(StatementFile, ReadsABankStatementTheRightWayRound) {
    const Case cases[] = {
        {"tab_statement_cp932.tsv",
         u'\t',
         AmountColumns::in_and_out,
         3,
         {1000, -3300, -10000, 12},
         {"振込\u3000ヤマダ\u3000タロウ", "電話料", "ＡＴＭ\u3000引出", "利息"},
         "Shift_JIS, tab-separated under a title line, paid out before deposited, a blank balance"},
        {"signed_newest_first.csv",
         u',',
         AmountColumns::signed_amount,
         3,
         {250000, -42820, -289024, 1000},
         {"給与\r\n4月分", "ﾃﾞﾝｷﾀﾞｲ\u30004月", "カード\u3000引落", "振込\u3000ヤマダ"},
         "UTF-8, one signed column with minus amounts, newest first, a line break in a "
         "description"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto text = importing::read_text_file(
            QStringLiteral(PLOVANE_SOURCE_DIR "/tests/importing/data/") + QString::fromUtf8(c.file),
            importing::TextEncoding::automatic);
        ASSERT_TRUE(text.ok()) << text.failure().text.toStdString();
        const QChar delimiter = importing::guess_delimiter(text->text);
        EXPECT_EQ(delimiter, QChar(c.delimiter));
        const auto records = importing::read_records(text->text, delimiter);
        ASSERT_TRUE(records.ok());
        const auto layout = importing::guess_layout(*records);
        EXPECT_EQ(layout.first_row, c.first_row);
        EXPECT_EQ(layout.amount_columns, c.kind);
        const auto rows = importing::read_statement_rows(*records, layout);
        ASSERT_EQ(rows.size(), c.amounts.size());
        int agreeing = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i].line);
            EXPECT_EQ(rows[i].error, QString());
            // One signed number covers both sides: -3300 stands for money_in 0 and money_out 3300.
            EXPECT_EQ(rows[i].money_in - rows[i].money_out, c.amounts[i]);
            EXPECT_EQ(rows[i].description, QString::fromUtf8(c.descriptions[i]));
            if (rows[i].balance_check == BalanceCheck::agrees) ++agreeing;
        }
        // Four rows must give three agreements, since the oldest has no earlier balance to be
        // measured against.
        EXPECT_EQ(agreeing, static_cast<int>(rows.size()) - 1) << "all but the oldest row";
    }
}

}  // namespace
