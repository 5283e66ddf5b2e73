#pragma once

#include "bookkeeping/ids.h"

#include <QString>

#include <cstdint>

namespace bench_support {

// An expense account used by exactly this many lines in every generated book, for measuring what
// must not grow with the book.
inline constexpr std::int64_t QUIET_ACCOUNT_CODE = 556;
inline constexpr std::int64_t QUIET_ACCOUNT_LINES = 100;

struct GeneratorOptions {
    std::int64_t entries = 250000;
    std::uint64_t seed = 20240401;
    QString book_name = QStringLiteral("ベンチマーク帳簿");
    int first_year = 2015;
    int years = 10;
};

// Fills an initialized application database with one large book: 100 accounts over the five
// categories, balanced entries of 2 to 4 lines spread over the years in date order, account 101
// in about a third of them, account 556 in exactly 100, descriptions with commas, quotes and line
// breaks. The same options always give the same rows.
BookId generate_book(const QString& db_path, const GeneratorOptions& options);

// A generated database cached under dir (made once per size and seed); returns its path.
QString generated_database(const QString& dir, std::int64_t entries,
                           std::uint64_t seed = GeneratorOptions{}.seed);

}  // namespace bench_support
