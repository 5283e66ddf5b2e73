#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace bookkeeping {

// Outcome of reading typed text as a whole number. A well-formed number that does not fit in
// 64 bits is kept apart from text that is no number at all, so callers can say which it was.
struct WholeNumber {
    enum class Status { ok, not_a_number, out_of_range };
    Status status = Status::not_a_number;
    std::int64_t value = 0;

    bool ok() const { return status == Status::ok; }
    friend bool operator==(const WholeNumber&, const WholeNumber&) = default;
};

// Blanks of any kind around the number are ignored; an ASCII sign may stand directly before the
// digits; every Unicode decimal digit (general category Nd) counts by its value; a single
// underscore may stand between two digits.
WholeNumber parse_whole_number(const QString& text);

// A whole number by the same rule, of any size: its sign and its digits as ASCII, leading zeros
// kept. None for text that is no whole number.
struct WholeNumberDigits {
    bool negative = false;
    std::string digits;
};
std::optional<WholeNumberDigits> whole_number_digits(const QString& text);

}  // namespace bookkeeping
