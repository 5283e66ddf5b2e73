#include "bench_support.h"
#include "generator.h"

#include "search/journal_search.h"
#include "storage/database.h"

#include <benchmark/benchmark.h>

#include <map>

// The first screenful of the journal search for each kind of condition and a combination, beside
// floors that run the best single SQL found for the same rows (with both sides' details, as the
// journal page's floor) and throw the rows away.

namespace {

struct Book {
    QString path;
    BookId id{0};
};

const Book& book_of_size(std::int64_t entries) {
    static std::map<std::int64_t, Book> books;
    auto found = books.find(entries);
    if (found != books.end()) return found->second;
    Book book;
    book.path = bench_support::generated_database(bench_support::cache_dir(), entries);
    SQLite::Database db = storage::open_database(book.path);
    // The search's index on amounts, as the program creates it at start-up.
    db.exec("CREATE INDEX IF NOT EXISTS idx_journal_details_amount ON journal_details (amount)");
    book.id = BookId{db.execAndGet("SELECT id FROM books ORDER BY id LIMIT 1").getInt64()};
    return books.emplace(entries, book).first->second;
}

// The conditions measured: what a user types for each kind.
search::SearchInput input_for(const std::string& kind) {
    search::SearchInput input;
    if (kind == "month") {
        input.date_from = "2020-06-01";
        input.date_to = "2020-06-30";
    } else if (kind == "amount") {
        input.amount_from = input.amount_to = "123400";
    } else if (kind == "account") {
        input.account = "101 - 現金";
    } else if (kind == "quiet_account") {
        input.account = "556";
    } else if (kind == "text") {
        input.text = "家賃";
    } else if (kind == "rare_text") {
        input.text = "123456";
    } else if (kind == "combined") {
        input.date_from = "2019-01-01";
        input.date_to = "2019-12-31";
        input.amount_from = "10000";
        input.amount_to = "50000";
        input.text = "売上";
    }
    return input;
}

void search_first_page(benchmark::State& state, const std::string& kind) {
    const Book& book = book_of_size(state.range(0));
    const auto conditions = search::read_conditions(input_for(kind));
    if (!conditions) {
        state.SkipWithError("bad conditions");
        return;
    }
    // The plan is part of what the window does before its first screenful.
    for (auto _ : state) {
        auto plan = search::plan_search(book.path, book.id, *conditions);
        if (!plan) {
            state.SkipWithError(plan.failure().text.toStdString().c_str());
            break;
        }
        auto page = search::search_page(book.path, *plan, std::nullopt, 50);
        if (!page) state.SkipWithError(page.failure().text.toStdString().c_str());
        benchmark::DoNotOptimize(page);
    }
}

// The page's entries by the plan that suits the condition, then their lines, in one statement.
void floor(benchmark::State& state, const char* page_sql,
           const std::function<void(SQLite::Statement&, BookId)>& bind) {
    const Book& book = book_of_size(state.range(0));
    const std::string sql = std::string("WITH page AS (") + page_sql +
                            ") SELECT p.id, p.entry_date, p.description, "
                            "  GROUP_CONCAT(CASE WHEN d.type = 'debit' THEN a.name || ' ' || "
                            "d.amount END, '; '), "
                            "  GROUP_CONCAT(CASE WHEN d.type = 'credit' THEN a.name || ' ' || "
                            "d.amount END, '; '), "
                            "  SUM(CASE WHEN d.type = 'debit' THEN d.amount END) "
                            "FROM page p JOIN journal_details d ON d.entry_id = p.id "
                            "JOIN accounts a ON a.id = d.account_id "
                            "GROUP BY p.id ORDER BY p.entry_date DESC, p.id DESC";
    for (auto _ : state) {
        SQLite::Database db = storage::open_database(book.path);
        SQLite::Statement query(db, sql);
        bind(query, book.id);
        while (query.executeStep()) {
            for (int c = 0; c < 6; ++c)
                benchmark::DoNotOptimize(query.getColumn(c).getText());
        }
    }
}

void BM_SearchMonth(benchmark::State& state) {
    search_first_page(state, "month");
}
void BM_SearchMonth_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM journal_entries e WHERE e.book_id = ?1 "
          "AND e.entry_date BETWEEN '2020-06-01' AND '2020-06-30' AND EXISTS (SELECT 1 FROM "
          "journal_details d WHERE d.entry_id = e.id) ORDER BY e.entry_date DESC, e.id DESC "
          "LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

void BM_SearchAmount(benchmark::State& state) {
    search_first_page(state, "amount");
}
void BM_SearchAmount_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM (SELECT DISTINCT entry_id AS id FROM "
          "journal_details WHERE amount = 123400) m CROSS JOIN journal_entries e ON e.id = m.id "
          "WHERE e.book_id = ?1 ORDER BY e.entry_date DESC, e.id DESC LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

// The busiest account, in about a third of the entries: the date index finds 50 at once.
void BM_SearchAccount(benchmark::State& state) {
    search_first_page(state, "account");
}
void BM_SearchAccount_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM journal_entries e WHERE e.book_id = ?1 "
          "AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id AND +d.account_id "
          "= (SELECT id FROM accounts WHERE book_id = ?1 AND code = 101)) "
          "ORDER BY e.entry_date DESC, e.id DESC LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

// An account of 100 lines at every size: started from its lines.
void BM_SearchQuietAccount(benchmark::State& state) {
    search_first_page(state, "quiet_account");
}
void BM_SearchQuietAccount_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM (SELECT DISTINCT entry_id AS id FROM "
          "journal_details WHERE account_id = (SELECT id FROM accounts WHERE book_id = ?1 AND "
          "code = 556)) m CROSS JOIN journal_entries e ON e.id = m.id WHERE e.book_id = ?1 "
          "ORDER BY e.entry_date DESC, e.id DESC LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

// A text in one description of twelve: found among the newest entries. The floor's LIKE folds
// ASCII case only, which gives the same rows for this text.
void BM_SearchText(benchmark::State& state) {
    search_first_page(state, "text");
}
void BM_SearchText_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM journal_entries e WHERE e.book_id = ?1 "
          "AND e.description LIKE '%家賃%' AND EXISTS (SELECT 1 FROM journal_details d WHERE "
          "d.entry_id = e.id) ORDER BY e.entry_date DESC, e.id DESC LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

// A text in one description or none: every description is read.
void BM_SearchRareText(benchmark::State& state) {
    search_first_page(state, "rare_text");
}
void BM_SearchRareText_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM journal_entries e NOT INDEXED WHERE "
          "e.book_id = ?1 AND e.description LIKE '%123456%' AND EXISTS (SELECT 1 FROM "
          "journal_details d WHERE d.entry_id = e.id) ORDER BY e.entry_date DESC, e.id DESC "
          "LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

// A year, an amount range and a text together.
void BM_SearchCombined(benchmark::State& state) {
    search_first_page(state, "combined");
}
void BM_SearchCombined_Floor(benchmark::State& state) {
    floor(state,
          "SELECT e.id, e.entry_date, e.description FROM journal_entries e WHERE e.book_id = ?1 "
          "AND e.entry_date BETWEEN '2019-01-01' AND '2019-12-31' AND e.description LIKE "
          "'%売上%' AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id AND "
          "+d.amount BETWEEN 10000 AND 50000) ORDER BY e.entry_date DESC, e.id DESC LIMIT 50",
          [](SQLite::Statement& q, BookId book) { q.bind(1, raw(book)); });
}

// The match count (and total) the window shows once the first page is up, read on another
// thread by the plan the page was read by.
void BM_SearchCountText(benchmark::State& state) {
    const Book& book = book_of_size(state.range(0));
    const auto conditions = search::read_conditions(input_for("text"));
    const auto plan = search::plan_search(book.path, book.id, *conditions);
    if (!plan) {
        state.SkipWithError("plan failed");
        return;
    }
    for (auto _ : state) {
        auto count = search::summarize_matches(book.path, *plan);
        if (!count) state.SkipWithError("count failed");
        benchmark::DoNotOptimize(count);
    }
}

#define SEARCH_BENCHMARK(name) \
    BENCHMARK(name)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)

SEARCH_BENCHMARK(BM_SearchMonth);
SEARCH_BENCHMARK(BM_SearchMonth_Floor);
SEARCH_BENCHMARK(BM_SearchAmount);
SEARCH_BENCHMARK(BM_SearchAmount_Floor);
SEARCH_BENCHMARK(BM_SearchAccount);
SEARCH_BENCHMARK(BM_SearchAccount_Floor);
SEARCH_BENCHMARK(BM_SearchQuietAccount);
SEARCH_BENCHMARK(BM_SearchQuietAccount_Floor);
SEARCH_BENCHMARK(BM_SearchText);
SEARCH_BENCHMARK(BM_SearchText_Floor);
SEARCH_BENCHMARK(BM_SearchRareText);
SEARCH_BENCHMARK(BM_SearchRareText_Floor);
SEARCH_BENCHMARK(BM_SearchCombined);
SEARCH_BENCHMARK(BM_SearchCombined_Floor);
SEARCH_BENCHMARK(BM_SearchCountText);

}  // namespace
