/*
 * Builds the text and parameters of the search's queries over entries (e) and their lines (d).
 * matching_entries writes the columns, then FROM, then WHERE, and newest_entries adds an order and
 * a limit. Each value is bound where its placeholder is written, so pieces must be appended in the
 * order they stand in the SQL. An amount or account start is tested in from_clause and left out by
 * entry_terms, so both need the same start and walk. Queries with a text also need the function
 * that open_for_search registers.
 */
#include "search/search_sql.h"

#include "bookkeeping/text_fold.h"
#include "search/text_index.h"
#include "storage/database.h"

#include <sqlite3.h>

#include <string_view>

namespace search::sql {

namespace {

constexpr const char* CONTAINS_FUNCTION = "plovane_folded_contains";

void folded_contains_sql(sqlite3_context* context, int, sqlite3_value** argv) {
    // A NULL on either side counts as no match, so an entry without a description is never found
    // by a text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The text is fetched before its byte count, because fetching may convert the value and the
    // count must describe the converted UTF-8.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::size_t text_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::size_t needle_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(
        context, bookkeeping::folded_contains(std::string_view(text ? text : "", text_size),
                                              std::string_view(needle ? needle : "", needle_size))
                     ? 1
                     : 0);
}

const char* kept(Index index, const char* off_index, const char* on_index) {
    return index == Index::keep_off ? off_index : on_index;
}

// Every entry condition on e besides the one started from. Off the date index (the entries
// started from are looked up by id) the text goes first, so that the dates are compared for its
// few matches alone.
void entry_terms(Sql& sql, const Terms& t, LineStart start, Walk walk,
                 const std::optional<Cursor>& after, const std::optional<Cursor>& down_to) {
    const bool by_date_index = walk == Walk::date_index;
    if (by_date_index) date_walk_terms(sql, " WHERE ", t, after, down_to, Index::may_use);
    sql << (by_date_index ? " AND " : " WHERE ");
    if (!t.needle.empty()) {
        sql << CONTAINS_FUNCTION << "(e.description, ";
        sql.bind(t.needle);
        sql << ") AND ";
    }
    // Closes the AND left open above, whether or not a text was written: " WHERE e.book_id = ? AND
    // 1" on the date index without a text.
    sql << "1";
    if (!by_date_index) date_walk_terms(sql, " AND ", t, after, down_to, Index::keep_off);
    // A start of amount or account must come with Walk::from_lines; under another walk its
    // condition would be tested nowhere. The two EXISTS terms are separate, so one line may meet
    // the amount and another the account.
    const bool amount = t.has_amount() && start != LineStart::amount;
    const bool account = t.account_id && start != LineStart::account;
    if (amount) {
        sql << " AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id";
        amount_terms(sql, t, Index::keep_off);
        sql << ")";
    }
    if (account) {
        sql << " AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id";
        account_terms(sql, t, Index::keep_off);
        sql << ")";
    }
    const bool from_lines = start == LineStart::amount || start == LineStart::account;
    // An entry without lines is never listed. The other cases already require a line, so only this
    // one has to ask.
    if (!from_lines && !amount && !account)
        sql << " AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id)";
}

// The distinct entries of the lines started from, or the text index's candidates, each looked up
// by id; the date index; or the table in stored order.
void from_clause(Sql& sql, const Terms& t, LineStart start, Walk walk) {
    if (walk == Walk::from_lines && start == LineStart::text_index) {
        sql << " FROM (SELECT rowid AS id FROM " << TEXT_INDEX_SCHEMA
            << ".descriptions WHERE descriptions MATCH ";
        sql.bind(match_phrase(t.needle));
        // SQLite does not reorder a CROSS JOIN, so the candidates stay the outer loop and each
        // entry is looked up by id.
        sql << ") m CROSS JOIN journal_entries e ON e.id = m.id";
    } else if (walk == Walk::from_lines) {
        // DISTINCT keeps an entry with two matching lines from being listed and counted twice. The
        // bare 1 lets every term that follows begin with AND.
        sql << " FROM (SELECT DISTINCT d.entry_id AS id FROM journal_details d WHERE 1";
        if (start == LineStart::amount) {
            amount_terms(sql, t, Index::may_use);
        } else {
            account_terms(sql, t, Index::may_use);
        }
        sql << ") m CROSS JOIN journal_entries e ON e.id = m.id";
    } else if (walk == Walk::date_index) {
        sql << " FROM journal_entries e";
    } else {
        sql << " FROM journal_entries e NOT INDEXED";
    }
}

}  // namespace

SQLite::Database open_for_search(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    // Registered on this connection alone; a query with a text fails to prepare on a connection
    // opened otherwise.
    db.createFunction(CONTAINS_FUNCTION, 2, true, nullptr, &folded_contains_sql);
    return db;
}

