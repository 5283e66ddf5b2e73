// The reports on the large generated book, each beside the best single SQL for the same rows
// (the floor), whose results are read and thrown away.
#include "generator.h"

#include "bookkeeping/date_text.h"
#include "reports/ledger.h"
#include "reports/trial_balance.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/ledger_table_model.h"
#include "storage/database.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr std::int64_t ENTRIES = 250000;

const QString& database() {
    static const QString path = bench_support::generated_database(
        QDir::temp().filePath(QStringLiteral("plovane-bench")), ENTRIES);
    return path;
}

BookId book_id() {
    static const BookId id = [] {
        SQLite::Database db = storage::open_database(database());
        SQLite::Statement query(db, "SELECT id FROM books ORDER BY id LIMIT 1");
        if (!query.executeStep()) throw std::runtime_error("no book");
        return BookId{query.getColumn(0).getInt64()};
    }();
    return id;
}

std::int64_t cash_account_id() {
    SQLite::Database db = storage::open_database(database());
    SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND code = 101");
    query.bind(1, raw(book_id()));
    if (!query.executeStep()) throw std::runtime_error("no account 101");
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

class SilentDialogs : public Dialogs {
  public:
    void message(QWidget*, MessageKind, const QString&, const QString& text) override {
        throw std::runtime_error(text.toStdString());
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&, bool) override { return false; }
    std::optional<QString> open_file(QWidget*, const QString&, const QList<FileType>&) override {
        return std::nullopt;
    }
    std::optional<QString> save_file(QWidget*, const QString&, const QList<FileType>&,
                                     const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> get_text(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    void diagnostic(const QString&) override {}
};

// Heap bytes of a ledger value: its records, its text store and the counter-account names.
double value_bytes(const reports::Ledger& ledger) {
    double bytes =
        static_cast<double>(ledger.transactions.capacity() * sizeof(reports::LedgerTransaction)) +
        static_cast<double>(ledger.texts.capacity());
    for (const auto& name : ledger.counter_names)
        bytes += 16 + static_cast<double>(name.capacity()) * 2;
    return bytes;
}

reports::LedgerRequest whole_period_of_cash() {
    reports::LedgerRequest request;
    request.account_text = QStringLiteral("101 - 現金");
    request.book_id = book_id();
    return request;
}

void BM_TrialBalance(benchmark::State& state) {
    const QDate end(2099, 12, 31);
    for (auto _ : state) {
        auto report = reports::generate_trial_balance(database(), book_id(),
                                                      bookkeeping::to_date_text(end), end);
        if (!report) throw std::runtime_error(report.failure().text.toStdString());
        benchmark::DoNotOptimize(report->grand_debit);
    }
}
BENCHMARK(BM_TrialBalance)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_TrialBalanceFloor(benchmark::State& state) {
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(database());
        SQLite::Statement query(
            db,
            "SELECT d.account_id,"
            " SUM(CASE WHEN d.type = 'debit' THEN d.amount ELSE 0 END),"
            " SUM(CASE WHEN d.type = 'credit' THEN d.amount ELSE 0 END)"
            " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e ON e.id = d.entry_id"
            " WHERE e.book_id = ? AND e.entry_date <= ?"
            " GROUP BY d.account_id");
        query.bind(1, raw(book_id()));
        query.bind(2, "2099-12-31");
        std::int64_t sum = 0;
        while (query.executeStep())
            sum += query.getColumn(1).getInt64() - query.getColumn(2).getInt64();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TrialBalanceFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LedgerOfCash(benchmark::State& state) {
    std::size_t lines = 0;
    for (auto _ : state) {
        auto ledger = reports::get_ledger_data(database(), whole_period_of_cash());
        if (!ledger) throw std::runtime_error(ledger.failure().text.toStdString());
        lines = ledger->transactions.size();
        benchmark::DoNotOptimize(ledger->transactions.back().balance);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_LedgerOfCash)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same rows with their counter-account names, straight from SQLite.
void BM_LedgerOfCashFloor(benchmark::State& state) {
    const std::int64_t account = cash_account_id();
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(database());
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
BENCHMARK(BM_LedgerOfCashFloor)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_LedgerOfCashCsv(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.csv"));
    for (auto _ : state) {
        auto ledger = reports::get_ledger_data(database(), whole_period_of_cash());
        if (!ledger) throw std::runtime_error(ledger.failure().text.toStdString());
        const auto written = reports::export_ledger_csv(path, *ledger);
        if (!written) throw std::runtime_error(written.failure().text.toStdString());
    }
    state.counters["bytes"] = static_cast<double>(QFile(path).size());
}
BENCHMARK(BM_LedgerOfCashCsv)->Unit(benchmark::kMillisecond)->MinTime(3);

// Computing, resetting the model and painting the first screen of the ledger view.
void BM_LedgerOfCashShown(benchmark::State& state) {
    SilentDialogs dialogs;
    LedgerFrame frame(nullptr, book_id(), ViewContext{database(), &dialogs});
    frame.resize(1000, 700);
    frame.start_date_picker->clear();
    frame.end_date_picker->clear();
    frame.show();
    frame.grab();

    // What a shown ledger keeps in memory, per line.
    const long long before = resident_bytes();
    frame.show_ledger();
    benchmark::DoNotOptimize(frame.grab());
    const long long after = resident_bytes();
    const auto lines = frame.ledger_model->rowCount();

    for (auto _ : state) {
        frame.show_ledger();
        benchmark::DoNotOptimize(frame.grab());
    }
    state.counters["lines"] = lines;
    state.counters["value_bytes_per_line"] = value_bytes(*frame.ledger_model->ledger()) / lines;
    state.counters["resident_bytes_per_line"] = static_cast<double>(after - before) / lines;
}
BENCHMARK(BM_LedgerOfCashShown)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
