/*
 * Checks how a layout turns raw records into dated rows with money in and money out, and how a
 * layout is guessed from the records. A layout names the columns, the range of rows and one of
 * three amount shapes: separate in and out columns, one signed column, or an amount with a column
 * telling its direction. Reading needs a finished layout; guessing gets one from header words,
 * amount signs and balances. Columns count from 0, rows from 1, and error messages count columns
 * from 1.
 */
#include "importing/statement_layout.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using importing::AmountColumns;
using importing::CsvRecord;
using importing::StatementLayout;

// The default layout serves here: date, description, in and out in columns 0 to 3.
StatementLayout in_and_out() {
    return {};
}

// With positive_is_in false the signs swap meaning, as on a card statement: 1,980 is money out and
// (1,980) is money in.
StatementLayout signed_amount(bool positive_is_in) {
    StatementLayout l;
    l.amount_columns = AmountColumns::signed_amount;
    l.amount_column = 2;
    l.positive_is_in = positive_is_in;
    return l;
}

// The direction column is searched for these texts and need not equal them: ATM引出 counts as out
// because it contains 引出. A field with neither text is an error.
StatementLayout with_direction() {
    StatementLayout l;
    l.amount_columns = AmountColumns::with_direction;
    l.amount_column = 2;
    l.direction_column = 3;
    l.in_text = QStringLiteral("預入");
    l.out_text = QStringLiteral("引出");
    return l;
}

// One row and what it must read as. An empty error means the row is good; a row with an error must
// have both amounts at 0, so that no half-read amount gets through.
struct Case {
    StatementLayout layout;
    QStringList fields;
    const char* date;
    const char* description;
    std::int64_t in;
    std::int64_t out;
    const char* error;
    const char* why;
};

