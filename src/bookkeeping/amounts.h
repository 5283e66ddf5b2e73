#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace bookkeeping {

// "1,234,567"; the minus sign is the ASCII hyphen-minus, whatever the locale.
QString format_grouped(std::int64_t value);
// As grouped, with one blank before a value of zero or more.
QString format_signed_grouped(std::int64_t value);
// "1234567".
QString format_plain(std::int64_t value);

std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b);
std::optional<std::int64_t> checked_sub(std::int64_t a, std::int64_t b);

// An exact sum of any size: the status line of the entry editor adds whatever the user typed,
// amounts too large to store included.
class WideSum {
  public:
    void add(std::int64_t value);
    // Adds the number with this sign and these ASCII decimal digits.
    void add_digits(bool negative, std::string_view digits);
    void subtract(const WideSum& other);
    bool fits_int64() const;
    std::int64_t to_int64() const;  // only when fits_int64()
    bool is_negative() const { return negative_; }
    QString grouped() const;
    QString signed_grouped() const;
    // "-1234567": no grouping, ASCII digits, as an amount field takes it.
    QString plain() const;

    friend bool operator==(const WideSum&, const WideSum&) = default;

  private:
    void add_signed(bool negative, const std::vector<std::uint32_t>& magnitude);

    // The magnitude in base 10^9, least significant first, without leading zero limbs; zero has
    // no limbs and is never negative, so equal values compare equal.
    std::vector<std::uint32_t> limbs_;
    bool negative_ = false;
};

}  // namespace bookkeeping
