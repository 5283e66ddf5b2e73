#pragma once

#include "bookkeeping/ids.h"
#include "search/journal_search.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The SQL the search runs, written term by term. Which terms a query gets is the plan's choice
// (search::plan_search, journal_search.cpp); how each term is spelled is decided here.
namespace search::sql {

// A connection for searching: the application database with the folded-text function.
SQLite::Database open_for_search(const QString& db_path);

using Value = std::variant<std::int64_t, std::string>;

// SQL text and its parameters, built side by side so they cannot drift apart.
struct Sql {
    std::string text;
    std::vector<Value> values;

    Sql& operator<<(const char* part) {
        text += part;
        return *this;
    }
    Sql& bind(Value value) {
        text += '?';
        values.push_back(std::move(value));
        return *this;
    }
    void apply(SQLite::Statement& statement) const;
};

// Whether SQLite may answer a term through its index. A term kept off the index is written with
// a unary plus, which SQLite cannot look up, so that it walks the index the query means instead.
enum class Index { may_use, keep_off };

// What a query is asked about the resolved conditions.
struct Terms {
    const SearchConditions& conditions;
    BookId book;
    std::optional<std::int64_t> account_id;
    std::string needle;  // UTF-8 of the folded text; empty for none

    bool has_amount() const { return conditions.amount_from || conditions.amount_to; }
    bool has_dates() const { return conditions.date_from || conditions.date_to; }
};

// The line condition a query starts from: its lines' index gives the candidate entries. Or the
// text index, attached to the connection, whose candidates are checked for the text again.
enum class LineStart { none, amount, account, text_index };

// How the entries are walked.
enum class Walk { from_lines, date_index, whole_table };

// The lines' own conditions on d.
void amount_terms(Sql& sql, const Terms& t, Index index);
void account_terms(Sql& sql, const Terms& t, Index index);

// The book, the dates, and the entries after the cursor and down to the boundary (inclusive).
void date_walk_terms(Sql& sql, const char* lead, const Terms& t, const std::optional<Cursor>& after,
                     const std::optional<Cursor>& down_to, Index index);

// The entries matching every condition besides the one started from, as
// "SELECT {columns} FROM ... WHERE ..." with no order.
Sql matching_entries(const Terms& t, LineStart start, Walk walk, const char* columns,
                     const std::optional<Cursor>& after = std::nullopt,
                     const std::optional<Cursor>& down_to = std::nullopt);

// The same, newest first, at most limit.
Sql newest_entries(const Terms& t, LineStart start, Walk walk, const std::optional<Cursor>& after,
                   const std::optional<Cursor>& down_to, int limit);

// The number of rows inner gives, counting no further than cap.
std::int64_t capped_count(SQLite::Database& db, const Sql& inner, int cap);

}  // namespace search::sql
