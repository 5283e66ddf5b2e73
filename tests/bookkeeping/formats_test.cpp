/*
 * Checks how amounts, categories, account labels and dates are turned into text and read back. The
 * amount tests work at the edges of the 64-bit range, where checked arithmetic has to give no
 * value and WideSum has to carry on exactly. The label and date tests feed well-formed and
 * malformed text to the parsers and check how each kind of refusal is reported.
 */
#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/categories.h"
#include "bookkeeping/date_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace bookkeeping;

namespace {

constexpr auto MAX = std::numeric_limits<std::int64_t>::max();
// MIN lies one further from zero than MAX, so its negation does not fit in 64 bits; several cases
// below turn on that.
constexpr auto MIN = std::numeric_limits<std::int64_t>::min();

TEST(DisplayFormats, GroupSignAndPlainFormsAgreeWithTheirExamples) {
    struct Case {
        std::int64_t value;
        const char* grouped;
        // A blank stands where the minus would be, for zero as well, so this form differs from the
        // grouped one just for values that are not negative.
        const char* signed_grouped;
        const char* plain;
    };
    // In -999 and -100000 the digits fill whole groups of three, which is where a comma could slip
    // in right after the minus sign.
    const Case cases[] = {
        {0, "0", " 0", "0"},
        {999, "999", " 999", "999"},
        {1000, "1,000", " 1,000", "1000"},
        {1234567, "1,234,567", " 1,234,567", "1234567"},
        {-1500, "-1,500", "-1,500", "-1500"},
        {-999, "-999", "-999", "-999"},
        {-100000, "-100,000", "-100,000", "-100000"},
        {MAX, "9,223,372,036,854,775,807", " 9,223,372,036,854,775,807", "9223372036854775807"},
        {MIN, "-9,223,372,036,854,775,808", "-9,223,372,036,854,775,808", "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(format_grouped(c.value), QString::fromUtf8(c.grouped));
        EXPECT_EQ(format_signed_grouped(c.value), QString::fromUtf8(c.signed_grouped));
        EXPECT_EQ(format_plain(c.value), QString::fromUtf8(c.plain));
    }
}

TEST(CheckedArithmetic, RefusesResultsOutside64Bits) {
    EXPECT_EQ(checked_add(MAX, 0), MAX);
    EXPECT_EQ(checked_add(MAX, 1), std::nullopt);
    EXPECT_EQ(checked_add(MIN, -1), std::nullopt);
    EXPECT_EQ(checked_add(MIN, MAX), -1);
    // The result would be 9223372036854775808, one more than MAX.
    EXPECT_EQ(checked_sub(0, MIN), std::nullopt);
    // The result is exactly MAX, so it must be accepted. Working it out as -1 plus the negated MIN
    // would fail, as the negated MIN does not fit.
    EXPECT_EQ(checked_sub(-1, MIN), MAX);
    EXPECT_EQ(checked_sub(MIN, 1), std::nullopt);
}

TEST(WideSum, AddsPastThe64BitRangeAndFormatsExactly) {
    WideSum sum;
    sum.add(MAX);
    sum.add(MAX);
    // Twice MAX plus 2 is 2 to the power of 64, which is past the unsigned 64-bit range too.
    sum.add(2);
    EXPECT_FALSE(sum.fits_int64());
    EXPECT_EQ(sum.grouped(), QStringLiteral("18,446,744,073,709,551,616"));
    WideSum negative;
    negative.add(MIN);
    negative.add(MIN);
    EXPECT_EQ(negative.signed_grouped(), QStringLiteral("-18,446,744,073,709,551,616"));
    WideSum difference;
    difference.add(400);
    WideSum credit;
    credit.add(1000);
    difference.subtract(credit);
    // to_int64 is called once the sum is known to fit, hence the assertion that stops the test.
    ASSERT_TRUE(difference.fits_int64());
    EXPECT_EQ(difference.to_int64(), -600);
    EXPECT_EQ(difference.signed_grouped(), QStringLiteral("-600"));
    WideSum zero;
    EXPECT_EQ(zero.signed_grouped(), QStringLiteral(" 0"));
    WideSum back;
    back.add(MAX);
    back.add(MAX);
    WideSum max_sum;
    max_sum.add(MAX);
    // Twice MAX less MAX fits again: the answer depends on the present value, not on how large the
    // sum was on the way.
    back.subtract(max_sum);
    EXPECT_TRUE(back.fits_int64());
    EXPECT_EQ(back.to_int64(), MAX);
    WideSum smallest;
    smallest.add(MIN);
    EXPECT_TRUE(smallest.fits_int64());
    EXPECT_EQ(smallest.to_int64(), MIN);
    // MIN itself still fits; one less is the first value below the range.
    smallest.add(-1);
    EXPECT_FALSE(smallest.fits_int64());
}

TEST(WideSum, CountsNumbersOfAnySizeGivenAsDigits) {
    struct Case {
        // Each term is a minus flag and its digits without a sign, so a term may be longer than
        // any built-in integer.
        std::vector<std::pair<bool, std::string>> terms;
        QString grouped;
        bool fits;
        const char* why;
    };
    // The terms are added in the order given, and the sign follows the larger one: 5 less
    // 99999999999999999999 gives -99999999999999999994. The two values next to each other at the
    // end of the range, -9223372036854775808 and 9223372036854775808, differ in fits because the
    // range is not symmetric.
    const Case cases[] = {
        {{{false, "99999999999999999999"}}, "99,999,999,999,999,999,999", false, "twenty digits"},
        {{{false, "00000000000000000000000000000042"}}, "42", true, "leading zeros"},
        {{{false, "99999999999999999999"}, {true, "99999999999999999999"}},
         "0",
         true,
         "cancelling out to zero"},
        {{{true, "0"}}, "0", true, "minus zero is zero"},
        {{{false, "1000000000000000000000000000000000000000"}, {true, "1"}},
         "999,999,999,999,999,999,999,999,999,999,999,999,999",
         false,
         "a borrow across every limb"},
        {{{true, "99999999999999999999"}, {false, "1"}},
         "-99,999,999,999,999,999,998",
         false,
         "a smaller term of the other sign"},
        {{{false, "5"}, {true, "99999999999999999999"}},
         "-99,999,999,999,999,999,994",
         false,
         "a larger term of the other sign turns the sign"},
        {{{true, "9223372036854775808"}}, "-9,223,372,036,854,775,808", true, "the smallest value"},
        {{{false, "9223372036854775808"}},
         "9,223,372,036,854,775,808",
         false,
         "one past the largest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        WideSum sum;
        for (const auto& [negative, digits] : c.terms)
            sum.add_digits(negative, digits);
        EXPECT_EQ(sum.grouped(), c.grouped);
        EXPECT_EQ(sum.fits_int64(), c.fits);
        // The sum is built a second time from its own formatted text, without minus and commas.
        // Equality must not depend on the route: terms that cancel out, or a minus zero, have to
        // equal a plain zero.
        WideSum same;
        same.add_digits(c.grouped.startsWith('-'),
                        c.grouped.mid(c.grouped.startsWith('-') ? 1 : 0).remove(',').toStdString());
        EXPECT_EQ(sum, same) << "equal values compare equal";
    }
    // Both ways of adding can be used on one sum; MAX and the digit 1 give the first value past
    // the range.
    WideSum mixed;
    mixed.add(MAX);
    mixed.add_digits(false, "1");
    EXPECT_EQ(mixed.grouped(), "9,223,372,036,854,775,808");
}

TEST(Categories, OrderAndNormalSide) {
    EXPECT_EQ(categories(),
              (QStringList{QStringLiteral("資産"), QStringLiteral("負債"), QStringLiteral("純資産"),
                           QStringLiteral("収益"), QStringLiteral("費用")}));
    // The order counts from 1, so the last of the five categories gives 5. An unknown one has no
    // order at all.
    EXPECT_EQ(category_order(QStringLiteral("費用")), 5);
    EXPECT_EQ(category_order(QStringLiteral("雑")), std::nullopt);
    EXPECT_TRUE(is_debit_balance_account(QStringLiteral("資産")));
    EXPECT_TRUE(is_debit_balance_account(QStringLiteral("費用")));
    EXPECT_FALSE(is_debit_balance_account(QStringLiteral("純資産")));
    // An unknown or empty category is not an error here; it simply does not count as a debit
    // balance account.
    EXPECT_FALSE(is_debit_balance_account(QStringLiteral("雑")));
    EXPECT_FALSE(is_debit_balance_account(QString()));
}

TEST(AccountLabel, BuildsAndParsesTheCodePart) {
    EXPECT_EQ(account_label(101, QStringLiteral("現金")), QStringLiteral("101 - 現金"));
    EXPECT_EQ(account_label(-5, QStringLiteral("x")), QStringLiteral("-5 - x"));
    struct Case {
        const char* text;
        // The number is compared along with the status, so a refused text must also leave it at 0.
        WholeNumber expected;
        const char* why;
    };
    // The separator is a hyphen with a blank on both sides, and what stands before the first one
    // is the code. In "101 - a - b" that is 101, while "101-現金" has no separator and is read
    // whole, which is not a number. A code with too many digits is told apart from text that is no
    // number.
    const Case cases[] = {
        {"101 - 現金", {WholeNumber::Status::ok, 101}, "full label"},
        {"101", {WholeNumber::Status::ok, 101}, "bare code"},
        {"101 - 古い名前", {WholeNumber::Status::ok, 101}, "stale name part is ignored"},
        {"101 - a - b", {WholeNumber::Status::ok, 101}, "split at the first separator"},
        {"現金", {WholeNumber::Status::not_a_number, 0}, "name alone"},
        {"101-現金", {WholeNumber::Status::not_a_number, 0}, "no blanks around the hyphen"},
        {"", {WholeNumber::Status::not_a_number, 0}, "empty"},
        {"99999999999999999999 - x", {WholeNumber::Status::out_of_range, 0}, "code too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(parse_label_code(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(DateText, WritesAndReadsFixedWidthText) {
    EXPECT_EQ(to_date_text(QDate(2024, 4, 1)), QStringLiteral("2024-04-01"));
    // The year is padded to four digits, which keeps the text at a fixed width and makes dates
    // sort correctly as text.
    EXPECT_EQ(to_date_text(QDate(999, 12, 31)), QStringLiteral("0999-12-31"));
    EXPECT_EQ(from_date_text(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
    // 2023 is not a leap year. Text that cannot be read gives an invalid QDate, so callers have to
    // test isValid().
    EXPECT_FALSE(from_date_text(QStringLiteral("2023-02-29")).isValid());
    EXPECT_FALSE(from_date_text(QStringLiteral("2024-4-1")).isValid());
    EXPECT_FALSE(from_date_text(QStringLiteral("")).isValid());
    EXPECT_FALSE(from_date_text(QStringLiteral("２０２４-04-01")).isValid());
}

TEST(DateText, AFieldIsBlankADateOrRefusedInItsViewsWords) {
    // The caller supplies the message, and it has to come back unchanged inside the warning.
    const QString refusal = QStringLiteral("開始日が正しい日付ではありません。");
    struct Case {
        const char* text;
        // In refused rows this is not looked at, as refused is tested first.
        std::optional<QString> date;  // none: blank
        bool refused;
        const char* why;
    };
    const Case cases[] = {
        {"", std::nullopt, false, "empty is blank"},
        {" \t　", std::nullopt, false, "blanks of every kind are blank"},
        {"2024-02-29", QStringLiteral("2024-02-29"), false, "a date"},
        {" 2024-04-01 ", QStringLiteral("2024-04-01"), false, "blanks around a date"},
        {"2023-02-29", std::nullopt, true, "no such day"},
        {"2024/04/01", std::nullopt, true, "slashes"},
        {"2024-4-1", std::nullopt, true, "no leading zeros"},
        {"２０２４-04-01", std::nullopt, true, "full-width digits"},
        {"x", std::nullopt, true, "no date at all is not blank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto read = read_date_field(QString::fromUtf8(c.text), refusal);
        if (c.refused) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.failure(), warning(QStringLiteral("入力エラー"), refusal));
        } else {
            ASSERT_TRUE(read.ok());
            // A blank field is a success that holds no date, so success alone does not mean there
            // is one. For " 2024-04-01 " the blanks are gone from the result.
            EXPECT_EQ(*read, c.date);
        }
    }
}

}  // namespace
