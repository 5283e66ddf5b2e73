#include "bench_support.h"
#include "generator.h"

#include "bookkeeping/amounts.h"
#include "importing/csv_reader.h"
#include "importing/import_preparation.h"
#include "importing/import_write.h"
#include "importing/text_decoding.h"
#include "importing/ui/import_rows_model.h"
#include "importing/ui/import_window.h"
#include "storage/database.h"

#include <QCoreApplication>
#include <QImage>
#include <QTableView>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>

// A 100,000-row bank statement (Shift_JIS, as most banks write it) read, mapped and given its
// proposals and duplicates against a generated book, beside the floor of reading the same file
// and making one indexed lookup per row; the import window's first screen of the same file beside
// reading and splitting it; then the import of its rows beside inserting the same entries with
// prepared statements in one transaction.

namespace {

constexpr int STATEMENT_ROWS = 100000;

struct Setup {
    QString db_path;
    BookId book{0};
    AccountId statement_account{0};
    QString statement_path;
    std::vector<importing::ImportEntry> entries;  // what the import writes
};

// Rows of the last two years of the book: descriptions the book already has (so history finds
// them), amounts in and out, the totals line the user leaves out.
QString make_statement(SQLite::Database& db, BookId book, std::int64_t entries) {
    std::vector<std::string> descriptions;
    SQLite::Statement query(db,
                            "SELECT description FROM journal_entries WHERE book_id = ? "
                            "ORDER BY id LIMIT 500");
    query.bind(1, raw(book));
    while (query.executeStep())
        descriptions.push_back(query.getColumn(0).getString());
    QString text = QStringLiteral("普通預金 入出金明細\r\n日付,摘要,お預入れ,お引出し,残高\r\n");
    text.reserve(STATEMENT_ROWS * 60);
    const QDate first(2026, 1, 1);
    for (int i = 0; i < STATEMENT_ROWS; ++i) {
        const QString date = first.addDays(i % 700).toString(QStringLiteral("yyyy/M/d"));
        QString description =
            QString::fromStdString(descriptions[static_cast<std::size_t>(i) % descriptions.size()]);
        description.replace(u'"', u'\'').replace(u'\n', u' ').replace(u'\r', u' ');
        const QString amount = bookkeeping::format_grouped(1000 + (i * 7919) % 500000);
        const bool in = i % 3 == 0;
        text += date + u',' + u'"' + description + u'"' + u',' +
                (in ? u'"' + amount + u'"' : QString()) + u',' +
                (in ? QString() : u'"' + amount + u'"') + QStringLiteral(",\r\n");
    }
    text += QStringLiteral("合計,,,,\r\n");
    const QString path =
        bench_support::cache_dir() +
        QStringLiteral("/statement-%1-for-%2.csv").arg(STATEMENT_ROWS).arg(entries);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the statement");
    QStringEncoder encoder("windows-31j");
    file.write(encoder.encode(text));
    return path;
}

importing::StatementLayout layout() {
    importing::StatementLayout l;
    l.first_row = 3;
    l.last_row = STATEMENT_ROWS + 2;
    return l;
}

const Setup& setup_of(std::int64_t entries) {
    static std::map<std::int64_t, Setup> setups;
    if (const auto found = setups.find(entries); found != setups.end()) return found->second;
    Setup s;
    s.db_path = bench_support::generated_database(bench_support::cache_dir(), entries);
    {
        SQLite::Database db = storage::open_database(s.db_path);
        s.book = BookId{db.execAndGet("SELECT id FROM books ORDER BY id LIMIT 1").getInt64()};
        SQLite::Statement cash(db, "SELECT id FROM accounts WHERE book_id = ? AND code = 101");
        cash.bind(1, raw(s.book));
        cash.executeStep();
        s.statement_account = AccountId{cash.getColumn(0).getInt64()};
        s.statement_path = make_statement(db, s.book, entries);
    }
    // The import's entries: every row, the counter account 401 where nothing was proposed.
    const auto text =
        importing::read_text_file(s.statement_path, importing::TextEncoding::automatic);
    const auto records = importing::read_records(text->text, u',');
    auto plan =
        importing::plan_statement(s.db_path, s.book, *records, layout(), s.statement_account, {});
    if (!plan) throw std::runtime_error(plan.failure().text.toStdString());
    for (std::size_t i = 0; i < plan->rows().size(); ++i) {
        plan->set_checked(i, true);
        if (!plan->rows()[i].counter) plan->set_counter(i, QStringLiteral("401"));
    }
    auto made = plan->entries();
    if (!made) throw std::runtime_error(made.failure().text.toStdString());
    s.entries = std::move(*made);
    return setups.emplace(entries, std::move(s)).first->second;
}

void BM_ImportStatement(benchmark::State& state) {
    const Setup& s = setup_of(state.range(0));
    for (auto _ : state) {
        const auto text =
            importing::read_text_file(s.statement_path, importing::TextEncoding::automatic);
        const auto records =
            importing::read_records(text->text, importing::guess_delimiter(text->text));
        auto plan =
            importing::plan_statement(s.db_path, s.book, *records, layout(), s.statement_account,
                                      {{QStringLiteral("家賃"), QStringLiteral("525")},
                                       {QStringLiteral("電話"), QStringLiteral("521")}});
        if (!plan) state.SkipWithError(plan.failure().text.toStdString().c_str());
        benchmark::DoNotOptimize(plan);
    }
}

// Reading and decoding the same file, and one lookup per row through the book's date index.
void BM_ImportStatement_Floor(benchmark::State& state) {
    const Setup& s = setup_of(state.range(0));
    for (auto _ : state) {
        QFile file(s.statement_path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        QStringDecoder decoder("windows-31j");
        const QString text = decoder.decode(bytes);
        SQLite::Database db = storage::open_database(s.db_path);
        SQLite::Statement lookup(
            db, "SELECT id FROM journal_entries WHERE book_id = ? AND entry_date = ? LIMIT 1");
        std::int64_t found = 0;
        for (int i = 0; i < STATEMENT_ROWS; ++i) {
            lookup.bind(1, raw(s.book));
            lookup.bind(2, s.entries[static_cast<std::size_t>(i)].date.toStdString());
            if (lookup.executeStep()) ++found;
            lookup.reset();
        }
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(found);
    }
}

// The window opened on the statement until its first rows are painted. The rest of the plan goes
// on on the pool and is waited for outside the timing.
void BM_ImportFirstScreen(benchmark::State& state) {
    const Setup& s = setup_of(state.range(0));
    bench_support::SilentDialogs dialogs(true);
    QWidget master;
    int shown = 0;
    for (auto _ : state) {
        ImportWindow* window = ImportWindow::open(&master, s.book, s.statement_path, {},
                                                  ViewContext{s.db_path, &dialogs});
        if (!window) throw std::runtime_error("no window");
        while (window->rows_model->rowCount() == 0)
            QCoreApplication::processEvents();
        const QImage image = window->rows_table->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
        state.PauseTiming();
        shown = window->rows_model->rowCount();
        delete window;
        state.ResumeTiming();
    }
    state.counters["rows"] = shown;
}

// Reading, decoding and splitting the file: what any window does before it can show a row.
void BM_ImportFirstScreen_Floor(benchmark::State& state) {
    const Setup& s = setup_of(state.range(0));
    for (auto _ : state) {
        const auto text =
            importing::read_text_file(s.statement_path, importing::TextEncoding::automatic);
        const auto records = importing::read_records(text->text, u',');
        benchmark::DoNotOptimize(records->size());
    }
}

// A fresh copy of the generated book for each write, made outside the timing.
QString fresh_copy(benchmark::State& state, const Setup& s, QTemporaryDir& dir) {
    state.PauseTiming();
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    QFile::remove(path);
    QFile::copy(s.db_path, path);
    state.ResumeTiming();
    return path;
}

void BM_ImportWrite(benchmark::State& state) {
    const Setup& s = setup_of(state.range(0));
    QTemporaryDir dir;
    for (auto _ : state) {
        const QString path = fresh_copy(state, s, dir);
        const auto written = importing::write_entries(
            path, s.book, s.entries, [](std::int64_t, std::int64_t) { return true; });
        if (!written) state.SkipWithError(written.failure().text.toStdString().c_str());
    }
}

void BM_ImportWrite_Floor(benchmark::State& state) {
    const Setup& s = setup_of(state.range(0));
    QTemporaryDir dir;
    for (auto _ : state) {
        const QString path = fresh_copy(state, s, dir);
        SQLite::Database db = storage::open_database(path);
        SQLite::Transaction transaction(db);
        SQLite::Statement entry(
            db, "INSERT INTO journal_entries (book_id, entry_date, description) VALUES (?, ?, ?)");
        SQLite::Statement line(
            db,
            "INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (?, ?, ?, ?)");
        for (const auto& e : s.entries) {
            entry.bind(1, raw(s.book));
            entry.bind(2, e.date.toStdString());
            entry.bind(3, e.description->toStdString());
            entry.exec();
            entry.reset();
            const std::int64_t id = db.getLastInsertRowid();
            for (const auto& l : e.lines) {
                line.bind(1, id);
                line.bind(2, raw(l.account));
                line.bind(3, l.debit ? "debit" : "credit");
                line.bind(4, l.amount);
                line.exec();
                line.reset();
            }
        }
        transaction.commit();
    }
}

}  // namespace

#define IMPORT_BENCHMARK(name) \
    BENCHMARK(name)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)

IMPORT_BENCHMARK(BM_ImportStatement);
IMPORT_BENCHMARK(BM_ImportStatement_Floor);
IMPORT_BENCHMARK(BM_ImportFirstScreen);
IMPORT_BENCHMARK(BM_ImportFirstScreen_Floor);
IMPORT_BENCHMARK(BM_ImportWrite);
IMPORT_BENCHMARK(BM_ImportWrite_Floor);
