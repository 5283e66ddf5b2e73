#pragma once

#include <QString>

#include <cstdint>

namespace importing {

struct StatementAmount {
    enum class Status { ok, empty, not_a_number, fraction, out_of_range };
    Status status = Status::empty;
    std::int64_t value = 0;  // signed

    bool ok() const { return status == Status::ok; }
    friend bool operator==(const StatementAmount&, const StatementAmount&) = default;
};

// An amount as statements write it: digits in any width, commas between groups of three, a yen
// sign (¥, ￥, or the backslash that CP932 shows as one) or a trailing 円 (a blank before it or
// not), and a negative sign as a leading -, △ or ▲, or parentheses around it. A fraction is refused
// unless every decimal is zero ("1,000.00"); a value past 64 bits is out of range; blank text is
// empty.
StatementAmount parse_statement_amount(const QString& text);

}  // namespace importing
