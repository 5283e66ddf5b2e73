/*
 * Runs one table of date texts through parse_statement_date, which gives the date in the form
 * YYYY-MM-DD or no value. The accepted shapes use Western years or Japanese eras, in half-width or
 * full-width characters, and the refused ones are impossible days, unclear years or text with
 * something left over.
 */
#include "importing/statement_date.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    const char* expected;  // "" when refused
    const char* why;
};

TEST(StatementDate, ReadsEveryShapeAndRefusesImpossibleDays) {
    // An era year is turned into a Western one by adding the year before the era began: Reiwa 6 is
    // 2018 + 6 = 2024, Heisei 31 is 1988 + 31 = 2019, and 元 stands for year 1. The result must
    // also lie inside the era, which is why the table tests both sides of a change: 2019-04-30 is
    // valid as H31 but not as R1, and a day later it is the reverse.
    const Case cases[] = {
        {"2024/1/5", "2024-01-05", "slashes without zeros"},
        {"2024/01/05", "2024-01-05", "slashes with zeros"},
        {"2024-01-05", "2024-01-05", "the stored form"},
        {"2024.1.5", "2024-01-05", "dots"},
        {"20240105", "2024-01-05", "eight digits"},
        {"2024年1月5日", "2024-01-05", "kanji"},
        {"2024年 1月 5日", "2024-01-05", "kanji with blanks"},
        {"２０２４／０１／０５", "2024-01-05", "full-width digits and slashes"},
        {"２０２４年１月５日", "2024-01-05", "full-width kanji form"},
        {"  2024/1/5 ", "2024-01-05", "blanks around"},
        {"R6.1.5", "2024-01-05", "Reiwa by letter"},
        {"r6.1.5", "2024-01-05", "lower-case era letter"},
        {"R06/01/05", "2024-01-05", "era letter with slashes and zeros"},
        {"令和6年1月5日", "2024-01-05", "Reiwa by name"},
        {"令和元年5月1日", "2019-05-01", "first year of Reiwa"},
        {"R1.5.1", "2019-05-01", "first day of Reiwa by letter"},
        {"R1.4.30", "", "the day before Reiwa began"},
        {"令和元年4月30日", "", "Reiwa before its first day"},
        {"H31.4.30", "2019-04-30", "last day of Heisei"},
        {"H31.5.1", "", "Heisei after its last day"},
        {"平成元年1月8日", "1989-01-08", "first day of Heisei"},
        {"平成元年1月7日", "", "Heisei before its first day"},
        {"S64.1.7", "1989-01-07", "last day of Showa"},
        {"昭和64年1月8日", "", "Showa after its last day"},
        {"Ｒ６．１．５", "2024-01-05", "full-width era letter and digits"},
        {"㋿6年1月5日", "2024-01-05", "the one-character Reiwa sign"},
        {"令和0年1月5日", "", "year zero of an era"},
        {"2024/2/29", "2024-02-29", "leap day"},
        {"2023/2/29", "", "no leap day that year"},
        {"2024/13/1", "", "month 13"},
        {"2024/4/31", "", "April 31"},
        {"2024/1/5/", "", "trailing separator"},
        {"2024/01-05", "", "mixed separators"},
        {"24/1/5", "", "two-digit year is ambiguous"},
        {"2024010", "", "seven digits"},
        {"0000/01/01", "", "year zero"},
        {"X6.1.5", "", "unknown era letter"},
        {"", "", "empty"},
        {"日付", "", "a header word"},
        {"2024/1/5 10:30", "", "a time after the date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto parsed = importing::parse_statement_date(QString::fromUtf8(c.text));
        // An empty expected text means refusal, so the optional itself must be empty; a parsed
        // empty string would not pass.
        if (*c.expected == '\0') {
            EXPECT_FALSE(parsed.has_value()) << parsed.value_or(QString()).toStdString();
        } else {
            // value_or turns an unexpected refusal into an ordinary mismatch with "" and avoids
            // reading an optional that holds nothing.
            EXPECT_EQ(parsed.value_or(QString()), QString::fromUtf8(c.expected));
        }
    }
}

}  // namespace
