#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace bookkeeping {

// "1,234,567"; the minus sign is the ASCII hyphen-minus, whatever the locale.
QString format_grouped(std::int64_t value);
// As grouped, with one blank before a value of zero or more.
QString format_signed_grouped(std::int64_t value);
// "1234567".
QString format_plain(std::int64_t value);

std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b);
std::optional<std::int64_t> checked_sub(std::int64_t a, std::int64_t b);

// A sum of 64-bit amounts that cannot overflow for any realistic count of lines: the status line
// of the entry editor adds whatever the user typed.
class WideSum {
  public:
    void add(std::int64_t value);
    void subtract(const WideSum& other);
    bool fits_int64() const;
    std::int64_t to_int64() const;  // only when fits_int64()
    bool is_negative() const { return high_ < 0; }
    QString grouped() const;
    QString signed_grouped() const;

    friend bool operator==(const WideSum&, const WideSum&) = default;

  private:
    // value = high_ * 2^64 + low_
    std::uint64_t low_ = 0;
    std::int64_t high_ = 0;
};

}  // namespace bookkeeping
