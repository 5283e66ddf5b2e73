#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bookkeeping {

// A journal line's side, as its stored type says. Any type but "debit" or "credit", which only a
// book file can bring, is other: it fills neither column and moves no balance. debit comes before
// credit, as the stored types do in descending text order.
enum class LineSide : std::uint8_t { debit, credit, other };

// The type stored for a side; other is never written and has none.
constexpr std::string_view stored_type(LineSide side) {
    switch (side) {
        case LineSide::debit:
            return "debit";
        case LineSide::credit:
            return "credit";
        case LineSide::other:
            break;
    }
    return {};
}

// The side of a stored type, compared byte for byte, so that a column's bytes are read as they
// lie without a string made per line.
constexpr LineSide side_of(std::string_view type) {
    if (type == stored_type(LineSide::debit)) return LineSide::debit;
    if (type == stored_type(LineSide::credit)) return LineSide::credit;
    return LineSide::other;
}

// stored_type as a string to bind.
inline std::string stored_type_text(LineSide side) {
    return std::string(stored_type(side));
}

}  // namespace bookkeeping