TEST(StatementLayout, ReadsARowThroughEachAmountShape) {
    StatementLayout joined = in_and_out();
    // Column 4 lies after the amounts. The parts are trimmed and joined by one blank, while blanks
    // inside a part stay as written.
    joined.description_columns = {1, 4};
    // Messages name columns from 1, so a bad amount in column 2 is reported as 3列目. An error in
    // the amount keeps the date and description already read, but an unreadable date leaves the
    // date empty. The most negative amount, -9223372036854775808, fits in 64 bits, yet as money
    // out it would be 9223372036854775808, one more than the type can hold; so it fails after
    // parsing, with a message that names no column.
    const Case cases[] = {
        {in_and_out(),
         {"2024/1/5", "振込 ヤマダ", "10,000", ""},
         "2024-01-05",
         "振込 ヤマダ",
         10000,
         0,
         "",
         "money in"},
        {in_and_out(),
         {"2024/1/5", "電話料", "", "3,300"},
         "2024-01-05",
         "電話料",
         0,
         3300,
         "",
         "money out"},
        {in_and_out(),
         {"2024/1/5", "x", "1", "2"},
         "2024-01-05",
         "x",
         0,
         0,
         "入金と出金の両方に金額があります。",
         "both columns filled"},
        {in_and_out(),
         {"2024/1/5", "x", "", ""},
         "2024-01-05",
         "x",
         0,
         0,
         "金額がありません。",
         "neither column filled"},
        {in_and_out(),
         {"2024/1/5", "x", "-500", ""},
         "2024-01-05",
         "x",
         0,
         500,
         "",
         "a negative deposit is money out"},
        {in_and_out(),
         {"2024/13/5", "x", "1", ""},
         "",
         "",
         0,
         0,
         "日付を読めません（2024/13/5）。",
         "impossible date"},
        {in_and_out(),
         {"2024/1/5", "x", "1.5", ""},
         "2024-01-05",
         "x",
         0,
         0,
         "3列目の金額に小数があります（1.5）。",
         "fraction"},
        {in_and_out(),
         {"2024/1/5", "x", "abc", ""},
         "2024-01-05",
         "x",
         0,
         0,
         "3列目を金額として読めません（abc）。",
         "no number"},
        {in_and_out(),
         {"2024/1/5", "x", "99999999999999999999", ""},
         "2024-01-05",
         "x",
         0,
         0,
         "3列目の金額が扱える範囲を超えています（99999999999999999999）。",
         "past 64 bits"},
        {in_and_out(),
         {"2024/1/5", "x", "1"},
         "2024-01-05",
         "x",
         0,
         0,
         "4列目がありません。",
         "record too short"},
        {joined,
         {"2024/1/5", " カード ", "", "100", "  ｺﾝﾋﾞﾆ  "},
         "2024-01-05",
         "カード ｺﾝﾋﾞﾆ",
         0,
         100,
         "",
         "description from two columns, blanks trimmed"},
        {in_and_out(),
         {"2024/1/5", "\u3000ﾌﾘｺﾐ\u3000ﾔﾏﾀﾞ  ﾀﾛｳ\r\n1月分 ", "1", ""},
         "2024-01-05",
         "ﾌﾘｺﾐ\u3000ﾔﾏﾀﾞ  ﾀﾛｳ\r\n1月分",
         1,
         0,
         "",
         "the description as written inside: full-width blank, two blanks, a line break"},
        {signed_amount(true),
         {"R6.1.5", "利息", "12"},
         "2024-01-05",
         "利息",
         12,
         0,
         "",
         "signed, positive in"},
        {signed_amount(true),
         {"R6.1.5", "引落", "△800"},
         "2024-01-05",
         "引落",
         0,
         800,
         "",
         "signed, negative out"},
        {signed_amount(false),
         {"2024/1/5", "書店", "1,980"},
         "2024-01-05",
         "書店",
         0,
         1980,
         "",
         "card statement: positive is spending"},
        {signed_amount(false),
         {"2024/1/5", "返品", "(1,980)"},
         "2024-01-05",
         "返品",
         1980,
         0,
         "",
         "card statement: a refund in parentheses"},
        {signed_amount(true),
         {"2024/1/5", "x", "-9223372036854775808"},
         "2024-01-05",
         "x",
         0,
         0,
         "金額が扱える範囲を超えています。",
         "the most negative amount has no magnitude"},
        {with_direction(),
         {"2024/1/5", "給与", "250,000", "預入"},
         "2024-01-05",
         "給与",
         250000,
         0,
         "",
         "direction says in"},
        {with_direction(),
         {"2024/1/5", "家賃", "80,000", "ATM引出"},
         "2024-01-05",
         "家賃",
         0,
         80000,
         "",
         "direction contains the out text"},
        {with_direction(),
         {"2024/1/5", "x", "1", "振替"},
         "2024-01-05",
         "x",
         0,
         0,
         "4列目から入金か出金かを読めません（振替）。",
         "direction says neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::vector<CsvRecord> records{{7, c.fields}};
        StatementLayout layout = c.layout;
        // There is no header here, and the default layout would skip the one record.
        layout.first_row = 1;
        const auto rows = importing::read_statement_rows(records, layout);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].line, 7);
        EXPECT_EQ(rows[0].error, QString::fromUtf8(c.error));
        EXPECT_EQ(rows[0].date, QString::fromUtf8(c.date));
        // The description is compared unless the row failed without a date; then the test makes no
        // demand on it.
        if (rows[0].error.isEmpty() || !rows[0].date.isEmpty()) {
            EXPECT_EQ(rows[0].description, QString::fromUtf8(c.description));
        }
        EXPECT_EQ(rows[0].money_in, c.in);
        EXPECT_EQ(rows[0].money_out, c.out);
    }
}

