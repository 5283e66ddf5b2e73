#include "bench_support.h"
#include "generator.h"

#include "accounts/accounts.h"
#include "accounts/ui/accounts_frame.h"
#include "books/books.h"
#include "storage/database.h"
#include "widgets/dialogs.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <stdexcept>

// The chart of accounts on the large generated book (100 accounts, about 600,000 lines): the
// listing, the usage check that guards a deletion, the uniqueness checks of a save, and building
// the whole view with its per-row buttons. Each core benchmark has the bare SQL beside it.

namespace {

constexpr std::int64_t ENTRIES = 250000;

struct LargeBook {
    QString db_path;
    BookId id;
};

const LargeBook& large_book() {
    static const LargeBook book = [] {
        const QString dir = QDir::temp().filePath(QStringLiteral("plovane-bench"));
        const QString path = bench_support::generated_database(dir, ENTRIES);
        const auto found = books::find_book(path, bench_support::GeneratorOptions{}.book_name);
        if (!found || !*found) throw std::runtime_error("generated book not found");
        return LargeBook{path, **found};
    }();
    return book;
}

using bench_support::SilentDialogs;

void BM_ListAccounts(benchmark::State& state) {
    const auto& book = large_book();
    for (auto _ : state) {
        auto rows = accounts::list_accounts(book.db_path, book.id);
        if (!rows) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListAccounts)->Unit(benchmark::kMillisecond);

void BM_ListAccountsFloor(benchmark::State& state) {
    const auto& book = large_book();
    for (auto _ : state) {
        SQLite::Database db(storage::utf8(book.db_path), SQLite::OPEN_READONLY);
        SQLite::Statement query(db,
                                "SELECT id, code, name, category, subcategory FROM accounts "
                                "WHERE book_id = ? ORDER BY code ASC, id ASC");
        query.bind(1, raw(book.id));
        int rows = 0;
        while (query.executeStep())
            ++rows;
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ListAccountsFloor)->Unit(benchmark::kMillisecond);

// Account 101 is on a third of the lines: refused at the first check, no question asked.
void BM_DeleteRefusedBusiestAccount(benchmark::State& state) {
    const auto& book = large_book();
    AccountId cash{0};
    {
        SQLite::Database db(storage::utf8(book.db_path), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND code = 101");
        query.bind(1, raw(book.id));
        if (!query.executeStep()) throw std::runtime_error("no account 101");
        cash = AccountId{query.getColumn(0).getInt64()};
    }
    for (auto _ : state) {
        auto refused =
            accounts::delete_account(book.db_path, cash, [](const auto&) { return false; });
        if (refused) state.SkipWithError("a used account was not refused");
    }
}
BENCHMARK(BM_DeleteRefusedBusiestAccount)->Unit(benchmark::kMillisecond);

// An account no line uses: the check runs to the question, which is declined.
void BM_DeleteDeclinedUnusedAccount(benchmark::State& state) {
    const auto& book = large_book();
    for (auto _ : state) {
        auto declined = accounts::delete_account(book.db_path, AccountId{-1},
                                                 [](const auto&) { return false; });
        if (!declined) state.SkipWithError("the usage check failed");
    }
}
BENCHMARK(BM_DeleteDeclinedUnusedAccount)->Unit(benchmark::kMillisecond);

void BM_UsageCheckFloor(benchmark::State& state) {
    const auto& book = large_book();
    for (auto _ : state) {
        SQLite::Database db(storage::utf8(book.db_path), SQLite::OPEN_READONLY);
        SQLite::Statement query(db, "SELECT 1 FROM journal_details WHERE account_id = ? LIMIT 1");
        query.bind(1, std::int64_t{-1});
        benchmark::DoNotOptimize(query.executeStep());
    }
}
BENCHMARK(BM_UsageCheckFloor)->Unit(benchmark::kMillisecond);

// Refused at the name check, after both uniqueness queries ran: nothing is written.
void BM_SaveRefusedDuplicateName(benchmark::State& state) {
    const auto& book = large_book();
    const accounts::AccountFields typed{QStringLiteral("999999"), QStringLiteral("現金"),
                                        QStringLiteral("資産"), QString()};
    for (auto _ : state) {
        auto saved = accounts::save_account(book.db_path, book.id, std::nullopt, typed);
        if (saved) state.SkipWithError("a duplicate name was saved");
    }
}
BENCHMARK(BM_SaveRefusedDuplicateName)->Unit(benchmark::kMillisecond);

// The whole view as the main window builds it: listing, model, 100 rows of buttons, first paint.
void BM_BuildAccountsFrame(benchmark::State& state) {
    const auto& book = large_book();
    SilentDialogs dialogs;
    for (auto _ : state) {
        AccountsFrame frame(nullptr, book.id, ViewContext{book.db_path, &dialogs});
        frame.resize(1000, 700);
        benchmark::DoNotOptimize(frame.grab());
    }
}
BENCHMARK(BM_BuildAccountsFrame)->Unit(benchmark::kMillisecond);

}  // namespace
