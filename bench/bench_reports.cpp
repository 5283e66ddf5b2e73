// The reports on the large generated book, each beside the best single SQL for the same rows
// (the floor), whose results are read and thrown away.
#include "bench_support.h"
#include "generator.h"

#include "reports/ledger_csv.h"
#include "reports/month_sums.h"
#include "reports/trial_balance.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/ledger_table_model.h"
#include "storage/database.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

QString database(const benchmark::State& state) {
    return bench_support::generated_database(bench_support::cache_dir(), state.range(0));
}

BookId book_id(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement query(db, "SELECT id FROM books ORDER BY id LIMIT 1");
    if (!query.executeStep()) throw std::runtime_error("no book");
    return BookId{query.getColumn(0).getInt64()};
}

std::int64_t account_id(const QString& db_path, std::int64_t code) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
    query.bind(1, raw(book_id(db_path)));
    query.bind(2, code);
    if (!query.executeStep()) throw std::runtime_error("no such account");
    return query.getColumn(0).getInt64();
}

// Resident memory of the process in bytes.
long long resident_bytes() {
    long long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

using bench_support::SilentDialogs;

// Heap bytes of a ledger value: its records, its text store and the counter-account names.
double value_bytes(const reports::Ledger& ledger) {
    double bytes =
        static_cast<double>(ledger.transactions.capacity() * sizeof(reports::LedgerTransaction)) +
        static_cast<double>(ledger.texts.capacity());
    for (const auto& name : ledger.counter_names)
        bytes += 16 + static_cast<double>(name.capacity()) * 2;
    return bytes;
}

reports::LedgerRequest whole_period_of(const QString& db_path, std::int64_t code) {
    reports::LedgerRequest request;
    request.account = QString::number(code);
    request.book_id = book_id(db_path);
    return request;
}

// The trial balance of the whole book.
void BM_TrialBalance(benchmark::State& state) {
    const QString path = database(state);
    const BookId book = book_id(path);
    const QString end = QStringLiteral("2099-12-31");
    // The book read itself, as when the month sums are stale.
    reports::MonthSumsCache::instance().forget();
    for (auto _ : state) {
        auto report = reports::generate_trial_balance(path, book, end);
        if (!report) throw std::runtime_error(report.failure().text.toStdString());
        benchmark::DoNotOptimize(report->grand_debit);
    }
}

void BM_TrialBalance_Floor(benchmark::State& state) {
    const QString path = database(state);
    const BookId book = book_id(path);
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        SQLite::Statement query(
            db,
            "SELECT d.account_id,"
            " SUM(CASE WHEN d.type = 'debit' THEN d.amount ELSE 0 END),"
            " SUM(CASE WHEN d.type = 'credit' THEN d.amount ELSE 0 END)"
            " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e ON e.id = d.entry_id"
            " WHERE e.book_id = ? AND e.entry_date <= ?"
            " GROUP BY d.account_id");
        query.bind(1, raw(book));
        query.bind(2, "2099-12-31");
        std::int64_t sum = 0;
        while (query.executeStep())
            sum += query.getColumn(1).getInt64() - query.getColumn(2).getInt64();
        benchmark::DoNotOptimize(sum);
    }
}

// The trial balance as of a date inside a month, with the month sums kept: the sums give the
// months before, that month's lines come from the date index. Its floor reads those lines alone.
constexpr const char* MID_MONTH = "2020-06-15";

void BM_TrialBalanceKept(benchmark::State& state) {
    const QString path = database(state);
    const BookId book = book_id(path);
    if (!reports::MonthSumsCache::instance().rebuild(path)) throw std::runtime_error("no sums");
    for (auto _ : state) {
        auto report = reports::generate_trial_balance(path, book, QString::fromLatin1(MID_MONTH));
        if (!report) throw std::runtime_error(report.failure().text.toStdString());
        benchmark::DoNotOptimize(report->grand_debit);
    }
    reports::MonthSumsCache::instance().forget();
}

void BM_TrialBalanceKept_Floor(benchmark::State& state) {
    const QString path = database(state);
    const BookId book = book_id(path);
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        const auto cells = reports::read_range_sums(db, book, reports::month_text(MID_MONTH),
                                                    MID_MONTH, reports::Upper::included);
        benchmark::DoNotOptimize(cells.size());
    }
}

// Reading the month sums of the whole database, as the program does in the background after
// start-up and after a write it was not told of; its floor is the trial balance's one pass.
void BM_MonthSumsRead(benchmark::State& state) {
    const QString path = database(state);
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        const auto sums = reports::read_month_sums(db);
        benchmark::DoNotOptimize(sums.books.size());
    }
}

void BM_MonthSumsRead_Floor(benchmark::State& state) {
    BM_TrialBalance_Floor(state);
}

