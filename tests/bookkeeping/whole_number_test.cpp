/*
 * Checks the rule for reading a whole number from typed text. Each row goes through
 * parse_whole_number, which gives a status and a 64-bit value, and then through
 * whole_number_digits, which gives a sign and digits of any length. The two must agree on what
 * counts as a number, and differ only in that the second has no upper limit.
 */
#include "bookkeeping/whole_number.h"

#include <gtest/gtest.h>

#include <limits>

using bookkeeping::parse_whole_number;
using bookkeeping::WholeNumber;
using Status = WholeNumber::Status;

namespace {

struct Case {
    const char16_t* text;
    Status status;
    // Compared only when the status is ok; the 0 in the other rows is a filler.
    std::int64_t value;
    const char* why;
};

TEST(WholeNumberRule, ReadsTypedTextAsTheRuleSays) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    const Case cases[] = {
        {u"12", Status::ok, 12, "plain digits"},
        {u"  12\t", Status::ok, 12, "ASCII blanks around"},
        {u"\u300012\u3000", Status::ok, 12, "ideographic spaces around"},
        {u"\uFF11\uFF12", Status::ok, 12, "full-width digits"},
        {u"\u0661\u0662", Status::ok, 12, "Arabic-Indic digits"},
        {u"\u0967\u0968", Status::ok, 12, "Devanagari digits"},
        {u"\U0001D7CF\U0001D7D0", Status::ok, 12, "mathematical bold digits beyond the BMP"},
        {u"007", Status::ok, 7, "leading zeros"},
        {u"1_000", Status::ok, 1000, "single underscore between digits"},
        {u"-5", Status::ok, -5, "ASCII minus"},
        {u"+5", Status::ok, 5, "ASCII plus"},
        {u" -0 ", Status::ok, 0, "negative zero"},
        {u"", Status::not_a_number, 0, "empty text"},
        {u"   ", Status::not_a_number, 0, "blanks only"},
        {u"1,000", Status::not_a_number, 0, "comma"},
        {u"12.5", Status::not_a_number, 0, "fraction"},
        {u"1__0", Status::not_a_number, 0, "double underscore"},
        {u"_1", Status::not_a_number, 0, "leading underscore"},
        {u"1_", Status::not_a_number, 0, "trailing underscore"},
        {u"-_1", Status::not_a_number, 0, "underscore after the sign"},
        {u"+-1", Status::not_a_number, 0, "two signs"},
        {u"- 1", Status::not_a_number, 0, "blank between sign and digits"},
        {u"-", Status::not_a_number, 0, "sign alone"},
        {u"\uFF0D5", Status::not_a_number, 0, "full-width minus is no sign"},
        {u"\u22125", Status::not_a_number, 0, "minus sign U+2212 is no sign"},
        {u"\uFF0B5", Status::not_a_number, 0, "full-width plus is no sign"},
        {u"\u00B2", Status::not_a_number, 0, "superscript two is no decimal digit"},
        {u"\u2460", Status::not_a_number, 0, "circled one is no decimal digit"},
        {u"\u4E00", Status::not_a_number, 0, "kanji numeral is no decimal digit"},
        {u"1 2", Status::not_a_number, 0, "blank inside"},
        {u"0x10", Status::not_a_number, 0, "hexadecimal"},
        {u"1e3", Status::not_a_number, 0, "exponent"},
        {u"abc", Status::not_a_number, 0, "letters"},
        {u"9223372036854775807", Status::ok, max, "largest 64-bit value"},
        {u"-9223372036854775808", Status::ok, min, "smallest 64-bit value"},
        {u"9223372036854775808", Status::out_of_range, 0, "one past the largest"},
        {u"-9223372036854775809", Status::out_of_range, 0, "one below the smallest"},
        {u"0000000000000000000000000000001", Status::ok, 1, "many leading zeros fit"},
        {u"99999999999999999999999999", Status::out_of_range, 0, "far too large"},
        {u"9_223_372_036_854_775_808", Status::out_of_range, 0, "too large with underscores"},
        {u"99999999999999999999x", Status::not_a_number, 0, "too large but not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Without a length, fromUtf16 reads up to the terminating zero, so a row can't contain a
        // zero character.
        const auto result = parse_whole_number(QString::fromUtf16(c.text));
        EXPECT_EQ(result.status, c.status);
        if (c.status == Status::ok) {
            EXPECT_EQ(result.value, c.value);
        }
        // The digits of any size follow the same rule.
        const auto digits = bookkeeping::whole_number_digits(QString::fromUtf16(c.text));
        // Out-of-range text is still a number and must give digits. The check is an ASSERT because
        // the code below dereferences the optional.
        ASSERT_EQ(digits.has_value(), c.status != Status::not_a_number);
        if (!digits) continue;
        // The sign is kept apart from the digits, so it is put back in front to compare both at
        // once.
        const QString signed_digits = (digits->negative ? QStringLiteral("-") : QString()) +
                                      QString::fromStdString(digits->digits);
        if (c.status == Status::ok) {
            // Comparing as numbers leaves open how zeros are written: "007" or "7" both give 7,
            // and "-0" or "0" both give 0.
            EXPECT_EQ(signed_digits.toLongLong(), c.value);
        } else {
            // These values overflow toLongLong, so the text is compared instead:
            // 9_223_372_036_854_775_808 must come back as 9223372036854775808. This works because
            // the out-of-range rows have no blanks, plus signs, leading zeros or wide digits; a
            // row with one of those would need its expected digits spelled out.
            EXPECT_EQ(signed_digits, QString::fromUtf16(c.text).remove(u'_'));
        }
    }
}

}  // namespace
