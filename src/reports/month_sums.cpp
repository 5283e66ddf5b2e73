/*
 * Adds up journal lines by book, account and month, so that balances can be had from a few cells
 * instead of from every line. Sums come from a full pass over the lines, from a grouped query over
 * a date range, or from a copy of earlier sums with recorded writes applied. The cache at the end
 * gives the first and the last of these to kept_, which its methods forward to. Amounts travel as
 * a high and a low 32-bit half throughout.
 */
#include "reports/month_sums.h"

#include "bookkeeping/line_side.h"
#include "storage/database.h"
#include "storage/database_stamp.h"
#include "storage/kept_caches.h"
#include "storage/tracked_write.h"

#include <map>
#include <tuple>

namespace reports {

namespace {

// Every line once in table order, its entry found by primary key, as the trial balance reads
// them; the grouping is done here, which costs less than SQLite sorting a million lines.
constexpr const char* LINES_SQL =
    "SELECT e.book_id, d.account_id, substr(e.entry_date, 1, 7), typeof(e.entry_date) = 'blob',"
    " d.type, d.amount >> 32, d.amount & 4294967295"
    " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e ON e.id = d.entry_id";

// The halves are summed apart because SQLite's SUM fails once an integer total leaves the 64-bit
// range. The shift keeps the sign: -1 splits into -1 and 4294967295, and -1 * 4294967296 +
// 4294967295 is -1 again. A date stored as a blob sorts above any text, so the upper bound keeps
// it out.
#define PLOVANE_RANGE_SQL(UPPER)                                                             \
    "SELECT d.account_id, d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295), COUNT(*)" \
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"              \
    " WHERE e.book_id = ?1 AND e.entry_date >= ?2 AND e.entry_date " UPPER                   \
    " ?3"                                                                                    \
    " GROUP BY d.account_id, d.type"
constexpr const char* RANGE_INCLUDED_SQL = PLOVANE_RANGE_SQL("<=");
constexpr const char* RANGE_EXCLUDED_SQL = PLOVANE_RANGE_SQL("<");
#undef PLOVANE_RANGE_SQL

struct Key {
    std::int64_t book = 0;
    std::int64_t account = 0;
    std::string month;
    friend bool operator<(const Key& a, const Key& b) {
        return std::tie(a.book, a.account, a.month) < std::tie(b.book, b.account, b.month);
    }
};

// A type that is neither debit nor credit counts in cell.lines alone, so lines can exceed
// debit_lines and credit_lines together.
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

// Missing books, accounts and months are created on first use. No cell is removed, whatever its
// count comes to, so a cell being there does not prove that it has lines; plan_pages tests the
// count.
void apply(MonthSums& sums, const storage::WriteRecord& record) {
    for (const auto& change : record.lines) {
        BookMonths& book = sums.books[change.book];
        if (change.odd_date) {
            book.odd_dates += change.lines;
            continue;
        }
        add_line(book.accounts[change.account][change.month], change.type,
                 SplitSum{change.high, change.low}, change.lines);
    }
}

}  // namespace

// The reference points into this object, or for an unknown book to a shared empty value, so it
// must not outlive the sums.
const BookMonths& MonthSums::book(BookId id) const {
    static const BookMonths none;
    const auto found = books.find(raw(id));
    return found == books.end() ? none : found->second;
}

MonthSums read_month_sums(SQLite::Database& db) {
    std::map<Key, MonthCell> cells;
    std::map<std::int64_t, std::int64_t> odd;
    SQLite::Statement lines(db, LINES_SQL);
    Key key;
    // Stays valid while other cells are added, since std::map does not move its elements.
    MonthCell* last = nullptr;
    while (lines.executeStep()) {
        const std::int64_t book = lines.getColumn(0).getInt64();
        // A date stored as a blob goes into no month; its line is only counted for the book.
        if (lines.getColumn(3).getInt() != 0) {
            ++odd[book];
            last = nullptr;
            continue;
        }
        const std::int64_t account = lines.getColumn(1).getInt64();
        const std::string_view month = storage::bytes_of(lines.getColumn(2));
        // Lines come by entry, and an entry's lines share its book and month.
        if (!last || key.book != book || key.account != account || key.month != month) {
            key.book = book;
            key.account = account;
            key.month.assign(month);
            last = &cells[key];
        }
        // An amount of 5000000000 arrives as high 1 and low 705032704.
        add_line(*last, storage::bytes_of(lines.getColumn(4)),
                 SplitSum{lines.getColumn(5).getInt64(), lines.getColumn(6).getInt64()}, 1);
    }
    MonthSums sums;
    for (auto& [k, cell] : cells)
        sums.books[k.book].accounts[k.account].emplace(k.month, cell);
    // A book with nothing but odd dates gets its entry here.
    for (const auto& [book, count] : odd)
        sums.books[book].odd_dates = count;
    return sums;
}

// "2024-03-15" gives "2024-03"; a text of fewer than seven characters comes back whole.
std::string month_text(const std::string& date) {
    // Characters, not bytes, as SQLite's substr counts them.
    std::size_t end = 0;
    for (int characters = 0; characters < 7 && end < date.size(); ++characters) {
        ++end;
        while (end < date.size() && (static_cast<unsigned char>(date[end]) & 0xC0) == 0x80)
            ++end;
    }
    return date.substr(0, end);
}

// Gives an excluded upper bound in byte order, not a calendar month: "2024-12" becomes "2024-13",
// and "2024-09" becomes "2024-0:", which lies above "2024-09-30" and below "2024-10".
std::string next_month(const std::string& month) {
    std::string next = month;
    // Month texts of real dates end in a digit; any other ending still gets a bound above it.
    while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF)
        next.pop_back();
    // Reached for an empty month too; the byte 0xFF does not occur in UTF-8, so this bound lies
    // above any valid text.
    if (next.empty()) return std::string(1, '\xFF');
    next.back() = static_cast<char>(static_cast<unsigned char>(next.back()) + 1);
    return next;
}

