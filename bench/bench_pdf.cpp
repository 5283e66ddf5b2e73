// PDF output of the journal and of the busiest ledger: pages per second, and the resident memory
// the export adds, which must not grow with the book.
#include "bench_support.h"
#include "generator.h"

#include "pdf/report_rows.h"
#include "pdf/ui/pdf_document.h"
#include "reports/ledger.h"
#include "storage/database.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

BookId first_book(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement query(db, "SELECT id FROM books ORDER BY id LIMIT 1");
    if (!query.executeStep()) throw std::runtime_error("no book");
    return BookId{query.getColumn(0).getInt64()};
}

int pages_of(const QString& path) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    info.waitForFinished(60000);
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

void write(const QString& db_path, const QString& path, const pdf::ReportHeader& header,
           pdf::RowSource& rows) {
    const auto written =
        pdf::write_report_pdf(db_path, path, header, rows, QStringLiteral("2026-12-16"));
    if (!written) throw std::runtime_error(written.failure().text.toStdString());
}

void report_pages(benchmark::State& state, const QString& path) {
    const double pages = pages_of(path);
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] = benchmark::Counter(
        pages * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole journal, as Ctrl+P in the journal view writes it.
void BM_JournalPdf(benchmark::State& state) {
    const QString db_path =
        bench_support::generated_database(bench_support::cache_dir(), state.range(0));
    const BookId book = first_book(db_path);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.pdf"));
    for (auto _ : state) {
        auto rows = pdf::JournalRows::open(db_path, book);
        if (!rows) throw std::runtime_error(rows.failure().text.toStdString());
        write(db_path, path, (*rows)->header(), **rows);
    }
    report_pages(state, path);
}

// The ledger of account 101, in about a third of all entries, over the whole period: the ledger
// is computed once, as the view holds it, and only the PDF is timed.
void BM_LedgerPdf(benchmark::State& state) {
    const QString db_path =
        bench_support::generated_database(bench_support::cache_dir(), state.range(0));
    reports::LedgerRequest request;
    request.account = QStringLiteral("101");
    request.book_id = first_book(db_path);
    const auto ledger = reports::get_ledger_data(db_path, request);
    if (!ledger) throw std::runtime_error(ledger.failure().text.toStdString());
    const auto header = pdf::ledger_header(*ledger, QStringLiteral("ベンチマーク帳簿"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ledger.pdf"));
    for (auto _ : state) {
        pdf::LedgerRows rows(*ledger);
        write(db_path, path, header, rows);
    }
    report_pages(state, path);
}

}  // namespace

BENCHMARK(BM_JournalPdf)->Arg(25000)->Arg(250000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LedgerPdf)->Arg(250000)->Iterations(1)->Unit(benchmark::kMillisecond);
