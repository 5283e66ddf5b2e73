#include "bookkeeping/whole_number.h"

#include <QChar>
#include <QList>

#include <limits>

namespace bookkeeping {

namespace {

bool is_blank(char32_t c) {
    return QChar::isSpace(c);
}

// digitValue() also answers for superscripts and circled digits, which are no decimal digits.
int decimal_digit(char32_t c) {
    if (QChar::category(c) != QChar::Number_DecimalDigit) return -1;
    return QChar::digitValue(c);
}

}  // namespace

WholeNumber parse_whole_number(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = chars.size();
    while (begin < end && is_blank(chars[begin]))
        ++begin;
    while (end > begin && is_blank(chars[end - 1]))
        --end;

    const WholeNumber not_a_number{WholeNumber::Status::not_a_number, 0};
    if (begin == end) return not_a_number;

    bool negative = false;
    if (chars[begin] == U'+' || chars[begin] == U'-') {
        negative = chars[begin] == U'-';
        ++begin;
    }
    if (begin == end) return not_a_number;

    // The magnitude may reach 2^63 for the smallest negative value.
    constexpr std::uint64_t limit_positive = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t limit = negative ? limit_positive + 1 : limit_positive;
    std::uint64_t magnitude = 0;
    bool too_large = false;
    bool previous_was_digit = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t c = chars[i];
        if (c == U'_') {
            if (!previous_was_digit || i + 1 >= end || decimal_digit(chars[i + 1]) < 0) {
                return not_a_number;
            }
            previous_was_digit = false;
            continue;
        }
        const int digit = decimal_digit(c);
        if (digit < 0) return not_a_number;
        previous_was_digit = true;
        if (too_large) continue;
        const auto d = static_cast<std::uint64_t>(digit);
        if (magnitude > (limit - d) / 10) {
            too_large = true;
            continue;
        }
        magnitude = magnitude * 10 + d;
    }
    if (too_large) return {WholeNumber::Status::out_of_range, 0};
    if (!negative) return {WholeNumber::Status::ok, static_cast<std::int64_t>(magnitude)};
    if (magnitude == limit_positive + 1) {
        return {WholeNumber::Status::ok, std::numeric_limits<std::int64_t>::min()};
    }
    return {WholeNumber::Status::ok, -static_cast<std::int64_t>(magnitude)};
}

}  // namespace bookkeeping
