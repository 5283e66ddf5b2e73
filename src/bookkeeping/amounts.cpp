/*
 * Formats 64-bit amounts as text, adds and subtracts them with overflow detection, and keeps exact
 * sums of unlimited size as a sign plus base 10^9 limbs. Changes to a WideSum go through
 * add_signed, which adds magnitudes of equal sign and otherwise takes the smaller from the larger.
 * Both kinds of number share group_digits for their commas. Call fits_int64 before to_int64, which
 * doesn't check the range itself.
 */
#include "bookkeeping/amounts.h"

#include <limits>

namespace bookkeeping {

namespace {

QString group_digits(const QString& digits, bool negative) {
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out += QLatin1Char('-');
    const auto n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma precedes a digit when a multiple of three digits remains: in "1234567" at i = 1
        // (six left) and i = 4 (three left). Testing i > 0 keeps "123" from starting with one.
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
    // The bound is moved to b's side so the test itself can't overflow: with b = 1 only the
    // largest a is refused.
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::nullopt;
    if (b < 0 && a < std::numeric_limits<std::int64_t>::min() - b) return std::nullopt;
    return a + b;
}

std::optional<std::int64_t> checked_sub(std::int64_t a, std::int64_t b) {
    // With b negative, max + b stays in range; for the smallest b it is -1, so any a of zero or
    // more is refused.
    if (b < 0 && a > std::numeric_limits<std::int64_t>::max() + b) return std::nullopt;
    if (b > 0 && a < std::numeric_limits<std::int64_t>::min() + b) return std::nullopt;
    return a - b;
}

namespace {

// Two limbs and a carry reach at most 1,999,999,999, which fits 32 bits, and each limb maps to
// nine decimal digits.
constexpr std::uint32_t LIMB_BASE = 1000000000;
constexpr int LIMB_DIGITS = 9;

using Limbs = std::vector<std::uint32_t>;

// Comparing sizes first is right only because neither side has leading zero limbs.
int compare_magnitudes(const Limbs& a, const Limbs& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void add_magnitude(Limbs& a, const Limbs& b) {
    if (a.size() < b.size()) a.resize(b.size(), 0);
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::uint32_t sum = a[i] + carry + (i < b.size() ? b[i] : 0);
        carry = sum >= LIMB_BASE ? 1 : 0;
        if (carry) sum -= LIMB_BASE;
        a[i] = sum;
        // Beyond b's last limb, nothing changes once the carry is gone.
        if (i >= b.size() && !carry) break;
    }
    if (carry) a.push_back(carry);
}

// a -= b, where a >= b.
void subtract_magnitude(Limbs& a, const Limbs& b) {
    std::uint32_t borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::uint32_t take = borrow + (i < b.size() ? b[i] : 0);
        if (a[i] >= take) {
            a[i] -= take;
            borrow = 0;
        } else {
            // Borrows from the next limb: {0, 1} minus {1} turns the low limb into 999999999 and
            // the high one into 0, which the trim below removes.
            a[i] = a[i] + LIMB_BASE - take;
            borrow = 1;
        }
        if (i >= b.size() && !borrow) break;
    }
    while (!a.empty() && a.back() == 0)
        a.pop_back();
}

Limbs limbs_of(std::uint64_t magnitude) {
    Limbs limbs;
    while (magnitude > 0) {
        limbs.push_back(static_cast<std::uint32_t>(magnitude % LIMB_BASE));
        magnitude /= LIMB_BASE;
    }
    return limbs;
}

}  // namespace

void WideSum::add_signed(bool negative, const Limbs& magnitude) {
    if (magnitude.empty()) return;
    if (limbs_.empty() || negative == negative_) {
        add_magnitude(limbs_, magnitude);
        negative_ = negative;
        return;
    }
    // Signs differ here. Adding -8 to 5 takes the else branch: 8 - 5 leaves 3, and the sum takes
    // the negative sign of the larger part.
    if (compare_magnitudes(limbs_, magnitude) >= 0) {
        subtract_magnitude(limbs_, magnitude);
    } else {
        Limbs larger = magnitude;
        subtract_magnitude(larger, limbs_);
        limbs_ = std::move(larger);
        negative_ = negative;
    }
    // Equal magnitudes cancel to no limbs; a sign left behind would make this zero differ from a
    // fresh one.
    if (limbs_.empty()) negative_ = false;
}

void WideSum::add(std::int64_t value) {
    add_signed(value < 0, limbs_of(magnitude(value)));
}

void WideSum::add_digits(bool negative, std::string_view digits) {
    Limbs limbs;
    limbs.reserve(digits.size() / LIMB_DIGITS + 1);
    // Cuts nine digits at a time from the right: "12345678901" gives limbs 345678901 and 12.
    for (std::size_t end = digits.size(); end > 0;) {
        const std::size_t begin = end > LIMB_DIGITS ? end - LIMB_DIGITS : 0;
        std::uint32_t limb = 0;
        for (std::size_t i = begin; i < end; ++i)
            limb = limb * 10 + static_cast<std::uint32_t>(digits[i] - '0');
        limbs.push_back(limb);
        end = begin;
    }
    // Typed leading zeros can leave zero limbs on top, which would mislead the size comparison.
    while (!limbs.empty() && limbs.back() == 0)
        limbs.pop_back();
    add_signed(negative, limbs);
}

void WideSum::subtract(const WideSum& other) {
    // For a zero operand the flipped sign is harmless, as add_signed returns early on an empty
    // magnitude.
    add_signed(!other.negative_, other.limbs_);
}

bool WideSum::fits_int64() const {
    // A magnitude below 2^63 fits with either sign; 2^63 itself only as the smallest value.
    static const Limbs two_to_63 = limbs_of(std::uint64_t{1} << 63);
    const int against = compare_magnitudes(limbs_, two_to_63);
    return against < 0 || (against == 0 && negative_);
}

std::int64_t WideSum::to_int64() const {
    std::uint64_t value = 0;
    for (std::size_t i = limbs_.size(); i-- > 0;)
        value = value * LIMB_BASE + limbs_[i];
    // For a negative 2^63 the unsigned negation yields 2^63 again, which converts to the smallest
    // value.
    return negative_ ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

QString WideSum::grouped() const {
    if (limbs_.empty()) return QStringLiteral("0");
    QString digits = QString::number(limbs_.back());
    // Lower limbs are padded to nine digits; without that, {5, 1} would read "15" instead of
    // 1000000005.
    for (std::size_t i = limbs_.size() - 1; i-- > 0;)
        digits += QStringLiteral("%1").arg(limbs_[i], LIMB_DIGITS, 10, QLatin1Char('0'));
    return group_digits(digits, negative_);
}

QString WideSum::signed_grouped() const {
    return is_negative() ? grouped() : QLatin1Char(' ') + grouped();
}

QString WideSum::plain() const {
    QString text = grouped();
    text.remove(QLatin1Char(','));
    return text;
}

}  // namespace bookkeeping
