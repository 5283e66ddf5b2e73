#include "bench_support.h"
#include "generator.h"

#include "search/journal_search.h"
#include "search/text_index.h"
#include "storage/database.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

// A rare text found through the text index, beside its floor (the full-text query alone, on the
// index file), and the making of the whole index with the file's size. Each size's book is a copy
// in a folder of its own, since the index lives beside its database.

namespace {

struct Book {
    QString path;
    BookId id{0};
};

const Book& indexed_book(std::int64_t entries) {
    static std::map<std::int64_t, Book> books;
    auto found = books.find(entries);
    if (found != books.end()) return found->second;
    const QString generated =
        bench_support::generated_database(bench_support::cache_dir(), entries);
    const QString dir =
        QDir(bench_support::cache_dir()).filePath(QStringLiteral("text-index-%1").arg(entries));
    QDir().mkpath(dir);
    Book book;
    book.path = QDir(dir).filePath(QStringLiteral("accounting.db"));
    if (!QFileInfo::exists(book.path)) QFile::copy(generated, book.path);
    SQLite::Database db = storage::open_database(book.path);
    db.exec("CREATE INDEX IF NOT EXISTS idx_journal_details_amount ON journal_details (amount)");
    book.id = BookId{db.execAndGet("SELECT id FROM books ORDER BY id LIMIT 1").getInt64()};
    return books.emplace(entries, book).first->second;
}

// The first screenful of a text in one description or none, plan included, through the index.
void BM_SearchRareTextIndexed(benchmark::State& state) {
    const Book& book = indexed_book(state.range(0));
    if (!search::TextIndex::instance().refresh(book.path)) {
        state.SkipWithError("index not made");
        return;
    }
    search::SearchInput input;
    input.text = "123456";
    const auto conditions = search::read_conditions(input);
    for (auto _ : state) {
        auto plan = search::plan_search(book.path, book.id, *conditions);
        if (!plan || plan->start != search::Start::text_index) {
            state.SkipWithError("not planned through the index");
            break;
        }
        auto page = search::search_page(book.path, *plan, std::nullopt, 50);
        if (!page) state.SkipWithError(page.failure().text.toStdString().c_str());
        benchmark::DoNotOptimize(page);
    }
}

void BM_SearchRareTextIndexed_Floor(benchmark::State& state) {
    const Book& book = indexed_book(state.range(0));
    if (!search::TextIndex::instance().refresh(book.path)) {
        state.SkipWithError("index not made");
        return;
    }
    const std::string index = storage::utf8(search::text_index_path(book.path));
    for (auto _ : state) {
        SQLite::Database db(index, SQLite::OPEN_READONLY);
        SQLite::Statement query(db,
                                "SELECT rowid FROM descriptions WHERE descriptions MATCH "
                                "'\"123456\"'");
        while (query.executeStep())
            benchmark::DoNotOptimize(query.getColumn(0).getInt64());
    }
}

// The whole index made from the database, as after a write by another program; the counter
// reports the file's size.
void BM_TextIndexBuild(benchmark::State& state) {
    const Book& book = indexed_book(state.range(0));
    for (auto _ : state) {
        if (!search::TextIndex::instance().rebuild(book.path)) {
            state.SkipWithError("index not made");
            break;
        }
    }
    state.counters["file_MB"] =
        static_cast<double>(QFileInfo(search::text_index_path(book.path)).size()) / 1e6;
}

BENCHMARK(BM_SearchRareTextIndexed)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchRareTextIndexed_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextIndexBuild)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