reports::LedgerRequest whole_period_of_cash(const QString& db_path) {
    return whole_period_of(db_path, 101);
}

void ledger(benchmark::State& state, std::int64_t code) {
    const QString path = database(state);
    const auto request = whole_period_of(path, code);
    std::size_t lines = 0;
    for (auto _ : state) {
        auto ledger = reports::get_ledger_data(path, request);
        if (!ledger) throw std::runtime_error(ledger.failure().text.toStdString());
        lines = ledger->transactions.size();
        benchmark::DoNotOptimize(ledger->transactions.back().balance);
    }
    state.counters["lines"] = static_cast<double>(lines);
}

// The ledger of account 101 (a third of all entries) over the whole period.
void BM_Ledger(benchmark::State& state) {
    ledger(state, 101);
}

// The ledger of an account with a hundred lines in every book: must not grow with the book.
void BM_LedgerQuiet(benchmark::State& state) {
    ledger(state, bench_support::QUIET_ACCOUNT_CODE);
}

// The same rows with their counter-account names, straight from SQLite.
void ledger_floor(benchmark::State& state, std::int64_t code = 101) {
    const QString path = database(state);
    const std::int64_t account = account_id(path, code);
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(path);
        SQLite::Statement query(
            db,
            "SELECT e.entry_date, e.description, d.type, d.amount,"
            " (SELECT CASE WHEN COUNT(*) > 1 THEN '複合仕訳' ELSE MAX(a.name) END"
            "    FROM journal_details o JOIN accounts a ON a.id = o.account_id"
            "    WHERE o.entry_id = d.entry_id AND o.type <> d.type)"
            " FROM journal_details d CROSS JOIN journal_entries e ON e.id = d.entry_id"
            " WHERE d.account_id = ? AND e.entry_date BETWEEN '0000-01-01' AND '9999-12-31'"
            " ORDER BY e.entry_date, e.id, d.id");
        query.bind(1, account);
        std::int64_t touched = 0;
        while (query.executeStep()) {
            touched += query.getColumn(0).getBytes() + query.getColumn(1).getBytes() +
                       query.getColumn(2).getBytes() + query.getColumn(3).getInt64() +
                       query.getColumn(4).getBytes();
        }
        benchmark::DoNotOptimize(touched);
    }
}

void BM_Ledger_Floor(benchmark::State& state) {
    ledger_floor(state);
}

void BM_LedgerQuiet_Floor(benchmark::State& state) {
    ledger_floor(state, bench_support::QUIET_ACCOUNT_CODE);
}

// The same ledger computed and written as CSV.
void BM_LedgerCsv(benchmark::State& state) {
    const QString path = database(state);
    const auto request = whole_period_of_cash(path);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ledger.csv"));
    for (auto _ : state) {
        auto ledger = reports::get_ledger_data(path, request);
        if (!ledger) throw std::runtime_error(ledger.failure().text.toStdString());
        const auto written = reports::export_ledger_csv(path, file, *ledger);
        if (!written) throw std::runtime_error(written.failure().text.toStdString());
    }
    state.counters["bytes"] = static_cast<double>(QFile(file).size());
}

void BM_LedgerCsv_Floor(benchmark::State& state) {
    ledger_floor(state);
}

// Computing that ledger, resetting the view's model and painting the first screen.
void BM_LedgerShown(benchmark::State& state) {
    const QString path = database(state);
    SilentDialogs dialogs(true);
    LedgerFrame frame(nullptr, book_id(path), ViewContext{path, &dialogs});
    frame.resize(1000, 700);
    frame.start_date_picker->clear();
    frame.end_date_picker->clear();
    frame.show();
    benchmark::DoNotOptimize(frame.grab());

    // What a shown ledger keeps, per line.
    const long long before = resident_bytes();
    frame.show_ledger();
    benchmark::DoNotOptimize(frame.grab());
    const long long after = resident_bytes();
    const double lines = frame.ledger_model->rowCount();

    for (auto _ : state) {
        frame.show_ledger();
        const QImage image = frame.grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["lines"] = lines;
    state.counters["value_bytes_per_line"] = value_bytes(*frame.ledger_model->ledger()) / lines;
    state.counters["resident_bytes_per_line"] = static_cast<double>(after - before) / lines;
}

// Its floor is the computation alone.
void BM_LedgerShown_Floor(benchmark::State& state) {
    BM_Ledger(state);
}

}  // namespace

BENCHMARK(BM_TrialBalance)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalance_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalanceKept)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialBalanceKept_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthSumsRead)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthSumsRead_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger_Floor)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerQuiet)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerQuiet_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerCsv)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerCsv_Floor)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerShown)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerShown_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
