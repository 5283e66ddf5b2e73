/*
 * Reads a book's accounts and the debit and credit sums of their lines for one or more periods.
 * read_periods first prepares a PeriodSums for each period from its dates alone, then fills them
 * all within one reader. For each, read_accounts must run first: it fixes the account order and
 * the map from account id to index, which read_before and read_period need to place their sums.
 * The ids themselves are not kept in the result, which refers to accounts by index.
 */
#include "statements/period_sums.h"

#include "reports/book_reader.h"
#include "storage/database.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace statements {

namespace {

using reports::Upper;

// The month number of "yyyy-MM"; 0 for anything else.
std::int64_t month_of(std::string_view text) {
    // Checking the length and the dash first keeps the fixed positions read below within the text.
    if (text.size() != 7 || text[4] != '-') return 0;
    std::int64_t year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        year = year * 10 + (text[i] - '0');
    }
    if (text[5] < '0' || text[5] > '9' || text[6] < '0' || text[6] > '9') return 0;
    // Uses the same scale as month_number, so the two can be subtracted: "2024-04" gives 2024 * 12
    // + 4 - 1 = 24291.
    return year * 12 + std::int64_t{text[5] - '0'} * 10 + (text[6] - '0') - 1;
}

void read_accounts(SQLite::Database& db, BookId book, PeriodSums& sums,
                   QHash<std::int64_t, int>& position) {
    SQLite::Statement query(db,
                            "SELECT id, code, name, category, subcategory FROM accounts WHERE "
                            "book_id = ? ORDER BY code");
    query.bind(1, raw(book));
    while (query.executeStep()) {
        // The size before the push is the index the new account is about to take.
        position.insert(query.getColumn(0).getInt64(), static_cast<int>(sums.accounts.size()));
        sums.accounts.push_back({query.getColumn(1).getInt64(),
                                 storage::text_or_empty(query.getColumn(2)),
                                 storage::text_or_empty(query.getColumn(3)),
                                 storage::text_or_empty(query.getColumn(4))});
    }
    // Both lists get one entry per account even when read_before is not run, so an account index
    // is valid in them either way.
    sums.earlier_years.assign(sums.accounts.size(), SideSums{});
    sums.year_to_start.assign(sums.accounts.size(), SideSums{});
}

SideSums sides_of(const reports::MonthCell& cell) {
    return SideSums{cell.debit, cell.credit};
}

void add_each(std::vector<SideSums>& into, const reports::SumsByAccount& read,
              const QHash<std::int64_t, int>& position) {
    for (const auto& [account, cell] : read) {
        // An id that read_accounts did not list has no slot in the target list, so its sums are
        // passed over.
        const auto found = position.constFind(account);
        if (found != position.constEnd())
            into[static_cast<std::size_t>(*found)].add(sides_of(cell));
    }
}

void read_before(const reports::BookReader& reader, PeriodSums& sums,
                 const QHash<std::int64_t, int>& position) {
    const std::string year_start = storage::utf8(sums.year_start);
    const std::string start = storage::utf8(sums.period.start);
    // Both reads leave out their upper date, so no day counts twice. For a period from 2024-07-01
    // in a year from 2024-04-01, this one ends with 2024-03-31 and the next covers 2024-04-01 to
    // 2024-06-30.
    add_each(sums.earlier_years, reader.sums({std::nullopt, year_start, Upper::excluded}),
             position);
    // Zero-padded year-month-day text compares in date order. When the period opens its fiscal
    // year there are no days between, and year_to_start keeps its initial sums.
    if (year_start < start) {
        add_each(sums.year_to_start, reader.sums({year_start, start, Upper::excluded}), position);
    }
}

