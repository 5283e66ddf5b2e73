#include "reports/book_reader.h"

#include "bookkeeping/line_side.h"
#include "storage/database.h"

#include <SQLiteCpp/Statement.h>

#include <functional>

namespace reports {

namespace {

// Columns every sum query gives: the account, the line type, the amounts' split sums, the count.
constexpr const char* SUM_COLUMNS =
    "d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295), COUNT(*)";

const char* upper_test(Upper upper) {
    return upper == Upper::included ? " <= ?3" : " < ?3";
}

// The lines of a stretch of dates, by SQL alone. Bound: ?1 the book, ?2 the start (when there is
// one), ?3 the end, ?4 the account (when one is asked for).
//
// From the first line, all accounts: every line read once in table order, each entry found by
// its primary key. NOT INDEXED and CROSS JOIN pin that plan: the planner's own choice walks the
// account_id index in random order, or drives from the entries and rescans the lines.
//
// From a start: the entries of the stretch found through the date index, each entry's lines
// through the entry index; CROSS JOIN keeps the planner from driving from the lines.
std::string plain_sql(const DateSpan& span, bool by_month) {
    const std::string month = by_month ? "substr(e.entry_date, 1, 7)" : "''";
    std::string sql = "SELECT d.account_id, " + month + " AS month, " + SUM_COLUMNS;
    if (span.from) {
        sql +=
            " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
            " WHERE e.book_id = ?1 AND e.entry_date >= ?2 AND e.entry_date";
    } else {
        sql +=
            " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e"
            " ON e.id = d.entry_id WHERE e.book_id = ?1 AND e.entry_date";
    }
    sql += upper_test(span.upper);
    sql += " GROUP BY d.account_id, month, d.type";
    return sql;
}

// One account's lines from the first line. Two plans give the same sums: through the account's
// lines, each looking up its entry, or through the book's entries before the end, each looking
// up its lines. The second is far cheaper when few entries come before the end (a ledger from the
// book's first day), the first when many do; a probe of the date index with a cap picks one. The
// unary + keeps the second off the account index, which would scan all of the account's lines for
// each entry.
std::string account_sql(Upper upper, bool few_entries) {
    std::string sql = std::string("SELECT d.account_id, '' AS month, ") + SUM_COLUMNS;
    sql += few_entries ? " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
                         " WHERE +d.account_id = ?4"
                       : " FROM journal_details d CROSS JOIN journal_entries e ON e.id = d.entry_id"
                         " WHERE d.account_id = ?4";
    sql += " AND e.book_id = ?1 AND e.entry_date";
    sql += upper_test(upper);
    sql += " GROUP BY d.type";
    return sql;
}

constexpr int FEW_ENTRIES = 2000;

bool few_entries_before(SQLite::Database& db, BookId book, const std::string& end) {
    SQLite::Statement probe(db,
                            "SELECT COUNT(*) FROM (SELECT 1 FROM journal_entries"
                            " WHERE book_id = ? AND entry_date <= ? LIMIT ?)");
    probe.bind(1, raw(book));
    probe.bind(2, end);
    probe.bind(3, FEW_ENTRIES);
    probe.executeStep();
    return probe.getColumn(0).getInt64() < FEW_ENTRIES;
}

void add_line(MonthCell& cell, std::string_view type, const SplitSum& amount, std::int64_t lines) {
    cell.lines += lines;
    const bookkeeping::LineSide side = bookkeeping::side_of(type);
    if (side == bookkeeping::LineSide::debit) {
        cell.debit.add(amount);
        cell.debit_lines += lines;
    }
    if (side == bookkeeping::LineSide::credit) {
        cell.credit.add(amount);
        cell.credit_lines += lines;
    }
}

using Visit = std::function<void(std::int64_t account, const std::string& month, const MonthCell&)>;

void read_plain(SQLite::Database& db, const std::string& sql, BookId book, const DateSpan& span,
                std::optional<std::int64_t> account, const Visit& visit) {
    SQLite::Statement query(db, sql);
    query.bind(1, raw(book));
    if (span.from) query.bind(2, *span.from);
    query.bind(3, span.to);
    if (account) query.bind(4, *account);
    MonthCell cell;
    std::string month;
    while (query.executeStep()) {
        cell = MonthCell{};
        add_line(cell, storage::bytes_of(query.getColumn(2)),
                 SplitSum{query.getColumn(3).getInt64(), query.getColumn(4).getInt64()},
                 query.getColumn(5).getInt64());
        month.assign(storage::bytes_of(query.getColumn(1)));
        visit(query.getColumn(0).getInt64(), month, cell);
    }
}

// Whole months from the sums, the months the span starts and ends in from their lines through the
// date index, each filed under its month text.
void read_kept(SQLite::Database& db, BookId book, const BookMonths& months, const DateSpan& span,
               std::optional<std::int64_t> account, const Visit& visit) {
    if (span.from &&
        (*span.from > span.to || (*span.from == span.to && span.upper == Upper::excluded)))
        return;
    const auto visit_range = [&](const std::string& month, const std::string& from,
                                 const std::string& to, Upper upper) {
        for (const auto& [id, cell] : read_range_sums(db, book, from, to, upper))
            if (!account || id == *account) visit(id, month, cell);
    };
    const std::string last = month_text(span.to);
    const std::string first = span.from ? month_text(*span.from) : std::string();
    if (span.from && first == last) {
        visit_range(first, *span.from, span.to, span.upper);
        return;
    }
    if (span.from) visit_range(first, *span.from, next_month(first), Upper::excluded);
    for (const auto& [id, by_text] : months.accounts) {
        if (account && id != *account) continue;
        auto it = span.from ? by_text.upper_bound(first) : by_text.begin();
        for (; it != by_text.end() && it->first < last; ++it)
            visit(id, it->first, it->second);
    }
    visit_range(last, last, span.to, span.upper);
}

}  // namespace

BookReader::BookReader(SQLite::Database& db, BookId book)
    : db_(db), book_(book), transaction_(db), kept_(MonthSumsCache::instance().current(db)) {}

const BookMonths* BookReader::months() const {
    if (!kept_ || !kept_->book(book_).usable()) return nullptr;
    return &kept_->book(book_);
}

bool BookReader::serves(const DateSpan& span) const {
    return months() && is_plain_date(span.to) && (!span.from || is_plain_date(*span.from));
}

SumsByAccount BookReader::sums(const DateSpan& span, std::optional<std::int64_t> account) const {
    SumsByAccount sums;
    const Visit add = [&sums](std::int64_t id, const std::string&, const MonthCell& cell) {
        sums[id].add(cell);
    };
    if (serves(span)) {
        read_kept(db_, book_, *months(), span, account, add);
    } else if (account && !span.from) {
        read_plain(db_, account_sql(span.upper, few_entries_before(db_, book_, span.to)), book_,
                   span, account, add);
    } else {
        const Visit only = [&](std::int64_t id, const std::string& month, const MonthCell& cell) {
            if (!account || id == *account) add(id, month, cell);
        };
        read_plain(db_, plain_sql(span, false), book_, span, std::nullopt, only);
    }
    return sums;
}

MonthsByAccount BookReader::sums_by_month(const DateSpan& span) const {
    MonthsByAccount sums;
    const Visit add = [&sums](std::int64_t id, const std::string& month, const MonthCell& cell) {
        sums[id][month].add(cell);
    };
    if (serves(span))
        read_kept(db_, book_, *months(), span, std::nullopt, add);
    else
        read_plain(db_, plain_sql(span, true), book_, span, std::nullopt, add);
    return sums;
}

}  // namespace reports