// Both ends of the range are included, and the header is the record just before the first row.
TEST(StatementLayout, ReadsTheChosenRowsOnlyAndNamesTheHeaderBefore) {
    // An account line stands before the header and a total line after the data; neither may be
    // read as a row.
    const std::vector<CsvRecord> records{
        {1, {"口座番号 1234567"}},       {2, {"日付", "摘要", "入金", "出金"}},
        {3, {"2024/1/5", "a", "1", ""}}, {4, {"2024/1/6", "b", "", "2"}},
        {6, {"合計", "", "1", "2"}},
    };
    StatementLayout layout;
    layout.first_row = 3;
    layout.last_row = 4;
    const auto rows = importing::read_statement_rows(records, layout);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].line, 3);
    EXPECT_EQ(rows[1].line, 4);
    EXPECT_EQ(importing::layout_header(records, layout), QStringLiteral("日付\t摘要\t入金\t出金"));
    // With data from the first record on, nothing stands before it and the header is an empty
    // string.
    layout.first_row = 1;
    EXPECT_EQ(importing::layout_header(records, layout), QString());
    // A start beyond the five records gives no rows and must not read past the end.
    layout.first_row = 9;
    layout.last_row = 0;
    EXPECT_TRUE(importing::read_statement_rows(records, layout).empty());
}

// Splits with a fixed comma, so the guesses under test depend on the layout alone. On failure the
// test is marked failed and goes on with no records.
std::vector<CsvRecord> records_of(const char* csv) {
    auto records = importing::read_records(QString::fromUtf8(csv), u',');
    EXPECT_TRUE(records.ok());
    return records.ok() ? *records : std::vector<CsvRecord>{};
}

struct GuessCase {
    const char* csv;
    AmountColumns kind;
    int in_or_amount;  // the in column, or the one amount column
    int out;           // the out column; -1 for one amount column
    bool positive_is_in;
    const char* why;
};

// Header words pick the columns; for a single amount column the test also pins down which sign
// means money in.
TEST(StatementLayout, GuessesTheAmountColumnsFromTheHeaderWordsAndTheAmounts) {
    // A balance settles the sign: 9000 followed by 8500 beside an amount of 500 means positive is
    // money out, while 710976 followed by 668156 beside △42,820 means minus is money out. Without
    // a balance, minus amounts under a plain 金額 point to a bank, so positive is in, and amounts
    // that are all positive point to card spending, so positive is out. A minus sign alone does
    // not decide: under 利用金額, 1980 and -1980 still read as spending and a refund.
    const GuessCase cases[] = {
        {"日付,摘要,お支払金額,お預り金額,差引残高\n2024/1/5,a,,1000,11000\n",
         AmountColumns::in_and_out, 3, 2, true, "paid out before deposited"},
        {"日付,摘要,お引出し,お預入れ,残高\n2024/1/5,a,,1000,11000\n", AmountColumns::in_and_out, 3,
         2, true, "withdrawn before deposited"},
        {"取引日,摘要,お預かり金額,お引出金額,残高\n2024/1/5,a,1000,,11000\n",
         AmountColumns::in_and_out, 2, 3, true, "deposited before withdrawn"},
        {"日付,摘要,受入金額,払出金額\n2024/1/5,a,1000,\n", AmountColumns::in_and_out, 2, 3, true,
         "received and paid out"},
        {"日付,摘要,出金額,入金額\n2024/1/5,a,,1000\n", AmountColumns::in_and_out, 3, 2, true,
         "out before in"},
        {"日付,支払先,入金,出金\n2024/1/5,a,1000,\n", AmountColumns::in_and_out, 2, 3, true,
         "a payee column is no amount"},
        {"日付,摘要,金額,残高\n2024/1/5,a,-289024,710976\n2024/1/6,b,\"△42,820\",668156\n",
         AmountColumns::signed_amount, 2, -1, true, "minus amounts that the balance bears out"},
        {"日付,摘要,金額,残高\n2024/1/5,a,1000,9000\n2024/1/6,b,500,8500\n",
         AmountColumns::signed_amount, 2, -1, false,
         "no minus amount, but the balance falls by each: positive is money out"},
        {"日付,摘要,金額\n2024/1/5,a,-289024\n2024/1/6,b,\"△42,820\"\n2024/1/7,c,1000\n",
         AmountColumns::signed_amount, 2, -1, true, "minus amounts and no balance: a bank's"},
        {"日付,摘要,金額\n2024/1/5,a,1000\n2024/1/6,b,\"1,980\"\n", AmountColumns::signed_amount, 2,
         -1, false, "every amount positive and no balance: a card's spending"},
        {"利用日,利用店名,利用金額\n2024/1/5,書店,1980\n2024/1/6,書店,-1980\n",
         AmountColumns::signed_amount, 2, -1, false, "a card statement with a refund"},
        {"日付,摘要,入出金額,残高\n2024/1/5,a,-500,9500\n2024/1/6,b,200,9700\n",
         AmountColumns::signed_amount, 2, -1, true, "one column for both ways"},
    };
    for (const GuessCase& c : cases) {
        SCOPED_TRACE(c.why);
        const StatementLayout layout = importing::guess_layout(records_of(c.csv));
        // Every sample has its header in the first record, so the data starts at row 2.
        EXPECT_EQ(layout.first_row, 2);
        EXPECT_EQ(layout.amount_columns, c.kind);
        // Only the columns that belong to the guessed kind are compared; the fields of the other
        // kinds mean nothing here.
        if (c.kind == AmountColumns::in_and_out) {
            EXPECT_EQ(layout.in_column, c.in_or_amount);
            EXPECT_EQ(layout.out_column, c.out);
        } else {
            EXPECT_EQ(layout.amount_column, c.in_or_amount);
            EXPECT_EQ(layout.positive_is_in, c.positive_is_in);
        }
    }
}

