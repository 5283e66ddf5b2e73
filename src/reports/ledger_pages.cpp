#include "reports/ledger_pages.h"

#include "reports/ledger_lines.h"
#include "storage/database.h"
#include "storage/database_stamp.h"

#include <algorithm>

namespace reports {

namespace {

using bookkeeping::Failure;

// The account's lines a page at a time, walking the book's entries by date within one month's
// texts and after the last line read (a key of date, entry and line; an empty date when there is
// none). Each entry's lines come through the entry_id index; the unary + keeps the planner off the
// account index, which would read all of the account's lines for every entry.
constexpr const char* WALK_SQL =
    "SELECT " PLOVANE_LEDGER_LINE_COLUMNS
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
    " WHERE e.book_id = ?1 AND e.entry_date >= ?2 AND e.entry_date < ?3 AND e.entry_date <= ?4"
    " AND +d.account_id = ?5"
    " AND (e.entry_date > ?6 OR e.id > ?7 OR (e.id = ?7 AND d.id > ?8))"
    " ORDER BY e.entry_date, e.id, d.id LIMIT ?9";

Failure database_error(const std::exception& e) {
    return bookkeeping::error(QStringLiteral("データベースエラー"),
                              ledger_read_failure() + storage::engine_message(e));
}

// Appends up to limit lines, month by month from the cursor's month on, and moves the cursor past
// them. Months whose texts overlap (only odd stored dates have short ones) cannot repeat a line:
// every query starts after the last line read. Failures: ledger_too_long(), ledger_overflow().
Status walk_lines(SQLite::Database& db, LedgerCursor& cursor, Ledger& ledger, int limit) {
    SQLite::Statement lines(db, WALK_SQL);
    CounterNames counters(db, ledger.counter_names, cursor.counters, cursor.compound);
    int read = 0;
    while (cursor.month < cursor.months.size() && read < limit) {
        const std::string& month = cursor.months[cursor.month];
        std::string lower = std::max(month, cursor.start);
        const bool keyed = cursor.after_line && cursor.after_date >= lower;
        if (keyed) lower = cursor.after_date;
        lines.reset();
        lines.bind(1, raw(cursor.book));
        lines.bind(2, lower);
        lines.bind(3, next_month(month));
        lines.bind(4, cursor.end);
        lines.bind(5, cursor.account_id);
        // Without a key every date in the month lies after the empty text.
        lines.bind(6, keyed ? cursor.after_date : std::string());
        lines.bind(7, keyed ? cursor.after_entry : std::int64_t{0});
        lines.bind(8, keyed ? cursor.after_id : std::int64_t{0});
        const int wanted = limit - read;
        lines.bind(9, wanted);
        int here = 0;
        while (lines.executeStep()) {
            if (auto added =
                    append_line(lines, cursor.debit_normal, ledger, cursor.balance, counters);
                !added)
                return added;
            cursor.after_line = true;
            cursor.after_date.assign(storage::bytes_of(lines.getColumn(0)));
            cursor.after_entry = lines.getColumn(5).getInt64();
            cursor.after_id = lines.getColumn(6).getInt64();
            ++here;
        }
        read += here;
        if (here < wanted) ++cursor.month;
    }
    cursor.complete = cursor.month >= cursor.months.size();
    return bookkeeping::Done{};
}

// Whether walking the book's entries by date costs more than reading all of the account's lines
// through its index: the lines of the months walked for the first page, against the account's.
bool read_whole(const BookMonths& book, const std::map<std::string, MonthCell>& months,
                const std::vector<std::string>& walked, const LedgerPaging& paging) {
    std::int64_t account_lines = 0;
    for (const auto& [month, cell] : months)
        account_lines += cell.lines;
    if (paging.whole_account_lines == 0) return false;
    if (account_lines <= paging.whole_account_lines) return true;
    std::int64_t found = 0;
    std::int64_t cost = 0;
    for (const std::string& month : walked) {
        if (found >= paging.first_lines || cost > account_lines) break;
        found += months.at(month).lines;
        for (const auto& [id, other] : book.accounts) {
            const auto cell = other.find(month);
            if (cell != other.end()) cost += cell->second.lines;
        }
    }
    return cost > account_lines;
}

// The cursor of a ledger whose balance carried forward is known, over the months in which the
// account has lines; none when the ledger is better read whole, or cannot be paged.
std::optional<LedgerCursor> plan_pages(const BookReader& reader, const LedgerAccount& account,
                                       const Ledger& ledger, const LedgerPaging& paging) {
    const BookMonths* book = reader.months();
    const std::string start = storage::utf8(ledger.start_date);
    const std::string end = storage::utf8(ledger.end_date);
    if (!book || !is_plain_date(start) || !is_plain_date(end)) return std::nullopt;
    // Later pages are read only while the database is as it was at the first.
    const auto stamp = storage::read_database_stamp(reader.db());
    if (!stamp) return std::nullopt;
    static const std::map<std::string, MonthCell> none;
    const auto found = book->accounts.find(account.id);
    const auto& months = found == book->accounts.end() ? none : found->second;
    LedgerCursor cursor;
    cursor.book = reader.book();
    cursor.account_id = account.id;
    cursor.debit_normal = account.debit_normal;
    cursor.stamp = *stamp;
    cursor.start = start;
    cursor.end = end;
    cursor.balance = ledger.opening_balance;
    const std::string last = next_month(month_text(end));
    for (auto it = months.lower_bound(month_text(start)); it != months.end() && it->first < last;
         ++it) {
        if (it->second.lines > 0) cursor.months.push_back(it->first);
    }
    if (read_whole(*book, months, cursor.months, paging)) return std::nullopt;
    return cursor;
}

}  // namespace

Result<std::optional<LedgerOpening>> open_ledger(const QString& db_path,
                                                 const LedgerRequest& request,
                                                 const LedgerPaging& paging,
                                                 const bookkeeping::Progress& keep_going) {
    LedgerOpening opening;
    Ledger& ledger = opening.ledger;
    const auto checked = check_request(request, ledger);
    if (!checked) return checked.failure();
    // Named apart: a lambda cannot capture a structured binding in every compiler the program
    // is built with.
    const BookId book = checked->first;
    const std::int64_t code = checked->second;
    LinesRead lines;
    return read_book<LedgerOpening>(
        db_path, book, counting(keep_going, lines), ledger_read_failure(),
        [&](const BookReader& reader) -> Result<std::optional<LedgerOpening>> {
            const auto account = begin_ledger(reader, code, ledger);
            if (!account) return account.failure();
            if (auto cursor = plan_pages(reader, *account, ledger, paging)) {
                if (auto read = walk_lines(reader.db(), *cursor, ledger, paging.first_lines); !read)
                    return read.failure();
                if (!cursor->complete) opening.more = std::move(cursor);
                return std::optional(std::move(opening));
            }
            if (auto read = read_all_lines(reader, *account, ledger, lines); !read)
                return read.failure();
            return std::optional(std::move(opening));
        });
}

Result<PageRead> read_ledger_page(const QString& db_path, LedgerCursor& cursor, Ledger& ledger,
                                  int limit) {
    if (cursor.complete) return PageRead::read;
    // Nothing of the cursor or the ledger changes unless the whole page is read.
    LedgerCursor next = cursor;
    const std::size_t lines = ledger.transactions.size();
    const qsizetype texts = ledger.texts.size();
    const std::size_t names = ledger.counter_names.size();
    try {
        SQLite::Database db = storage::open_database(db_path);
        SQLite::Transaction snapshot(db);
        if (storage::read_database_stamp(db) != cursor.stamp) return PageRead::changed;
        if (auto read = walk_lines(db, next, ledger, limit); !read) {
            ledger.transactions.resize(lines);
            ledger.texts.resize(texts);
            ledger.counter_names.resize(names);
            return read.failure();
        }
    } catch (const std::exception& e) {
        ledger.transactions.resize(lines);
        ledger.texts.resize(texts);
        ledger.counter_names.resize(names);
        return database_error(e);
    }
    cursor = std::move(next);
    return PageRead::read;
}

}  // namespace reports
