#include "statements/period_sums.h"

#include "bookkeeping/line_side.h"
#include "reports/month_sums.h"
#include "storage/database.h"
#include "storage/stop_on_request.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace statements {

namespace {

// The entries of the period (and before it) found through the date index, each entry's lines
// through the entry index; CROSS JOIN keeps the planner from driving from the lines. A NULL month
// stands for the lines before the start; the others are "yyyy-MM", cheaper to cut than to
// compute with, or all '' (the first month) when the months are not wanted.
#define PLOVANE_SUMS_SQL(MONTH)                                                 \
    "SELECT d.account_id, CASE WHEN e.entry_date < ?2 THEN NULL ELSE " MONTH    \
    " END AS month,"                                                            \
    " d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295)"                  \
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id" \
    " WHERE e.book_id = ?1 AND e.entry_date >= ?4 AND e.entry_date <= ?3"       \
    " AND d.type IN ('debit', 'credit')"                                        \
    " GROUP BY d.account_id, month, d.type"
constexpr const char* MONTHLY_SUMS_SQL = PLOVANE_SUMS_SQL("substr(e.entry_date, 1, 7)");
constexpr const char* PERIOD_SUMS_SQL = PLOVANE_SUMS_SQL("''");
#undef PLOVANE_SUMS_SQL

// The month number of "yyyy-MM"; 0 for anything else.
std::int64_t month_of(std::string_view text) {
    if (text.size() != 7 || text[4] != '-') return 0;
    std::int64_t year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        year = year * 10 + (text[i] - '0');
    }
    if (text[5] < '0' || text[5] > '9' || text[6] < '0' || text[6] > '9') return 0;
    return year * 12 + std::int64_t{text[5] - '0'} * 10 + (text[6] - '0') - 1;
}

void read_accounts(SQLite::Database& db, BookId book, PeriodSums& sums,
                   QHash<std::int64_t, int>& position) {
    SQLite::Statement query(db,
                            "SELECT id, code, name, category, subcategory FROM accounts WHERE "
                            "book_id = ? ORDER BY code");
    query.bind(1, raw(book));
    while (query.executeStep()) {
        position.insert(query.getColumn(0).getInt64(), static_cast<int>(sums.accounts.size()));
        sums.accounts.push_back({query.getColumn(1).getInt64(),
                                 storage::text_or_empty(query.getColumn(2)),
                                 storage::text_or_empty(query.getColumn(3)),
                                 storage::text_or_empty(query.getColumn(4))});
    }
    sums.before.assign(sums.accounts.size(), SideSums{});
}

void read_sums(SQLite::Database& db, BookId book, WithBefore with_before, ByMonth by_month,
               PeriodSums& sums, const QHash<std::int64_t, int>& position) {
    SQLite::Statement query(db, by_month == ByMonth::yes ? MONTHLY_SUMS_SQL : PERIOD_SUMS_SQL);
    query.bind(1, raw(book));
    query.bind(2, storage::utf8(sums.period.start));
    query.bind(3, storage::utf8(sums.period.end));
    query.bind(4, storage::utf8(with_before == WithBefore::yes ? QString() : sums.period.start));
    std::map<std::pair<int, int>, SideSums> cells;
    while (query.executeStep()) {
        const auto found = position.constFind(query.getColumn(0).getInt64());
        if (found == position.constEnd()) continue;
        const SQLite::Column month_column = query.getColumn(1);
        const bookkeeping::LineSide type =
            bookkeeping::side_of(storage::bytes_of(query.getColumn(2)));
        const reports::SplitSum sum{query.getColumn(3).getInt64(), query.getColumn(4).getInt64()};
        SideSums side;
        (type == bookkeeping::LineSide::debit ? side.debit : side.credit) = sum;
        if (month_column.isNull()) {
            sums.before[static_cast<std::size_t>(*found)].add(side);
            continue;
        }
        // A date text that sorts into the period but is no date (a book file may bring one)
        // still counts, in the nearest month, so the months add up to the period.
        const auto index = std::clamp<std::int64_t>(
            month_of(storage::bytes_of(month_column)) - sums.first_month, 0, sums.month_count - 1);
        cells[{*found, static_cast<int>(index)}].add(side);
    }
    sums.cells.reserve(cells.size());
    for (const auto& [key, side] : cells)
        sums.cells.push_back({key.first, key.second, side});
}

