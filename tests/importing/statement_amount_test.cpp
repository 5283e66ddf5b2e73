/*
 * Runs one table of amount texts through parse_statement_amount and compares both the status and
 * the value. The amounts are whole numbers in a signed 64-bit range, so the table covers the ways
 * to write a sign, a currency mark and digit groups, and then the inputs that must be refused,
 * with the reason for refusing them. The cases do not depend on each other.
 */
#include "importing/statement_amount.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using Status = importing::StatementAmount::Status;

struct Case {
    const char* text;
    Status status;
    // 0 whenever status is not ok. It is compared then as well, so a refused text must not leave a
    // half-read number behind.
    std::int64_t value;
    const char* why;
};

TEST(StatementAmount, ReadsEveryShapeByTheWholeNumberRule) {
    // Only one sign is accepted, whether minus, triangle or parentheses, so "(-100)" is refused
    // and not read as +100. Commas have to separate groups of three. Decimals pass only if they
    // are zeros: "1,000.00" is 1000, "1000.5" is a fraction, and "1." is no number at all. The
    // negative side reaches one further than the positive, so 9223372036854775808 is out of range
    // without a minus but valid with one. A number that is well formed but too large is told apart
    // from text that is not a number.
    const Case cases[] = {
        {"1000", Status::ok, 1000, "plain digits"},
        {"1,000", Status::ok, 1000, "a comma"},
        {"1,234,567", Status::ok, 1234567, "commas"},
        {"１，２３４", Status::ok, 1234, "full-width digits and comma"},
        {"¥1,000", Status::ok, 1000, "yen sign"},
        {"￥1,000", Status::ok, 1000, "full-width yen sign"},
        {"\\1,000", Status::ok, 1000, "backslash, as CP932 shows the yen sign"},
        {"1,000円", Status::ok, 1000, "trailing 円"},
        {"1,000 円", Status::ok, 1000, "a blank before 円"},
        {"1,000　円", Status::ok, 1000, "a full-width blank before 円"},
        {"(1,000)円", Status::ok, -1000, "円 after the parentheses"},
        {"△42,820 円", Status::ok, -42820, "triangle, a blank and 円"},
        {"-1,000", Status::ok, -1000, "leading minus"},
        {"－1000", Status::ok, -1000, "full-width minus"},
        {"\u22121000", Status::ok, -1000, "minus sign"},
        {"△1,000", Status::ok, -1000, "white triangle"},
        {"▲1,000", Status::ok, -1000, "black triangle"},
        {"(1,000)", Status::ok, -1000, "parentheses"},
        {"（1,000）", Status::ok, -1000, "full-width parentheses"},
        {"(¥1,000)", Status::ok, -1000, "parentheses around a yen sign"},
        {"-¥1,000", Status::ok, -1000, "minus before the yen sign"},
        {"¥-1,000", Status::ok, -1000, "minus after the yen sign"},
        {"+500", Status::ok, 500, "plus sign"},
        {" 1000 ", Status::ok, 1000, "blanks around"},
        {"\u30001000", Status::ok, 1000, "ideographic space"},
        {"1,000.00", Status::ok, 1000, "zero decimals"},
        {"0", Status::ok, 0, "zero"},
        {"9223372036854775807", Status::ok, INT64_MAX, "the largest amount"},
        {"-9223372036854775808", Status::ok, INT64_MIN, "the most negative amount"},
        {"9223372036854775808", Status::out_of_range, 0, "one past 64 bits"},
        {"99,999,999,999,999,999,999", Status::out_of_range, 0, "far past 64 bits"},
        {"1000.5", Status::fraction, 0, "a fraction"},
        {"1,000.01", Status::fraction, 0, "a small fraction"},
        {"", Status::empty, 0, "empty"},
        {"   ", Status::empty, 0, "blanks"},
        {"1,00", Status::not_a_number, 0, "comma not between groups of three"},
        {"1,0000", Status::not_a_number, 0, "group of four"},
        {",100", Status::not_a_number, 0, "leading comma"},
        {"--100", Status::not_a_number, 0, "two signs"},
        {"(-100)", Status::not_a_number, 0, "parentheses and a minus"},
        {"△-100", Status::not_a_number, 0, "triangle and a minus"},
        {"1e3", Status::not_a_number, 0, "exponent"},
        {"abc", Status::not_a_number, 0, "letters"},
        {"1 000", Status::not_a_number, 0, "space inside"},
        {"1.", Status::not_a_number, 0, "point without decimals"},
        {"¥", Status::not_a_number, 0, "yen sign alone"},
        {"円", Status::not_a_number, 0, "円 alone"},
        {"1,000 円円", Status::not_a_number, 0, "円 twice"},
    };
    for (const Case& c : cases) {
        // The texts can be blank or look alike in the output, so a failure is identified by its
        // reason.
        SCOPED_TRACE(c.why);
        const auto parsed = importing::parse_statement_amount(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.value, c.value);
    }
}

}  // namespace