// from is included and below is not: "2024-01" and "2024-04" add January to March.
void add_months(MonthCell& total, const std::map<std::string, MonthCell>& months,
                const std::string& from, const std::string& below) {
    for (auto it = months.lower_bound(from); it != months.end() && it->first < below; ++it)
        total.add(it->second);
}

// The query gives a row for each account and type, and the rows of one account gather in one cell.
// An account without lines in the range is absent from the result.
std::map<std::int64_t, MonthCell> read_range_sums(SQLite::Database& db, BookId book,
                                                  const std::string& from, const std::string& to,
                                                  Upper upper) {
    SQLite::Statement query(db, upper == Upper::included ? RANGE_INCLUDED_SQL : RANGE_EXCLUDED_SQL);
    query.bind(1, raw(book));
    query.bind(2, from);
    query.bind(3, to);
    std::map<std::int64_t, MonthCell> sums;
    while (query.executeStep()) {
        add_line(sums[query.getColumn(0).getInt64()], storage::bytes_of(query.getColumn(1)),
                 SplitSum{query.getColumn(2).getInt64(), query.getColumn(3).getInt64()},
                 query.getColumn(4).getInt64());
    }
    return sums;
}

// Checks the shape only, not the calendar: "2024-13-45" passes. The size test comes first so that
// the positions read below exist.
bool is_plain_date(const std::string& text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

namespace {

std::optional<std::pair<storage::DatabaseStamp, std::shared_ptr<const MonthSums>>> read_whole(
    const QString& db_path, const std::atomic<bool>& stop) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        storage::stop_when(db, stop);
        // Stamp and sums are read in one transaction, so the stamp belongs to the very state that
        // was summed; otherwise a write could fall between the two reads.
        SQLite::Transaction snapshot(db);
        const auto stamp = storage::read_database_stamp(db);
        if (!stamp) return std::nullopt;
        auto sums = std::make_shared<const MonthSums>(read_month_sums(db));
        snapshot.commit();
        return std::pair{*stamp, std::move(sums)};
    } catch (const std::exception&) {
        // A failed read ends like a missing stamp, with no sums and no reason given.
        return std::nullopt;
    }
}

std::shared_ptr<const MonthSums> take_over(
    const QString&, const MonthSums& before,
    const std::vector<std::shared_ptr<const storage::WriteRecord>>& writes) {
    // The earlier sums may still be shared with readers, so the writes go into a copy.
    auto sums = std::make_shared<MonthSums>(before);
    for (const auto& write : writes)
        apply(*sums, *write);
    return sums;
}

}  // namespace

MonthSumsCache& MonthSumsCache::instance() {
    // Built on the first call; C++ lets only one thread initialise a local static.
    static MonthSumsCache cache;
    return cache;
}

// The two functions are the ways to new sums: reading them from the database, or carrying earlier
// ones forward by the writes.
MonthSumsCache::MonthSumsCache() : kept_({&read_whole, &take_over}) {}

std::shared_ptr<const MonthSums> MonthSumsCache::current(SQLite::Database& db) {
    return kept_.current(db);
}

void MonthSumsCache::prepare(const QString& db_path) {
    kept_.request(db_path);
}

bool MonthSumsCache::rebuild(const QString& db_path) {
    return kept_.rebuild(db_path);
}

void MonthSumsCache::forget() {
    kept_.forget();
}

}  // namespace reports
