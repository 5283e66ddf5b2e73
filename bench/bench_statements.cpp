// The statements on the large generated book, each beside the best single SQL returning the same
// sums (its floor). The period is the book's last year, so the statements that need the lines
// before it read the whole book and the others a tenth of it.
#include "bench_support.h"
#include "generator.h"

#include "reports/month_sums.h"
#include "statements/period_sums.h"
#include "statements/statements.h"
#include "storage/database.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

const statements::Period LAST_YEAR{QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31")};

QString database(const benchmark::State& state) {
    return bench_support::generated_database(bench_support::cache_dir(), state.range(0));
}

BookId first_book(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement query(db, "SELECT id FROM books ORDER BY id LIMIT 1");
    if (!query.executeStep()) throw std::runtime_error("no book");
    return BookId{query.getColumn(0).getInt64()};
}

std::vector<statements::PeriodSums> read(const QString& path, BookId book,
                                         const std::vector<statements::Period>& periods,
                                         statements::WithBefore with_before,
                                         statements::ByMonth by_month, int first_month = 1) {
    auto sums =
        statements::read_periods(path, book, periods, with_before, first_month, {}, by_month);
    if (!sums || !*sums) throw std::runtime_error("read failed");
    return std::move(**sums);
}

template <class Make>
void statement(benchmark::State& state, statements::WithBefore with_before, bool compared,
               statements::ByMonth by_month, Make make) {
    const QString path = database(state);
    const BookId book = first_book(path);
    std::vector<statements::Period> periods{LAST_YEAR};
    if (compared) periods.push_back(statements::year_before(LAST_YEAR));
    // The book read itself, as when the month sums are stale.
    reports::MonthSumsCache::instance().forget();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto sums = read(path, book, periods, with_before, by_month);
        rows = make(sums);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The sums one query gives, read and thrown away.
void floor(benchmark::State& state, const char* sql, int periods = 1) {
    const QString path = database(state);
    const BookId book = first_book(path);
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        std::int64_t touched = 0;
        for (int p = 0; p < periods; ++p) {
            const auto& period = p == 0 ? LAST_YEAR : statements::year_before(LAST_YEAR);
            SQLite::Statement query(db, sql);
            query.bind(1, raw(book));
            query.bind(2, storage::utf8(period.start));
            query.bind(3, storage::utf8(period.end));
            while (query.executeStep())
                touched += query.getColumn(0).getInt64() + query.getColumn(3).getInt64();
        }
        benchmark::DoNotOptimize(touched);
    }
}

// Per account, before the start or in the period, per side: what 合計残高試算表 and 貸借対照表
// need. A pass over the lines in table order with each entry found by its key, as the trial
// balance found best for the whole book.
constexpr const char* SPLIT_FLOOR_SQL =
    "SELECT d.account_id, e.entry_date < ?2, d.type, SUM(d.amount >> 32),"
    " SUM(d.amount & 4294967295)"
    " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e ON e.id = d.entry_id"
    " WHERE e.book_id = ?1 AND e.entry_date <= ?3 AND d.type IN ('debit', 'credit')"
    " GROUP BY 1, 2, 3";

// Per account and side over the period alone, through the date index: what 損益計算書 needs.
constexpr const char* PERIOD_FLOOR_SQL =
    "SELECT d.account_id, 0, d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295)"
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
    " WHERE e.book_id = ?1 AND e.entry_date BETWEEN ?2 AND ?3 AND d.type IN ('debit', 'credit')"
    " GROUP BY 1, 3";

// Per account, month and side over the period: what 月次推移表 needs.
constexpr const char* MONTHLY_FLOOR_SQL =
    "SELECT d.account_id, substr(e.entry_date, 1, 7), d.type, SUM(d.amount >> 32),"
    " SUM(d.amount & 4294967295)"
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
    " WHERE e.book_id = ?1 AND e.entry_date BETWEEN ?2 AND ?3 AND d.type IN ('debit', 'credit')"
    " GROUP BY 1, 2, 3";

using statements::ByMonth;
using statements::WithBefore;

void BM_StatementTrialBalance(benchmark::State& state) {
    statement(state, WithBefore::yes, false, ByMonth::no, [](const auto& sums) {
        return statements::trial_balance_sheet(sums[0]).rows.size();
    });
}
void BM_StatementTrialBalance_Floor(benchmark::State& state) {
    floor(state, SPLIT_FLOOR_SQL);
}

void BM_StatementBalanceSheet(benchmark::State& state) {
    statement(state, WithBefore::yes, false, ByMonth::no,
              [](const auto& sums) { return statements::balance_sheet(sums[0]).rows.size(); });
}
void BM_StatementBalanceSheet_Floor(benchmark::State& state) {
    floor(state, SPLIT_FLOOR_SQL);
}

// The year before beside it: two snapshots' worth of sums in one read transaction.
void BM_StatementBalanceSheetCompared(benchmark::State& state) {
    statement(state, WithBefore::yes, true, ByMonth::no, [](const auto& sums) {
        return statements::balance_sheet(sums[0], &sums[1]).rows.size();
    });
}
void BM_StatementBalanceSheetCompared_Floor(benchmark::State& state) {
    floor(state, SPLIT_FLOOR_SQL, 2);
}

void BM_StatementIncome(benchmark::State& state) {
    statement(state, WithBefore::no, false, ByMonth::no,
              [](const auto& sums) { return statements::income_statement(sums[0]).rows.size(); });
}
void BM_StatementIncome_Floor(benchmark::State& state) {
    floor(state, PERIOD_FLOOR_SQL);
}

void BM_StatementIncomeCompared(benchmark::State& state) {
    statement(state, WithBefore::no, true, ByMonth::no, [](const auto& sums) {
        return statements::income_statement(sums[0], &sums[1]).rows.size();
    });
}
void BM_StatementIncomeCompared_Floor(benchmark::State& state) {
    floor(state, PERIOD_FLOOR_SQL, 2);
}

void BM_StatementMonthly(benchmark::State& state) {
    statement(state, WithBefore::no, false, ByMonth::yes, [](const auto& sums) {
        return statements::monthly_trend(sums[0]).table.rows.size();
    });
}
void BM_StatementMonthly_Floor(benchmark::State& state) {
    floor(state, MONTHLY_FLOOR_SQL);
}

// What 表示 does: one read for all four tabs, every statement made from it.
void BM_StatementWindowShow(benchmark::State& state) {
    statement(state, WithBefore::yes, false, ByMonth::yes, [](const auto& sums) {
        return statements::trial_balance_sheet(sums[0]).rows.size() +
               statements::income_statement(sums[0]).rows.size() +
               statements::balance_sheet(sums[0]).rows.size() +
               statements::monthly_trend(sums[0]).table.rows.size();
    });
}
void BM_StatementWindowShow_Floor(benchmark::State& state) {
    floor(state, SPLIT_FLOOR_SQL);
}

// 表示 with the month sums kept, over a year that starts and ends inside a month, so both
// partial months are read from their lines; its floor is those two months' lines alone. The
// fiscal year begins in April, the month the period starts in. (The other rows' calendar year
// begins on their periods' first day.)
const statements::Period SPLIT_YEAR{QStringLiteral("2023-04-16"), QStringLiteral("2024-04-15")};

void BM_StatementWindowShowKept(benchmark::State& state) {
    const QString path = database(state);
    const BookId book = first_book(path);
    if (!reports::MonthSumsCache::instance().rebuild(path)) throw std::runtime_error("no sums");
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto sums = read(path, book, {SPLIT_YEAR, statements::year_before(SPLIT_YEAR)},
                               WithBefore::yes, ByMonth::yes, 4);
        rows = statements::trial_balance_sheet(sums[0]).rows.size() +
               statements::income_statement(sums[0], &sums[1]).rows.size() +
               statements::balance_sheet(sums[0], &sums[1]).rows.size() +
               statements::monthly_trend(sums[0]).table.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    reports::MonthSumsCache::instance().forget();
    state.counters["rows"] = static_cast<double>(rows);
}
void BM_StatementWindowShowKept_Floor(benchmark::State& state) {
    const QString path = database(state);
    const BookId book = first_book(path);
    const statements::Period before = statements::year_before(SPLIT_YEAR);
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        std::size_t cells = 0;
        for (const auto& [from, to] :
             {std::pair{before.start, before.end}, std::pair{SPLIT_YEAR.start, SPLIT_YEAR.end}}) {
            const std::string start = storage::utf8(from);
            const std::string end = storage::utf8(to);
            // The start month from the start date on, the end month up to the end date, and the
            // start month before the start date.
            cells += reports::read_range_sums(db, book, start,
                                              reports::next_month(reports::month_text(start)),
                                              reports::Upper::excluded)
                         .size();
            cells += reports::read_range_sums(db, book, reports::month_text(end), end,
                                              reports::Upper::included)
                         .size();
            cells += reports::read_range_sums(db, book, reports::month_text(start), start,
                                              reports::Upper::excluded)
                         .size();
        }
        benchmark::DoNotOptimize(cells);
    }
}

