#include "bookkeeping/whole_number.h"

#include <QChar>
#include <QList>

#include <limits>
#include <optional>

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

// Checks the text against the rule and hands each digit's value to on_digit in order. Returns
// whether the number is negative, or none when the text is no whole number.
template <typename OnDigit>
std::optional<bool> scan_whole_number(const QString& text, OnDigit on_digit) {
    const QList<uint> chars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = chars.size();
    while (begin < end && is_blank(chars[begin]))
        ++begin;
    while (end > begin && is_blank(chars[end - 1]))
        --end;
    if (begin == end) return std::nullopt;

    bool negative = false;
    if (chars[begin] == U'+' || chars[begin] == U'-') {
        negative = chars[begin] == U'-';
        ++begin;
    }
    if (begin == end) return std::nullopt;

    bool previous_was_digit = false;
    for (qsizetype i = begin; i < end; ++i) {
        const char32_t c = chars[i];
        if (c == U'_') {
            if (!previous_was_digit || i + 1 >= end || decimal_digit(chars[i + 1]) < 0)
                return std::nullopt;
            previous_was_digit = false;
            continue;
        }
        const int digit = decimal_digit(c);
        if (digit < 0) return std::nullopt;
        previous_was_digit = true;
        on_digit(digit);
    }
    return negative;
}

}  // namespace

WholeNumber parse_whole_number(const QString& text) {
    // The magnitude may reach 2^63 for the smallest negative value; the limit is checked once the
    // sign is known, so the larger one is used while reading.
    constexpr std::uint64_t limit_positive = std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;
    bool too_large = false;
    const auto negative = scan_whole_number(text, [&](int digit) {
        if (too_large) return;
        const auto d = static_cast<std::uint64_t>(digit);
        if (magnitude > (limit_positive + 1 - d) / 10) {
            too_large = true;
            return;
        }
        magnitude = magnitude * 10 + d;
    });
    if (!negative) return {WholeNumber::Status::not_a_number, 0};
    const std::uint64_t limit = *negative ? limit_positive + 1 : limit_positive;
    if (too_large || magnitude > limit) return {WholeNumber::Status::out_of_range, 0};
    if (!*negative) return {WholeNumber::Status::ok, static_cast<std::int64_t>(magnitude)};
    if (magnitude == limit_positive + 1) {
        return {WholeNumber::Status::ok, std::numeric_limits<std::int64_t>::min()};
    }
    return {WholeNumber::Status::ok, -static_cast<std::int64_t>(magnitude)};
}

std::optional<WholeNumberDigits> whole_number_digits(const QString& text) {
    WholeNumberDigits number;
    const auto negative = scan_whole_number(
        text, [&](int digit) { number.digits += static_cast<char>('0' + digit); });
    if (!negative) return std::nullopt;
    number.negative = *negative;
    return number;
}

}  // namespace bookkeeping