void read_period(const reports::BookReader& reader, ByMonth by_month, PeriodSums& sums,
                 const QHash<std::int64_t, int>& position) {
    // The ordered key gives the cells their order by account, then month, and sums that end up in
    // the same month are added together instead of making a second cell.
    std::map<std::pair<int, int>, SideSums> cells;
    const auto add = [&](std::int64_t account, std::int64_t month, const reports::MonthCell& cell) {
        const auto found = position.constFind(account);
        // Tests the number of lines, not the amounts, so a month whose amounts cancel out still
        // keeps its cell.
        if (found == position.constEnd() || cell.debit_lines + cell.credit_lines == 0) return;
        cells[{*found, static_cast<int>(month)}].add(sides_of(cell));
    };
    const reports::DateSpan span{storage::utf8(sums.period.start), storage::utf8(sums.period.end),
                                 Upper::included};
    if (by_month == ByMonth::yes) {
        // In a period from 2024-04 to 2025-03, "2024-06" lands in month 2 (24293 - 24291). A text
        // month_of cannot read gives 0 - 24291, which is clamped to month 0.
        for (const auto& [account, months] : reader.sums_by_month(span)) {
            for (const auto& [month, cell] : months) {
                // A date text that sorts into the period but is no date (a book file may bring
                // one) still counts, in the nearest month, so the months add up to the period.
                add(account,
                    std::clamp<std::int64_t>(month_of(month) - sums.first_month, 0,
                                             sums.month_count - 1),
                    cell);
            }
        }
    } else {
        for (const auto& [account, cell] : reader.sums(span))
            add(account, 0, cell);
    }
    sums.cells.reserve(cells.size());
    for (const auto& [key, side] : cells)
        sums.cells.push_back({key.first, key.second, side});
}

PeriodSums empty_sums(const Period& period, int year_first_month) {
    PeriodSums sums;
    sums.period = period;
    sums.year_start = fiscal_year_start(period.start, year_first_month);
    sums.first_month = month_number(period.start);
    // Both end months count: 2024-04 to 2025-03 gives 24302 - 24291 + 1 = 12.
    sums.month_count = month_number(period.end) - sums.first_month + 1;
    return sums;
}

}  // namespace

bookkeeping::Result<std::optional<std::vector<PeriodSums>>> read_periods(
    const QString& db_path, OptionalBookId book_id, const std::vector<Period>& periods,
    WithBefore with_before, int year_first_month, const bookkeeping::Progress& keep_going,
    ByMonth by_month) {
    std::vector<PeriodSums> all;
    all.reserve(periods.size());
    for (const Period& period : periods)
        all.push_back(empty_sums(period, year_first_month));
    // Without a book the database is not read, but each result still carries its period, year
    // start and month count.
    if (!book_id) return std::optional(std::move(all));
    // One snapshot for the accounts and all the sums, even if another copy writes.
    return reports::read_book<std::vector<PeriodSums>>(
        db_path, *book_id, keep_going, QStringLiteral("決算書の作成に失敗しました: "),
        [&](const reports::BookReader& reader) {
            for (PeriodSums& sums : all) {
                // The map is built anew for each period because its indexes point into that
                // period's own accounts list.
                QHash<std::int64_t, int> position;
                read_accounts(reader.db(), reader.book(), sums, position);
                if (with_before == WithBefore::yes) read_before(reader, sums, position);
                read_period(reader, by_month, sums, position);
            }
            // Moves the results out through the reference capture, so the callback is good for one
            // run: a second would find no periods to fill.
            return std::optional(std::move(all));
        });
}

bookkeeping::Result<PeriodSums> read_period_sums(const QString& db_path, OptionalBookId book_id,
                                                 const Period& period, WithBefore with_before,
                                                 int year_first_month) {
    // With an empty keep_going nothing asks the read to stop, so a success holds a list, and its
    // one entry is the period passed in. by_month stays at its default, month by month.
    auto read = read_periods(db_path, book_id, {period}, with_before, year_first_month, {});
    if (!read) return read.failure();
    return std::move((*read)->front());
}

}  // namespace statements
