#include "bookkeeping/amounts.h"
#include "bookkeeping/whole_number.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text: the rule never crashes, a number it accepts prints back to the same value, and its
// digits of any size say the same as the 64-bit reading.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto number = bookkeeping::parse_whole_number(text);
    if (number.ok()) {
        const auto again = bookkeeping::parse_whole_number(bookkeeping::format_plain(number.value));
        if (!again.ok() || again.value != number.value) std::abort();
    }
    const auto digits = bookkeeping::whole_number_digits(text);
    if (digits.has_value() != (number.status != bookkeeping::WholeNumber::Status::not_a_number))
        std::abort();
    if (!digits) return 0;
    bookkeeping::WideSum sum;
    sum.add_digits(digits->negative, digits->digits);
    if (sum.fits_int64() != number.ok()) std::abort();
    if (number.ok() && sum.to_int64() != number.value) std::abort();
    return 0;
}
