/*
 * Takes two 64-bit integers from the fuzzer's bytes and aborts when the amount formats, the
 * whole-number parser and the checked arithmetic disagree, with WideSum as the yardstick for sums
 * and differences.
 */
#include "bookkeeping/amounts.h"
#include "bookkeeping/whole_number.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Any 64-bit values: the formats agree with one another, and sums are exact or refused.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::memcpy(&a, data, 8);
    std::memcpy(&b, data + 8, 8);
    const QString plain = bookkeeping::format_plain(a);
    QString grouped = bookkeeping::format_grouped(a);
    const QString signed_grouped = bookkeeping::format_signed_grouped(a);
    if (grouped.remove(QLatin1Char(',')) != plain) std::abort();
    // Zero counts as non-negative here, so it too must start with a space.
    if ((a >= 0) != signed_grouped.startsWith(QLatin1Char(' '))) std::abort();
    const auto parsed = bookkeeping::parse_whole_number(plain);
    if (!parsed.ok() || parsed.value != a) std::abort();

    bookkeeping::WideSum wide;
    wide.add(a);
    wide.add(b);
    const auto sum = bookkeeping::checked_add(a, b);
    // For the largest 64-bit value plus 1, checked_add must return nothing and WideSum must report
    // that the total does not fit.
    if (sum.has_value() != wide.fits_int64()) std::abort();
    if (sum && *sum != wide.to_int64()) std::abort();
    if (sum && wide.grouped() != bookkeeping::format_grouped(*sum)) std::abort();
    bookkeeping::WideSum negated;
    negated.add(b);
    bookkeeping::WideSum difference;
    difference.add(a);
    // negated holds b itself, so this is a - b.
    difference.subtract(negated);
    const auto sub = bookkeeping::checked_sub(a, b);
    if (sub.has_value() != difference.fits_int64()) std::abort();
    if (sub && *sub != difference.to_int64()) std::abort();
    return 0;
}
