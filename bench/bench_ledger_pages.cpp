// The general ledger's first screenful of the busiest account (101, a third of all entries), with
// the month sums built beforehand: the balance carried forward from the sums and the first page
// of lines by date. Each beside the best single SQL for the same rows. At 25,000 entries the
// account has fewer lines than a ledger is paged for, and is read whole.
#include "bench_support.h"
#include "generator.h"

#include "reports/ledger_pages.h"
#include "reports/month_sums.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/ledger_table_model.h"
#include "storage/database.h"
#include "widgets/date_picker.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <stdexcept>

namespace {

constexpr std::int64_t BUSIEST = 101;

struct Period {
    const char* start;
    const char* end;
};
constexpr Period YEAR{"2020-01-01", "2020-12-31"};
constexpr Period ALL_YEARS{"0000-01-01", "9999-12-31"};

QString database(const benchmark::State& state) {
    return bench_support::generated_database(bench_support::cache_dir(), state.range(0));
}

BookId book_id(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement query(db, "SELECT id FROM books ORDER BY id LIMIT 1");
    if (!query.executeStep()) throw std::runtime_error("no book");
    return BookId{query.getColumn(0).getInt64()};
}

void keep_sums(const QString& path) {
    if (!reports::MonthSumsCache::instance().rebuild(path)) throw std::runtime_error("no sums");
}

void first_screen(benchmark::State& state, Period period) {
    const QString path = database(state);
    reports::LedgerRequest request;
    request.account = QString::number(BUSIEST);
    request.start_date = QString::fromLatin1(period.start);
    request.end_date = QString::fromLatin1(period.end);
    request.book_id = book_id(path);
    keep_sums(path);
    std::size_t lines = 0;
    for (auto _ : state) {
        auto opened = reports::open_ledger(path, request, {LedgerTableModel::PAGE_SIZE});
        if (!opened) throw std::runtime_error(opened.failure().text.toStdString());
        if (!*opened) throw std::runtime_error("stopped");
        lines = (*opened)->ledger.transactions.size();
        benchmark::DoNotOptimize((*opened)->ledger.transactions.back().balance);
    }
    state.counters["lines"] = static_cast<double>(lines);
    reports::MonthSumsCache::instance().forget();
}

// The same first lines with their counter-account names, straight from SQLite by the date index.
// The balance carried forward is left out: from the sums it costs the program no statement when
// the period starts on a month's first day.
void first_screen_floor(benchmark::State& state, Period period) {
    const QString path = database(state);
    const BookId book = book_id(path);
    SQLite::Database setup = storage::open_database(path);
    SQLite::Statement account(setup, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
    account.bind(1, raw(book));
    account.bind(2, BUSIEST);
    if (!account.executeStep()) throw std::runtime_error("no such account");
    const std::int64_t account_id = account.getColumn(0).getInt64();
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        SQLite::Statement query(
            db,
            "SELECT e.entry_date, e.description, d.type, d.amount,"
            " (SELECT CASE WHEN COUNT(*) > 1 THEN '複合仕訳' ELSE MAX(a.name) END"
            "    FROM journal_details o JOIN accounts a ON a.id = o.account_id"
            "    WHERE o.entry_id = d.entry_id AND o.type <> d.type)"
            " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
            " WHERE e.book_id = ? AND e.entry_date BETWEEN ? AND ? AND +d.account_id = ?"
            " ORDER BY e.entry_date, e.id, d.id LIMIT ?");
        query.bind(1, raw(book));
        query.bind(2, period.start);
        query.bind(3, period.end);
        query.bind(4, account_id);
        query.bind(5, LedgerTableModel::PAGE_SIZE);
        std::int64_t touched = 0;
        while (query.executeStep()) {
            touched += query.getColumn(0).getBytes() + query.getColumn(1).getBytes() +
                       query.getColumn(2).getBytes() + query.getColumn(3).getInt64() +
                       query.getColumn(4).getBytes();
        }
        benchmark::DoNotOptimize(touched);
    }
}

void BM_LedgerFirstScreenYear(benchmark::State& state) {
    first_screen(state, YEAR);
}
void BM_LedgerFirstScreenYear_Floor(benchmark::State& state) {
    first_screen_floor(state, YEAR);
}
void BM_LedgerFirstScreenAll(benchmark::State& state) {
    first_screen(state, ALL_YEARS);
}
void BM_LedgerFirstScreenAll_Floor(benchmark::State& state) {
    first_screen_floor(state, ALL_YEARS);
}

// The view: 表示 for all years, the model reset and the first screen painted.
void BM_LedgerShownFirstScreen(benchmark::State& state) {
    const QString path = database(state);
    keep_sums(path);
    bench_support::SilentDialogs dialogs(true);
    LedgerFrame frame(nullptr, book_id(path), ViewContext{path, &dialogs});
    frame.resize(1000, 700);
    frame.start_date_picker->clear();
    frame.end_date_picker->clear();
    frame.show();
    benchmark::DoNotOptimize(frame.grab());
    for (auto _ : state) {
        frame.show_ledger();
        const QImage image = frame.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = frame.ledger_model->rowCount();
    reports::MonthSumsCache::instance().forget();
}

void BM_LedgerShownFirstScreen_Floor(benchmark::State& state) {
    first_screen_floor(state, ALL_YEARS);
}

}  // namespace

BENCHMARK(BM_LedgerFirstScreenYear)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerFirstScreenYear_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerFirstScreenAll)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerFirstScreenAll_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerShownFirstScreen)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerShownFirstScreen_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
