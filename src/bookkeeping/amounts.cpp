#include "bookkeeping/amounts.h"

#include <algorithm>
#include <limits>

namespace bookkeeping {

namespace {

QString group_digits(const QString& digits, bool negative) {
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out += QLatin1Char('-');
    const auto n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

std::uint64_t magnitude(std::int64_t value) {
    // Negating the smallest value is undefined; going through unsigned is not.
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

}  // namespace

QString format_plain(std::int64_t value) {
    return QString::number(value);
}

QString format_grouped(std::int64_t value) {
    return group_digits(QString::number(magnitude(value)), value < 0);
}

QString format_signed_grouped(std::int64_t value) {
    return value >= 0 ? QLatin1Char(' ') + format_grouped(value) : format_grouped(value);
}

std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::nullopt;
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) return std::nullopt;
    return a + b;
}

std::optional<std::int64_t> checked_sub(std::int64_t a, std::int64_t b) {
    if (b < 0 && a > std::numeric_limits<std::int64_t>::max() + b) return std::nullopt;
    if (b > 0 && a < std::numeric_limits<std::int64_t>::min() + b) return std::nullopt;
    return a - b;
}

void WideSum::add(std::int64_t value) {
    const std::uint64_t old_low = low_;
    low_ += static_cast<std::uint64_t>(value);
    const std::int64_t carry = low_ < old_low ? 1 : 0;
    high_ += (value < 0 ? -1 : 0) + carry;
}

void WideSum::subtract(const WideSum& other) {
    const std::uint64_t old_low = low_;
    low_ -= other.low_;
    const std::int64_t borrow = low_ > old_low ? 1 : 0;
    high_ -= other.high_ + borrow;
}

bool WideSum::fits_int64() const {
    const bool low_negative = static_cast<std::int64_t>(low_) < 0;
    return (high_ == 0 && !low_negative) || (high_ == -1 && low_negative);
}

std::int64_t WideSum::to_int64() const {
    return static_cast<std::int64_t>(low_);
}

QString WideSum::grouped() const {
    if (fits_int64()) return format_grouped(to_int64());
    // Magnitude as two 64-bit halves, divided by ten in 32-bit steps.
    std::uint64_t hi = static_cast<std::uint64_t>(high_);
    std::uint64_t lo = low_;
    const bool negative = high_ < 0;
    if (negative) {
        hi = ~hi;
        lo = ~lo + 1;
        if (lo == 0) hi += 1;
    }
    std::uint32_t parts[4] = {static_cast<std::uint32_t>(hi >> 32), static_cast<std::uint32_t>(hi),
                              static_cast<std::uint32_t>(lo >> 32), static_cast<std::uint32_t>(lo)};
    QString digits;
    while (parts[0] || parts[1] || parts[2] || parts[3]) {
        std::uint64_t remainder = 0;
        for (auto& part : parts) {
            const std::uint64_t current = (remainder << 32) | part;
            part = static_cast<std::uint32_t>(current / 10);
            remainder = current % 10;
        }
        digits += QLatin1Char(static_cast<char>('0' + remainder));
    }
    std::reverse(digits.begin(), digits.end());
    return group_digits(digits, negative);
}

QString WideSum::signed_grouped() const {
    return is_negative() ? grouped() : QLatin1Char(' ') + grouped();
}

}  // namespace bookkeeping