void Sql::apply(SQLite::Statement& statement) const {
    for (std::size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to the first placeholder.
        const int index = static_cast<int>(i + 1);
        if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
            statement.bind(index, *number);
        } else {
            statement.bind(index, std::get<std::string>(values[i]));
        }
    }
}

// Both bounds test the same line: for 500 to 1000, an entry with lines of 300 and 2000 does not
// match.
void amount_terms(Sql& sql, const Terms& t, Index index) {
    if (t.conditions.amount_from) {
        sql << kept(index, " AND +d.amount >= ", " AND d.amount >= ");
        sql.bind(*t.conditions.amount_from);
    }
    if (t.conditions.amount_to) {
        sql << kept(index, " AND +d.amount <= ", " AND d.amount <= ");
        sql.bind(*t.conditions.amount_to);
    }
}

// Requires a resolved account_id, which is dereferenced unchecked. Without a wanted side no type
// term is written, so a line of any type counts.
void account_terms(Sql& sql, const Terms& t, Index index) {
    sql << kept(index, " AND +d.account_id = ", " AND d.account_id = ");
    sql.bind(*t.account_id);
    if (const auto side = wanted_side(t.conditions.side)) {
        sql << " AND d.type = ";
        sql.bind(bookkeeping::stored_type_text(*side));
    }
}

// Each end of the date range is written as one plain term, the tighter of the dates and the
// cursor or boundary, so that SQLite walks no more of the date index than asked; the row values
// then settle ties within a day.
void date_walk_terms(Sql& sql, const char* lead, const Terms& t, const std::optional<Cursor>& after,
                     const std::optional<Cursor>& down_to, Index index) {
    const char* p = kept(index, "+", "");
    sql << lead << p << "e.book_id = ";
    sql.bind(raw(t.book));
    std::optional<QString> low = t.conditions.date_from;
    // Dates are compared as text here and in SQL, so their text order must be their date order.
    if (down_to && (!low || down_to->entry_date > *low)) low = down_to->entry_date;
    std::optional<QString> high = t.conditions.date_to;
    if (after && (!high || after->entry_date < *high)) high = after->entry_date;
    if (low) {
        sql << " AND " << p << "e.entry_date >= ";
        sql.bind(storage::utf8(*low));
    }
    if (high) {
        sql << " AND " << p << "e.entry_date <= ";
        sql.bind(storage::utf8(*high));
    }
    // With a cursor of 2024-05-10 and id 7, the plain term above admits that whole day; this one
    // keeps ids below 7 on it and all earlier days.
    if (after) {
        sql << " AND (+e.entry_date, +e.id) < (";
        sql.bind(storage::utf8(after->entry_date));
        sql << ", ";
        sql.bind(after->id);
        sql << ")";
    }
    if (down_to) {
        sql << " AND (+e.entry_date, +e.id) >= (";
        sql.bind(storage::utf8(down_to->entry_date));
        sql << ", ";
        sql.bind(down_to->id);
        sql << ")";
    }
}

// The text ends inside the WHERE clause, so a caller can append ORDER BY or LIMIT. The columns go
// in as SQL text, not as a parameter.
Sql matching_entries(const Terms& t, LineStart start, Walk walk, const char* columns,
                     const std::optional<Cursor>& after, const std::optional<Cursor>& down_to) {
    Sql sql;
    sql << "SELECT " << columns;
    from_clause(sql, t, start, walk);
    entry_terms(sql, t, start, walk, after, down_to);
    return sql;
}

Sql newest_entries(const Terms& t, LineStart start, Walk walk, const std::optional<Cursor>& after,
                   const std::optional<Cursor>& down_to, int limit) {
    Sql sql = matching_entries(t, start, walk, "e.id, e.entry_date, e.description", after, down_to);
    // The same order as the cursor's comparison, so passing the last row as the next cursor
    // neither repeats nor skips an entry.
    sql << " ORDER BY e.entry_date DESC, e.id DESC LIMIT ";
    sql.bind(std::int64_t{limit});
    return sql;
}

std::int64_t capped_count(SQLite::Database& db, const Sql& inner, int cap) {
    Sql sql;
    // The LIMIT is appended to inner, which therefore must not have one of its own.
    sql << "SELECT COUNT(*) FROM (" << inner.text.c_str() << " LIMIT ";
    // Copied before the cap is bound, since inner's placeholders come first in the text.
    sql.values = inner.values;
    sql.bind(std::int64_t{cap});
    sql << ")";
    SQLite::Statement count(db, sql.text);
    sql.apply(count);
    count.executeStep();
    return count.getColumn(0).getInt64();
}

}  // namespace search::sql
