/*
 * Does exact signed arithmetic on two 64-bit words and writes the result as decimal text. Addition
 * carries from low_ into high_, and subtraction adds the negated value. Text output works on the
 * magnitude: digits gives the bare digits, and grouped and plain put the minus back.
 */
#include "statements/money.h"

#include <algorithm>

namespace statements {

// The sign fills the upper word: -1 becomes all ones in both words.
Money::Money(std::int64_t value)
    : high_(value < 0 ? ~std::uint64_t{0} : 0), low_(static_cast<std::uint64_t>(value)) {}

Money Money::of(const reports::SplitSum& sum) {
    // high * 2^32 + low, with high's sign carried into the upper word.
    Money result(sum.low);
    Money shifted;
    // The product spans both words: a high of -1 gives 0xFFFFFFFF00000000 in low_ and all ones in
    // high_, which is -2^32.
    const auto high = static_cast<std::uint64_t>(sum.high);
    shifted.low_ = high << 32;
    shifted.high_ = (sum.high < 0 ? ~std::uint64_t{0} << 32 : 0) | (high >> 32);
    return result += shifted;
}

Money& Money::operator+=(const Money& other) {
    const std::uint64_t low = low_ + other.low_;
    // Unsigned addition wraps, so a sum below the old low_ means a carry. low_ is stored
    // afterwards because this test needs its old value.
    high_ += other.high_ + (low < low_ ? 1 : 0);
    low_ = low;
    return *this;
}

Money& Money::operator-=(const Money& other) {
    return *this += -other;
}

Money Money::operator-() const {
    Money result;
    result.low_ = ~low_ + 1;
    // The added 1 reaches the upper word only when the lower one wraps to 0.
    result.high_ = ~high_ + (result.low_ == 0 ? 1 : 0);
    return result;
}

QString Money::digits() const {
    const Money m = magnitude();
    // Four 32-bit limbs, most significant first, divided by 10^9 at a time.
    std::uint32_t limbs[4] = {
        static_cast<std::uint32_t>(m.high_ >> 32), static_cast<std::uint32_t>(m.high_),
        static_cast<std::uint32_t>(m.low_ >> 32), static_cast<std::uint32_t>(m.low_)};
    constexpr std::uint64_t BASE = 1000000000;
    QString out;
    for (;;) {
        std::uint64_t rest = 0;
        bool any = false;
        for (auto& limb : limbs) {
            // rest is below 10^9, so the shifted value fits in 64 bits and the quotient in 32.
            const std::uint64_t current = (rest << 32) | limb;
            limb = static_cast<std::uint32_t>(current / BASE);
            rest = current % BASE;
            any = any || limb != 0;
        }
        QString chunk = QString::number(rest);
        // While a quotient remains, the chunk is an inner one and needs its zeros: 1000000005
        // gives "000000005", then "1".
        if (any) chunk = chunk.rightJustified(9, QLatin1Char('0'));
        out.prepend(chunk);
        if (!any) return out;
    }
}

double Money::approximate() const {
    const Money m = magnitude();
    const double value =
        static_cast<double>(m.high_) * 18446744073709551616.0 + static_cast<double>(m.low_);
    return is_negative() ? -value : value;
}

QString Money::grouped() const {
    const QString text = digits();
    QString out;
    const auto size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // For seven digits the commas fall before positions 1 and 4: 1,234,567.
        if (i > 0 && (size - i) % 3 == 0) out.append(QLatin1Char(','));
        out.append(text[i]);
    }
    return is_negative() ? QLatin1Char('-') + out : out;
}

QString Money::plain() const {
    return is_negative() ? QLatin1Char('-') + digits() : digits();
}

}  // namespace statements
