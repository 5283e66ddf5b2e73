#include "bookkeeping/amounts.h"
#include "bookkeeping/whole_number.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

// Any text: the rule never crashes, and a number it accepts prints back to the same value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto number = bookkeeping::parse_whole_number(text);
    if (number.ok()) {
        const auto again = bookkeeping::parse_whole_number(bookkeeping::format_plain(number.value));
        if (!again.ok() || again.value != number.value) std::abort();
    }
    return 0;
}
