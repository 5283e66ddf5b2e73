/*
 * Times saving a book to a file and opening it again at three book sizes, with four benchmarks
 * that share one cache directory. The save side reads the source book, which is looked up once per
 * size; the open side reads one book file made from that source and fills an installation database
 * created anew for each iteration, outside the timing. Preparation failures throw, while a failed
 * save or open inside a timed loop is reported through the benchmark state. The work files have
 * fixed names, so two runs at once would write over each other's files.
 */
#include "bench_support.h"
#include "generator.h"

#include "bookfile/book_file.h"
#include "books/books.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <map>
#include <stdexcept>

// Saving the large generated book to a book file and opening that file into an empty
// installation, each beside the same copy done as plain SQL (ATTACH and INSERT ... SELECT with
// the same id mapping), which is the floor the program's own work is measured against.

namespace {

QString bench_dir() {
    return bench_support::cache_dir();
}

struct LargeBook {
    QString db_path;
    BookId id;
    QString name;
};

// Keeps one entry per size for the life of the process. The returned reference stays valid when
// other sizes are added, because a std::map does not move its elements.
const LargeBook& large_book(std::int64_t entries) {
    static std::map<std::int64_t, LargeBook> cache;
    if (auto found = cache.find(entries); found != cache.end()) return found->second;
    const QString path = bench_support::generated_database(bench_dir(), entries);
    const QString name = bench_support::GeneratorOptions{}.book_name;
    const auto found = books::find_book(path, name);
    // The first test catches a lookup that failed, the second one that ran but found no book of
    // that name; **found may be read only past both.
    if (!found || !*found) throw std::runtime_error("generated book not found");
    return cache.emplace(entries, LargeBook{path, **found, name}).first->second;
}

QString work_path(const char* name) {
    QDir().mkpath(bench_dir());
    return QDir(bench_dir()).filePath(QString::fromLatin1(name));
}

// The book file the open benchmarks read, written once by the program itself.
QString large_book_file(std::int64_t entries) {
    const QString file = work_path("large.accbook");
    // One file serves all sizes, so this holds the size it was last written for. The start value
    // -1 matches no size used here, which makes the first call write even if a file is left from
    // an earlier run. Asking for 250000 after 25000 replaces the contents, so the path stands for
    // one size only until the next call with another.
    static std::int64_t written_for = -1;
    if (written_for != entries) {
        const auto& book = large_book(entries);
        const auto saved = bookfile::save_book(book.db_path, book.id, book.name, file);
        if (!saved) throw std::runtime_error(saved.failure().text.toStdString());
        written_for = entries;
    }
    return file;
}

QString fresh_installation() {
    const QString path = work_path("import-target.db");
    // Starts each iteration without the previous one's book, so an open meets an empty database
    // rather than one that already holds the same book.
    QFile::remove(path);
    const auto status = storage::try_initialize_database(path);
    if (!status) throw std::runtime_error(status.failure().text.toStdString());
    return path;
}

void BM_SaveBookFile(benchmark::State& state) {
    const auto& book = large_book(state.range(0));
    const QString file = work_path("saved.accbook");
    for (auto _ : state) {
        const auto saved = bookfile::save_book(book.db_path, book.id, book.name, file);
        if (!saved) state.SkipWithError(saved.failure().text.toStdString().c_str());
    }
}

void BM_SaveBookFile_Floor(benchmark::State& state) {
    const auto& book = large_book(state.range(0));
    const QString file = work_path("floor.accbook");
    for (auto _ : state) {
        // The fixed book id 1 and the renumbered ids below need empty tables in every iteration,
        // so the last file goes first.
        QFile::remove(file);
        {
            // The braces close this connection before the file is attached to the other one as f.
            SQLite::Database target(storage::utf8(file),
                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            target.exec(storage::book_tables_sql(storage::AccountKeyOnLines::plain));
        }
        // Opened anew in each iteration: the temporary tables below live as long as their
        // connection, so creating them again does not collide.
        SQLite::Database app(storage::utf8(book.db_path), SQLite::OPEN_READWRITE);
        app.exec("PRAGMA foreign_keys = ON;");
        SQLite::Statement attach(app, "ATTACH ? AS f");
        attach.bind(1, storage::utf8(file));
        attach.exec();
        {
            SQLite::Transaction transaction(app);
            SQLite::Statement insert_book(app, "INSERT INTO f.books (id, name) VALUES (1, ?)");
            insert_book.bind(1, storage::utf8(book.name));
            insert_book.exec();
            app.exec(
                "CREATE TEMP TABLE amap (old INTEGER PRIMARY KEY, new INTEGER);"
                "CREATE TEMP TABLE emap (old INTEGER PRIMARY KEY, new INTEGER);");
            const std::int64_t id = raw(book.id);
            // Binds the book id only where the SQL has a placeholder. The statements that start
            // from amap or emap need none, since those tables hold only this book's rows.
            const auto run = [&](const char* sql) {
                SQLite::Statement statement(app, sql);
                if (statement.getBindParameterCount() > 0) statement.bind(1, id);
                statement.exec();
            };
            // Numbers the accounts from 1 in code order: if id 12 has code 101 and id 15 has code
            // 100, the map gets 15 to 1 and 12 to 2.
            run("INSERT INTO amap SELECT id, ROW_NUMBER() OVER (ORDER BY code) "
                "FROM main.accounts WHERE book_id = ?");
            run("INSERT INTO f.accounts (id, book_id, code, name, category, subcategory) "
                "SELECT m.new, 1, a.code, a.name, a.category, a.subcategory "
                "FROM amap AS m JOIN main.accounts AS a ON a.id = m.old ORDER BY m.new");
            // Entries keep their id order but lose the gaps: 40, 41, 57 become 1, 2, 3.
            run("INSERT INTO emap SELECT id, ROW_NUMBER() OVER (ORDER BY id) "
                "FROM main.journal_entries WHERE book_id = ?");
            run("INSERT INTO f.journal_entries (id, book_id, entry_date, description) "
                "SELECT m.new, 1, e.entry_date, e.description "
                "FROM emap AS m JOIN main.journal_entries AS e ON e.id = m.old ORDER BY m.new");
            // CROSS JOIN makes SQLite keep emap as the outer loop and look up the lines entry by
            // entry. Line ids are left for the file to assign, and the ORDER BY keeps the lines of
            // an entry in their old order.
            run("INSERT INTO f.journal_details (entry_id, account_id, type, amount) "
                "SELECT em.new, am.new, d.type, d.amount FROM emap AS em "
                "CROSS JOIN main.journal_details AS d ON d.entry_id = em.old "
                "JOIN amap AS am ON am.old = d.account_id ORDER BY em.new, d.id");
            transaction.commit();
        }
        // Comes after the transaction's scope, because SQLite refuses to detach a database in the
        // middle of a transaction.
        app.exec("DETACH f");
    }
}

void BM_OpenBookFile(benchmark::State& state) {
    const QString file = large_book_file(state.range(0));
    for (auto _ : state) {
        // Creating the empty database is left out of the time here and in the floor, so both
        // measure only the copying.
        state.PauseTiming();
        const QString target = fresh_installation();
        state.ResumeTiming();
        const auto opened =
            bookfile::open_book_file(target, file, [](const QString&) { return true; });
        if (!opened) state.SkipWithError(opened.failure().text.toStdString().c_str());
    }
}

void BM_OpenBookFile_Floor(benchmark::State& state) {
    const QString file = large_book_file(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = fresh_installation();
        state.ResumeTiming();
        SQLite::Database app = storage::open_database(target);
        app.exec("PRAGMA foreign_keys = ON;");
        SQLite::Statement attach(app, "ATTACH ? AS src");
        attach.bind(1, storage::utf8(file));
        attach.exec();
        {
            SQLite::Transaction transaction(app);
            app.exec("INSERT INTO books (name) SELECT name FROM src.books ORDER BY id LIMIT 1");
            // Must be read before the next insert on this connection, which would replace the
            // value.
            const std::int64_t book_id = app.getLastInsertRowid();
            app.exec(
                "CREATE TEMP TABLE amap (old INTEGER PRIMARY KEY, new INTEGER);"
                "CREATE TEMP TABLE emap (old INTEGER PRIMARY KEY, new INTEGER);");
            // AUTOINCREMENT hands out the next ids in insertion order, so the mapping is the
            // sequence value before the insert plus the row number.
            const auto next_base = [&](const char* table) {
                // A table that has had no insert yet has no row in sqlite_sequence; COALESCE turns
                // that into 0, so there is always one row to read.
                SQLite::Statement seq(app,
                                      "SELECT COALESCE((SELECT seq FROM main.sqlite_sequence "
                                      "WHERE name = ?), 0)");
                seq.bind(1, table);
                seq.executeStep();
                return seq.getColumn(0).getInt64();
            };
            // Read before the insert, which moves the sequence on. With a base of 7, three
            // accounts get ids 8, 9 and 10, and the map computes the same; read afterwards, the
            // base would be 10 and the map would point to 11 to 13.
            const std::int64_t account_base = next_base("accounts");
            SQLite::Statement accounts(
                app,
                "INSERT INTO accounts (book_id, code, name, category, subcategory) "
                "SELECT ?, code, name, category, subcategory FROM src.accounts ORDER BY id");
            accounts.bind(1, book_id);
            accounts.exec();
            // The row numbers must follow the same ORDER BY id as the insert above, or lines would
            // end up on the wrong accounts.
            SQLite::Statement account_map(
                app,
                "INSERT INTO amap SELECT id, ? + ROW_NUMBER() OVER (ORDER BY id) "
                "FROM src.accounts");
            account_map.bind(1, account_base);
            account_map.exec();
            const std::int64_t entry_base = next_base("journal_entries");
            SQLite::Statement entries(app,
                                      "INSERT INTO journal_entries (book_id, entry_date, "
                                      "description) SELECT ?, entry_date, description "
                                      "FROM src.journal_entries ORDER BY id");
            entries.bind(1, book_id);
            entries.exec();
            SQLite::Statement entry_map(
                app,
                "INSERT INTO emap SELECT id, ? + ROW_NUMBER() OVER (ORDER BY id) "
                "FROM src.journal_entries");
            entry_map.bind(1, entry_base);
            entry_map.exec();
            // Runs last because it needs both maps complete: the inner joins would silently drop a
            // line whose entry or account is not mapped.
            app.exec(
                "INSERT INTO journal_details (entry_id, account_id, type, amount) "
                "SELECT em.new, am.new, d.type, d.amount FROM src.journal_details AS d "
                "JOIN emap AS em ON em.old = d.entry_id JOIN amap AS am ON am.old = d.account_id "
                "ORDER BY d.entry_id, d.id");
            transaction.commit();
        }
        app.exec("DETACH src");
    }
}

}  // namespace

// The argument is the number of entries. Iterations(3) fixes the loop count instead of letting the
// library choose it.
BENCHMARK(BM_SaveBookFile)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SaveBookFile_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// In registration order the sizes rise here and start again for the floor, so a full run writes
// the shared book file six times, each time before the timed loop.
BENCHMARK(BM_OpenBookFile)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenBookFile_Floor)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
