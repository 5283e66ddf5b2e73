#pragma once

#include <cstdint>
#include <optional>

// Database ids as distinct types, so a book id cannot be passed where an account id belongs.
enum class BookId : std::int64_t {};
enum class AccountId : std::int64_t {};
enum class EntryId : std::int64_t {};

template <class Id>
constexpr std::int64_t raw(Id id) {
    return static_cast<std::int64_t>(id);
}

using OptionalBookId = std::optional<BookId>;
