#pragma once

#include "reports/exact_sum.h"

#include <QString>

#include <cstdint>

namespace statements {

// An exact signed amount of up to 127 bits: every statement figure is a sum of 64-bit amounts,
// which may leave the 64-bit range while each part of it stays shown to the yen. Two's
// complement over two words, so adding and subtracting are plain word arithmetic with a carry.
class Money {
  public:
    constexpr Money() = default;
    Money(std::int64_t value);  // NOLINT(google-explicit-constructor): amounts mix freely
    static Money of(const reports::SplitSum& sum);

    Money& operator+=(const Money& other);
    Money& operator-=(const Money& other);
    friend Money operator+(Money a, const Money& b) { return a += b; }
    friend Money operator-(Money a, const Money& b) { return a -= b; }
    Money operator-() const;

    bool is_negative() const { return static_cast<std::int64_t>(high_) < 0; }
    bool is_zero() const { return high_ == 0 && low_ == 0; }
    Money magnitude() const { return is_negative() ? -*this : *this; }

    // "-1,234,567": grouped by thousands with the ASCII minus, whatever the locale.
    QString grouped() const;
    // "-1234567", as a CSV field.
    QString plain() const;
    // Near enough to place on a chart, never to show.
    double approximate() const;

    friend bool operator==(const Money&, const Money&) = default;

  private:
    QString digits() const;  // of the magnitude

    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

}  // namespace statements