// The same sums from the month sums kept for the database: whole months from them, the months
// the period starts and ends in from those months' lines.
void read_kept_sums(SQLite::Database& db, BookId book, WithBefore with_before, ByMonth by_month,
                    PeriodSums& sums, const QHash<std::int64_t, int>& position,
                    const reports::BookMonths& months) {
    using reports::MonthCell;
    const std::string start = storage::utf8(sums.period.start);
    const std::string end = storage::utf8(sums.period.end);
    const std::string first = reports::month_text(start);
    const std::string last = reports::month_text(end);
    std::map<std::pair<int, int>, SideSums> cells;
    const auto add = [&](std::int64_t account, const std::string& month, const MonthCell& cell) {
        const auto found = position.constFind(account);
        if (found == position.constEnd() || cell.debit_lines + cell.credit_lines == 0) return;
        const auto index = by_month == ByMonth::no
                               ? 0
                               : std::clamp<std::int64_t>(month_of(month) - sums.first_month, 0,
                                                          sums.month_count - 1);
        cells[{*found, static_cast<int>(index)}].add(SideSums{cell.debit, cell.credit});
    };
    const auto add_before = [&](std::int64_t account, const MonthCell& cell) {
        const auto found = position.constFind(account);
        if (found != position.constEnd())
            sums.before[static_cast<std::size_t>(*found)].add(SideSums{cell.debit, cell.credit});
    };
    for (const auto& [account, by_text] : months.accounts) {
        if (with_before == WithBefore::yes) {
            MonthCell before;
            reports::add_months(before, by_text, std::string(), first);
            add_before(account, before);
        }
        for (auto it = by_text.upper_bound(first); it != by_text.end() && it->first < last; ++it)
            add(account, it->first, it->second);
    }
    using reports::Upper;
    if (first == last) {
        for (const auto& [account, cell] :
             reports::read_range_sums(db, book, start, end, Upper::included))
            add(account, first, cell);
    } else {
        for (const auto& [account, cell] :
             reports::read_range_sums(db, book, start, reports::next_month(first), Upper::excluded))
            add(account, first, cell);
        for (const auto& [account, cell] :
             reports::read_range_sums(db, book, last, end, Upper::included))
            add(account, last, cell);
    }
    if (with_before == WithBefore::yes) {
        for (const auto& [account, cell] :
             reports::read_range_sums(db, book, first, start, Upper::excluded))
            add_before(account, cell);
    }
    sums.cells.reserve(cells.size());
    for (const auto& [key, side] : cells)
        sums.cells.push_back({key.first, key.second, side});
}

PeriodSums empty_sums(const Period& period) {
    PeriodSums sums;
    sums.period = period;
    sums.first_month = month_number(period.start);
    sums.month_count = month_number(period.end) - sums.first_month + 1;
    return sums;
}

}  // namespace

bookkeeping::Result<std::optional<std::vector<PeriodSums>>> read_periods(
    const QString& db_path, OptionalBookId book_id, const std::vector<Period>& periods,
    WithBefore with_before, const bookkeeping::Progress& keep_going, ByMonth by_month) {
    std::vector<PeriodSums> all;
    all.reserve(periods.size());
    for (const Period& period : periods)
        all.push_back(empty_sums(period));
    if (!book_id) return std::optional(std::move(all));
    try {
        SQLite::Database db = storage::open_database(db_path);
        const storage::StopOnRequest stopper(db.getHandle(), keep_going);
        try {
            // One snapshot for the accounts and all the sums, even if another copy writes.
            SQLite::Transaction snapshot(db);
            const auto kept = reports::MonthSumsCache::instance().current(db);
            for (PeriodSums& sums : all) {
                QHash<std::int64_t, int> position;
                read_accounts(db, *book_id, sums, position);
                if (kept && kept->book(*book_id).usable() &&
                    reports::is_plain_date(storage::utf8(sums.period.start)) &&
                    reports::is_plain_date(storage::utf8(sums.period.end))) {
                    read_kept_sums(db, *book_id, with_before, by_month, sums, position,
                                   kept->book(*book_id));
                } else {
                    read_sums(db, *book_id, with_before, by_month, sums, position);
                }
            }
        } catch (const std::exception&) {
            if (stopper.stopped()) return std::optional<std::vector<PeriodSums>>();
            throw;
        }
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("決算書の作成に失敗しました: ") + storage::engine_message(e));
    }
    return std::optional(std::move(all));
}

bookkeeping::Result<PeriodSums> read_period_sums(const QString& db_path, OptionalBookId book_id,
                                                 const Period& period, WithBefore with_before) {
    auto read = read_periods(db_path, book_id, {period}, with_before, {});
    if (!read) return read.failure();
    return std::move((*read)->front());
}

}  // namespace statements
