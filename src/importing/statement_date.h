#pragma once

#include <QString>

#include <optional>

namespace importing {

// A date as statements write it, as "yyyy-MM-dd": 2024/1/5, 2024-01-05, 2024.1.5, 20240105,
// 2024年1月5日, and the Japanese eras R6.1.5, 令和6年1月5日, H31.4.30, 令和元年5月1日 (M, T, S, H,
// R and their names), in full-width or half-width characters, blanks around ignored. None for text
// that is no such date, a day that does not exist, or an era year outside its era.
std::optional<QString> parse_statement_date(const QString& text);

}  // namespace importing