#define STATEMENT_BENCHMARK(name) \
    BENCHMARK(name)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)

STATEMENT_BENCHMARK(BM_StatementTrialBalance);
STATEMENT_BENCHMARK(BM_StatementTrialBalance_Floor);
STATEMENT_BENCHMARK(BM_StatementBalanceSheet);
STATEMENT_BENCHMARK(BM_StatementBalanceSheet_Floor);
STATEMENT_BENCHMARK(BM_StatementBalanceSheetCompared);
STATEMENT_BENCHMARK(BM_StatementBalanceSheetCompared_Floor);
STATEMENT_BENCHMARK(BM_StatementIncome);
STATEMENT_BENCHMARK(BM_StatementIncome_Floor);
STATEMENT_BENCHMARK(BM_StatementIncomeCompared);
STATEMENT_BENCHMARK(BM_StatementIncomeCompared_Floor);
STATEMENT_BENCHMARK(BM_StatementMonthly);
STATEMENT_BENCHMARK(BM_StatementMonthly_Floor);
STATEMENT_BENCHMARK(BM_StatementWindowShow);
STATEMENT_BENCHMARK(BM_StatementWindowShow_Floor);
STATEMENT_BENCHMARK(BM_StatementWindowShowKept);
STATEMENT_BENCHMARK(BM_StatementWindowShowKept_Floor);

}  // namespace
