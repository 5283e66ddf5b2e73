#pragma once

#include <cstdint>
#include <optional>

namespace reports {

// A sum of amounts read from SQL as SUM(amount >> 32) and SUM(amount & 4294967295). Neither part
// can overflow for any count of lines a file can hold, so the exact total is known even when it
// leaves the 64-bit range, and debit and credit sums can be netted before that is checked.
struct SplitSum {
    std::int64_t high = 0;  // in units of 2^32
    std::int64_t low = 0;

    void add(const SplitSum& other) {
        high += other.high;
        low += other.low;
    }
    void subtract(const SplitSum& other) {
        high -= other.high;
        low -= other.low;
    }

    // The value, or none when it does not fit in 64 bits.
    std::optional<std::int64_t> value() const {
        // Carry everything above 32 bits of low into high; low then lies in [0, 2^32).
        const std::int64_t carried = high + (low >> 32);
        const std::uint64_t rest = static_cast<std::uint64_t>(low) & 0xFFFFFFFFu;
        constexpr std::int64_t limit = std::int64_t{1} << 31;
        if (carried < -limit || carried >= limit) return std::nullopt;
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(carried) << 32) | rest);
    }
};

}  // namespace reports
