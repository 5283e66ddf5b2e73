#include "importing/statement_layout.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using importing::AmountColumns;
using importing::CsvRecord;
using importing::StatementLayout;

StatementLayout in_and_out() {
    return {};
}

StatementLayout signed_amount(bool positive_is_in) {
    StatementLayout l;
    l.amount_columns = AmountColumns::signed_amount;
    l.amount_column = 2;
    l.positive_is_in = positive_is_in;
    return l;
}

StatementLayout with_direction() {
    StatementLayout l;
    l.amount_columns = AmountColumns::with_direction;
    l.amount_column = 2;
    l.direction_column = 3;
    l.in_text = QStringLiteral("預入");
    l.out_text = QStringLiteral("引出");
    return l;
}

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
    joined.description_columns = {1, 4};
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
        layout.first_row = 1;
        const auto rows = importing::read_statement_rows(records, layout);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].line, 7);
        EXPECT_EQ(rows[0].error, QString::fromUtf8(c.error));
        EXPECT_EQ(rows[0].date, QString::fromUtf8(c.date));
        if (rows[0].error.isEmpty() || !rows[0].date.isEmpty()) {
            EXPECT_EQ(rows[0].description, QString::fromUtf8(c.description));
        }
        EXPECT_EQ(rows[0].money_in, c.in);
        EXPECT_EQ(rows[0].money_out, c.out);
    }
}

TEST(StatementLayout, ReadsTheChosenRowsOnlyAndNamesTheHeaderBefore) {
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
    layout.first_row = 1;
    EXPECT_EQ(importing::layout_header(records, layout), QString());
    layout.first_row = 9;
    layout.last_row = 0;
    EXPECT_TRUE(importing::read_statement_rows(records, layout).empty());
}

}  // namespace
