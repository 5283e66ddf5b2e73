#include "bench_support.h"
#include "generator.h"

#include "journal/journal_csv.h"
#include "journal/journal_page.h"
#include "journal/journal_store.h"
#include "storage/database.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <map>
#include <optional>
#include <stop_token>

// The journal page and the journal CSV beside floors that run the best single SQL for the same
// rows through SQLite and throw the rows away.

namespace {

QString bench_dir() {
    return bench_support::cache_dir();
}

struct Book {
    QString path;
    BookId id{0};
    std::int64_t last_page = 1;
    std::int64_t listed = 0;  // entries with lines, which the page shows
};

const Book& book_of_size(std::int64_t entries) {
    static std::map<std::int64_t, Book> books;
    auto found = books.find(entries);
    if (found != books.end()) return found->second;
    Book book;
    book.path = bench_support::generated_database(bench_dir(), entries);
    SQLite::Database db = storage::open_database(book.path);
    book.id = BookId{db.execAndGet("SELECT id FROM books ORDER BY id LIMIT 1").getInt64()};
    SQLite::Statement count(db,
                            "SELECT COUNT(*), TOTAL(EXISTS (SELECT 1 FROM journal_details d "
                            "WHERE d.entry_id = e.id)) FROM journal_entries e WHERE book_id = ?");
    count.bind(1, raw(book.id));
    count.executeStep();
    book.last_page = journal::total_pages_for(count.getColumn(0).getInt64());
    book.listed = static_cast<std::int64_t>(count.getColumn(1).getDouble());
    return books.emplace(entries, book).first->second;
}

// What the view reads before it shows a page. The entry count for the page label is read after
// the page has been painted, on another thread (JournalCount below); the last page is read with
// the count the view holds by then, from the oldest end.
void journal_page(benchmark::State& state, bool last) {
    const Book& book = book_of_size(state.range(0));
    const std::int64_t page = last ? book.last_page : 1;
    const auto count = journal::count_journal_entries(book.path, book.id);
    if (!count) state.SkipWithError("no count");
    for (auto _ : state) {
        auto result = journal::read_journal_page(book.path, book.id, page, journal::ITEMS_PER_PAGE,
                                                 last ? std::optional(*count) : std::nullopt);
        if (!result || result->empty()) state.SkipWithError("no page");
        benchmark::DoNotOptimize(result);
    }
}
void BM_JournalFirstPage(benchmark::State& state) {
    journal_page(state, false);
}
void BM_JournalLastPage(benchmark::State& state) {
    journal_page(state, true);
}
BENCHMARK(BM_JournalFirstPage)
    ->Arg(2500)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalLastPage)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The last page without a current count (the first read after a write, before the count that
// follows it arrives): past every newer entry. Listed for what it explains; no floor.
void BM_JournalLastPageUncounted(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    for (auto _ : state) {
        auto result = journal::read_journal_page(book.path, book.id, book.last_page);
        if (!result || result->empty()) state.SkipWithError("no page");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_JournalLastPageUncounted)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// One query that returns the page's 50 rows with both details already joined. The first page is
// the newest 50; the last is taken from the oldest end, ascending, as the count allows: an OFFSET
// past every newer entry would be a floor only as low as the cost it should beat.
void journal_page_floor(benchmark::State& state, bool last) {
    const Book& book = book_of_size(state.range(0));
    const std::int64_t newer = (book.last_page - 1) * 50;
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(book.path);
        SQLite::Statement query(
            db, std::string("WITH page AS (SELECT e.id, e.entry_date, e.description "
                            "  FROM journal_entries e "
                            "  WHERE e.book_id = ? AND EXISTS (SELECT 1 FROM journal_details d "
                            "  WHERE d.entry_id = e.id) ") +
                    (last ? "  ORDER BY e.entry_date ASC, e.id ASC LIMIT ? OFFSET ?) "
                          : "  ORDER BY e.entry_date DESC, e.id DESC LIMIT ? OFFSET ?) ") +
                    "SELECT p.id, p.entry_date, p.description, "
                    "  GROUP_CONCAT(CASE WHEN d.type = 'debit' THEN a.name || ' ' || d.amount "
                    "  END, '; '), "
                    "  GROUP_CONCAT(CASE WHEN d.type = 'credit' THEN a.name || ' ' || d.amount "
                    "  END, '; ') "
                    "FROM page p JOIN journal_details d ON d.entry_id = p.id "
                    "JOIN accounts a ON a.id = d.account_id "
                    "GROUP BY p.id ORDER BY p.entry_date DESC, p.id DESC");
        query.bind(1, raw(book.id));
        query.bind(2, last ? book.listed - newer : 50);
        query.bind(3, 0);
        int rows = 0;
        while (query.executeStep()) {
            for (int c = 0; c < 5; ++c)
                benchmark::DoNotOptimize(query.getColumn(c).getText());
            ++rows;
        }
        if (rows == 0) state.SkipWithError("no page");
    }
}
void BM_JournalFirstPage_Floor(benchmark::State& state) {
    journal_page_floor(state, false);
}
void BM_JournalLastPage_Floor(benchmark::State& state) {
    journal_page_floor(state, true);
}
BENCHMARK(BM_JournalFirstPage_Floor)
    ->Arg(2500)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalLastPage_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// The entry count alone, which the page label needs, with the number of listed entries that lets
// a page nearer the old end be read from there: one pass over the book's index range for the
// label, then every entry's lines looked up, read once the page is on screen. The page label is
// told after the first part (JournalCountEntries).
void BM_JournalCount(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    for (auto _ : state) {
        auto count = journal::count_journal_entries(book.path, book.id);
        if (!count) state.SkipWithError("no count");
        benchmark::DoNotOptimize(count);
    }
}

void BM_JournalCountEntries(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    std::stop_source stop;
    for (auto _ : state) {
        std::optional<journal::EntryCount> told;
        stop = std::stop_source();
        auto count = journal::count_journal_entries(
            book.path, book.id, std::nullopt,
            [&](const journal::EntryCount& entries) {
                told = entries;
                stop.request_stop();
            },
            stop.get_token());
        if (!told) state.SkipWithError("no count");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_JournalCountEntries)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// A later count while the database is unchanged (a page turn): the listed number is kept.
void BM_JournalCountUnchanged(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    const auto previous = journal::count_journal_entries(book.path, book.id);
    if (!previous) state.SkipWithError("no count");
    for (auto _ : state) {
        auto count = journal::count_journal_entries(book.path, book.id, *previous);
        if (!count) state.SkipWithError("no count");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_JournalCountUnchanged)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_JournalCount)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_JournalCsv(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    const QString file = QDir(bench_dir()).filePath(QStringLiteral("journal-bench.csv"));
    for (auto _ : state) {
        const auto status = journal::export_journal_csv(book.path, book.id, file);
        if (!status) state.SkipWithError("export failed");
    }
    QFile::remove(file);
}
BENCHMARK(BM_JournalCsv)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The reading half of the export alone.
void BM_JournalCsvRead(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    for (auto _ : state) {
        auto lines = journal::read_journal_lines(book.path, book.id);
        if (!lines) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_JournalCsvRead)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every record's columns through SQLite, in record order, discarded.
void BM_JournalCsv_Floor(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(book.path);
        SQLite::Statement query(
            db,
            "SELECT e.id, e.entry_date, e.description, a.code, a.name, d.type, d.amount "
            "FROM journal_entries e NOT INDEXED "
            "JOIN journal_details d ON d.entry_id = e.id "
            "JOIN accounts a ON a.id = d.account_id "
            "WHERE e.book_id = ? "
            "ORDER BY e.entry_date ASC, e.id ASC, d.type DESC, d.id ASC");
        query.bind(1, raw(book.id));
        while (query.executeStep()) {
            for (int c = 0; c < 7; ++c)
                benchmark::DoNotOptimize(query.getColumn(c).getText());
        }
    }
}
BENCHMARK(BM_JournalCsv_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// Saving a new entry into a copy of the book: two lines, or 50 debit and 50 credit lines.
void save_entry(benchmark::State& state, int lines_per_side) {
    const Book& book = book_of_size(state.range(0));
    const QString copy = QDir(bench_dir()).filePath(QStringLiteral("journal-save-bench.db"));
    QFile::remove(copy);
    if (!QFile::copy(book.path, copy)) {
        state.SkipWithError("cannot copy the book");
        return;
    }
    journal::EntryDraft draft;
    draft.date_text = QStringLiteral("2024-12-31");
    draft.description = QStringLiteral("百行の仕訳");
    for (int i = 0; i < lines_per_side; ++i) {
        draft.debit_lines.push_back({QStringLiteral("101 - 現金"), QString::number(i + 1)});
        draft.credit_lines.push_back({QStringLiteral("401"), QString::number(i + 1)});
    }
    for (auto _ : state) {
        const auto saved = journal::save_entry(copy, book.id, std::nullopt, draft);
        if (!saved) state.SkipWithError(saved.failure().text.toStdString().c_str());
    }
    QFile::remove(copy);
}
void BM_SaveEntry(benchmark::State& state) {
    save_entry(state, 1);
}
void BM_SaveHundredLineEntry(benchmark::State& state) {
    save_entry(state, 50);
}
BENCHMARK(BM_SaveEntry)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHundredLineEntry)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
