#include "bookfile_harness.h"

#include <cstdint>

// Any bytes as a book file: never a crash or hang, and a refused file changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_bookfile::import_and_check(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