// Changing the kind reads the header again, so a mapping made by hand for the old kind does not
// come back.
TEST(StatementLayout, TheAmountColumnsFollowTheHeaderWhenTheKindChanges) {
    const auto records =
        records_of("普通預金\n日付,摘要,お支払金額,お預り金額,差引残高\n2024/1/5,a,,1000,11000\n");
    StatementLayout layout = importing::guess_layout(records);
    // A title line and the header come first. The header must be found below the title, or there
    // are no words to map from.
    ASSERT_EQ(layout.first_row, 3);
    layout.in_column = 2;  // mapped the wrong way round by hand
    layout.out_column = 3;
    // Goes to one signed column and back. The return must take 3 for in and 2 for out from the
    // header, not the swapped pair set by hand.
    layout = importing::guess_amount_columns(records, layout, AmountColumns::signed_amount);
    EXPECT_EQ(layout.amount_columns, AmountColumns::signed_amount);
    layout = importing::guess_amount_columns(records, layout, AmountColumns::in_and_out);
    EXPECT_EQ(layout.amount_columns, AmountColumns::in_and_out);
    EXPECT_EQ(layout.in_column, 3);
    EXPECT_EQ(layout.out_column, 2);
    EXPECT_EQ(layout.first_row, 3) << "the rest as it was";

    // The direction column stands before the description and the amount is last, so neither can be
    // found by assuming the usual order.
    const auto with_way = records_of("日付,入出金区分,摘要,金額\n2024/1/5,入金,a,1000\n");
    layout = importing::guess_amount_columns(with_way, importing::guess_layout(with_way),
                                             AmountColumns::with_direction);
    EXPECT_EQ(layout.amount_column, 3);
    EXPECT_EQ(layout.direction_column, 1);

    const auto no_header = records_of("2024/1/5,a,1000\n");
    StatementLayout kept;
    // Data from row 1 means that no header exists.
    kept.first_row = 1;
    // Beyond the three columns of the record, so it can only survive if the guess leaves the
    // layout alone.
    kept.in_column = 5;
    layout = importing::guess_amount_columns(no_header, kept, AmountColumns::in_and_out);
    EXPECT_EQ(layout.in_column, 5) << "no header, nothing to go by";
}

}  // namespace
