/*
 * Table-driven checks turn a preset, a fiscal year's first month and a given day into a period,
 * read a period from typed text, and shift a period back one year. The dates in a period are ISO
 * text, so expectations are written as strings, while the current day is a QDate passed in, which
 * keeps results independent of the clock. The cases sit on edges: the first and last day of a
 * fiscal year, February in leap and common years, and the 100-year limit.
 */
#include "statements/period.h"

#include <gtest/gtest.h>

using statements::Period;
using statements::Preset;

namespace {

TEST(StatementPeriod, PresetsFollowTheFirstMonthOfTheFiscalYear) {
    // The year start is found by comparing months. With first month 12 and 2024-11-30, November
    // comes before December, so the year began on 2023-12-01 and its fourth quarter starts nine
    // months later, on 2024-09-01. The quarter presets likewise count from the fiscal year and not
    // from January.
    struct Case {
        Preset preset;
        int first_month;
        QDate today;
        Period expected;
        const char* why;
    } cases[] = {
        {Preset::this_year, 1, {2024, 6, 15}, {"2024-01-01", "2024-12-31"}, "calendar year"},
        {Preset::last_year, 1, {2024, 1, 1}, {"2023-01-01", "2023-12-31"}, "the year before"},
        {Preset::this_year,
         4,
         {2024, 3, 31},
         {"2023-04-01", "2024-03-31"},
         "a day before the first month belongs to the year begun the year before"},
        {Preset::this_year,
         4,
         {2024, 4, 1},
         {"2024-04-01", "2025-03-31"},
         "the first day of the first month begins a year"},
        {Preset::last_year, 4, {2024, 2, 10}, {"2022-04-01", "2023-03-31"}, "previous fiscal year"},
        {Preset::this_year,
         3,
         {2024, 5, 1},
         {"2024-03-01", "2025-02-28"},
         "a year ending in February"},
        {Preset::this_year, 3, {2023, 5, 1}, {"2023-03-01", "2024-02-29"}, "a leap February"},
        {Preset::this_month, 4, {2024, 2, 10}, {"2024-02-01", "2024-02-29"}, "this month"},
        {Preset::last_month,
         1,
         {2024, 1, 31},
         {"2023-12-01", "2023-12-31"},
         "last month across the new year"},
        {Preset::q1, 4, {2024, 6, 1}, {"2024-04-01", "2024-06-30"}, "first quarter"},
        {Preset::q2, 4, {2024, 6, 1}, {"2024-07-01", "2024-09-30"}, "second quarter"},
        {Preset::q3, 4, {2024, 6, 1}, {"2024-10-01", "2024-12-31"}, "third quarter"},
        {Preset::q4,
         4,
         {2024, 6, 1},
         {"2025-01-01", "2025-03-31"},
         "fourth quarter in the next calendar year"},
        {Preset::q4,
         12,
         {2024, 11, 30},
         {"2024-09-01", "2024-11-30"},
         "quarters of a year that began last December"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(statements::preset_period(c.preset, c.first_month, c.today), c.expected);
    }
    // List equality depends on order, so moving a name fails here just as renaming one does.
    EXPECT_EQ(statements::preset_names(), (QStringList{"当期", "前期", "当月", "前月", "第1四半期",
                                                       "第2四半期", "第3四半期", "第4四半期"}));
}

TEST(StatementPeriod, BadPeriodsAreRefusedWithTheirReason) {
    // Both ends count: 1900-01-01 to 1999-12-31 is exactly 100 years and is taken, and one more
    // day is refused. A start equal to the end is a valid one-day period. Text of blanks alone
    // gets the message for a missing date, not the one for a malformed date.
    struct Case {
        const char* start;
        const char* end;
        const char* message;  // empty when the period is taken
    } cases[] = {
        {" 2024-01-01 ", "2024-12-31", ""},
        {"2024-05-01", "2024-05-01", ""},
        {"", "2024-12-31", "期首と期末の日付を入力してください。"},
        {"2024-01-01", "  ", "期首と期末の日付を入力してください。"},
        {"2024-02-30", "2024-12-31",
         "期首が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"},
        {"2024-01-01", "2024/12/31",
         "期末が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"},
        {"2024-05-02", "2024-05-01", "期首が期末より後になっています。"},
        {"1900-01-01", "1999-12-31", ""},
        {"1900-01-01", "2000-01-01", "期間は100年以内で指定してください。"},
        {"0001-06-01", "0001-12-31", "期首は0002-01-01以降の日付にしてください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " .. " + c.end);
        const auto read = statements::read_period(c.start, c.end);
        if (*c.message == 0) {
            // The value is read on the next line, so a failed result must end the test here.
            ASSERT_TRUE(read.ok());
            // Blanks around a date are dropped: " 2024-01-01 " is kept as "2024-01-01".
            EXPECT_EQ(read->start, QString::fromUtf8(c.start).trimmed());
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.failure(), bookkeeping::warning("入力エラー", QString::fromUtf8(c.message)));
    }
}

TEST(StatementPeriod, YearBeforeKeepsMonthEnds) {
    // A last day of a month maps to the last day of the same month a year earlier: 2025-02-28
    // becomes 2024-02-29, not 2024-02-28. Other days keep their number, as 2024-02-14 becomes
    // 2023-02-14.
    struct Case {
        Period period;
        Period expected;
        const char* why;
    } cases[] = {
        {{"2024-04-01", "2025-03-31"}, {"2023-04-01", "2024-03-31"}, "a fiscal year"},
        {{"2024-03-01", "2025-02-28"},
         {"2023-03-01", "2024-02-29"},
         "a year ending in February compares with a leap February"},
        {{"2024-02-29", "2024-02-29"}, {"2023-02-28", "2023-02-28"}, "a leap day"},
        {{"2024-01-15", "2024-02-14"}, {"2023-01-15", "2023-02-14"}, "days within months"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(statements::year_before(c.period), c.expected);
    }
}

}  // namespace
