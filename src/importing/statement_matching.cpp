/*
 * Compares what is about to be imported with what the books already hold, without writing to them.
 * match_statement works on single statement rows: it marks those already booked and finds, from
 * the newest entry with the same description, the account that stood on the other side.
 * match_entries does the duplicate test for whole entries. Both count the booked items by key and
 * use one up per match, so repeated items are paired one to one. A database exception comes back
 * as an error result.
 */
#include "importing/statement_matching.h"

#include "bookkeeping/line_side.h"
#include "bookkeeping/text_fold.h"
#include "importing/import_entry.h"
#include "storage/database.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace importing {

namespace {

using storage::bytes_of;

std::string key_of_stored(std::string_view utf8) {
    // Most descriptions are kana, kanji and ASCII that folding leaves as they are: no decoding.
    if (bookkeeping::fold_is_identity(utf8)) return std::string(utf8);
    return bookkeeping::fold(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())))
        .toStdString();
}

// The latest entry found for a description, with the side the statement account has in it, which
// counter_of needs to look on the opposite side.
struct Newest {
    std::string date;
    std::int64_t entry = 0;
    bool statement_on_debit = false;
};

using LineKey = std::tuple<std::string, bool, std::int64_t>;  // date, on debit, amount

// Where the statement account is on the debit side, this takes the entry's first credit line on
// another account, and the reverse for credit. An entry split over several accounts gives the one
// with the lowest line id; none when no line fits.
std::optional<AccountId> counter_of(SQLite::Database& db, const Newest& newest,
                                    AccountId statement_account) {
    SQLite::Statement query(db,
                            "SELECT account_id FROM journal_details WHERE entry_id = ? "
                            "AND type = ? AND account_id <> ? ORDER BY id LIMIT 1");
    query.bind(1, newest.entry);
    query.bind(
        2, bookkeeping::stored_type_text(newest.statement_on_debit ? bookkeeping::LineSide::credit
                                                                   : bookkeeping::LineSide::debit));
    query.bind(3, raw(statement_account));
    if (!query.executeStep()) return std::nullopt;
    return AccountId{query.getColumn(0).getInt64()};
}

}  // namespace

// Shares key_of_stored with the stored descriptions, so that a row and an entry differing only in
// what folding evens out get the same key.
std::string description_key(const QString& description) {
    return key_of_stored(description.toStdString());
}

bookkeeping::Result<StatementMatches> match_statement(const QString& db_path, BookId book,
                                                      AccountId statement_account,
                                                      const std::vector<StatementRow>& rows) {
    StatementMatches matches;
    // Both results run parallel to rows; a row in error keeps none and false.
    matches.history.assign(rows.size(), std::nullopt);
    matches.duplicate.assign(rows.size(), false);
    // One slot per distinct description, filled during the scan below, so a single pass over the
    // account's lines serves all the rows.
    std::unordered_map<std::string, std::optional<Newest>> wanted;
    std::vector<std::string> row_keys(rows.size());
    std::string first_date;
    std::string last_date;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].error.isEmpty()) continue;
        row_keys[i] = description_key(rows[i].description);
        wanted.emplace(row_keys[i], std::nullopt);
        const std::string date = rows[i].date.toStdString();
        // Dates in the form yyyy-MM-dd sort as text in calendar order, so plain string comparison
        // finds the range.
        if (first_date.empty() || date < first_date) first_date = date;
        if (last_date.empty() || date > last_date) last_date = date;
    }
    // With no usable row there is nothing to look up, and the database is not opened.
    if (wanted.empty()) return matches;
    try {
        SQLite::Database db = storage::open_database(db_path);
        // Holds one read transaction over the scan and the later counter_of queries, so they see
        // the same state of the books. It is not committed, as nothing is written; its destructor
        // rolls it back.
        SQLite::Transaction snapshot(db);
        // The query has no date limit, because the history may come from an entry far older than
        // the statement. Only the duplicate count below is held to the rows' dates.
        SQLite::Statement lines(
            db,
            "SELECT e.id, e.entry_date, e.description, d.type, d.amount "
            "FROM journal_details d JOIN journal_entries e ON e.id = d.entry_id "
            "WHERE d.account_id = ? AND e.book_id = ?");
        lines.bind(1, raw(statement_account));
        lines.bind(2, raw(book));
        std::map<LineKey, int> booked;
        while (lines.executeStep()) {
            const bookkeeping::LineSide side = bookkeeping::side_of(bytes_of(lines.getColumn(3)));
            if (side == bookkeeping::LineSide::other) continue;
            const bool debit = side == bookkeeping::LineSide::debit;
            // Only a view, so a date that is kept beyond this step is copied into a std::string.
            const std::string_view date = bytes_of(lines.getColumn(1));
            if (date >= first_date && date <= last_date)
                ++booked[{std::string(date), debit, lines.getColumn(4).getInt64()}];
            const auto found = wanted.find(key_of_stored(bytes_of(lines.getColumn(2))));
            if (found == wanted.end()) continue;
            const std::int64_t entry = lines.getColumn(0).getInt64();
            auto& newest = found->second;
            // On the same date the higher entry id wins: of entries 41 and 57, entry 57 gives the
            // history.
            const bool newer =
                !newest || date > newest->date || (date == newest->date && entry > newest->entry);
            if (newer) newest = Newest{std::string(date), entry, debit};
        }
        // Asked once per distinct description, not once per row.
        std::unordered_map<std::string, std::optional<AccountId>> counters;
        for (const auto& [key, newest] : wanted) {
            if (newest) counters.emplace(key, counter_of(db, *newest, statement_account));
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const StatementRow& row = rows[i];
            if (!row.error.isEmpty()) continue;
            if (const auto c = counters.find(row_keys[i]); c != counters.end())
                matches.history[i] = c->second;
            // Money into the account is booked on its debit side, so in also serves as the key's
            // debit flag.
            const bool in = row.money_in > 0;
            const auto b =
                booked.find({row.date.toStdString(), in, in ? row.money_in : row.money_out});
            if (b != booked.end() && b->second > 0) {
                // Uses up one booked line. With two equal rows and one such line booked, the first
                // row is marked and the second is not.
                --b->second;
                matches.duplicate[i] = true;
            }
        }
        return matches;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("仕訳の読み込みに失敗しました: ") + storage::engine_message(e));
    }
}

namespace {

// An entry's date, description and sorted lines as one comparable text.
std::string signature(const std::string& date, const std::optional<std::string>& description,
                      std::vector<std::tuple<std::int64_t, bool, std::int64_t>> lines) {
    // Sorts its own copy, so entries with the same lines in a different order get the same text.
    std::sort(lines.begin(), lines.end());
    std::string s = date;
    // The letter keeps a missing description apart from an empty one. Account 3 debited and
    // account 7 credited with 500 and no description gives "2024-01-05|n|3D500|7C500".
    s += description ? "|d" + *description : std::string("|n");
    for (const auto& [account, debit, amount] : lines)
        s += "|" + std::to_string(account) + (debit ? "D" : "C") + std::to_string(amount);
    return s;
}

}  // namespace

// Marks the entries that the book already holds with the same date, description and lines.
// Descriptions must be equal as written, with no folding as in match_statement.
bookkeeping::Result<std::vector<bool>> match_entries(
    const QString& db_path, BookId book, const std::vector<const ImportEntry*>& entries) {
    std::vector<bool> duplicate(entries.size(), false);
    std::string first_date;
    std::string last_date;
    for (const ImportEntry* e : entries) {
        // An entry without lines is skipped here and below, so it is not reported as a duplicate.
        if (e->lines.empty()) continue;
        const std::string date = e->date.toStdString();
        if (first_date.empty() || date < first_date) first_date = date;
        if (last_date.empty() || date > last_date) last_date = date;
    }
    if (first_date.empty()) return duplicate;
    try {
        SQLite::Database db = storage::open_database(db_path);
        // The order by entry id keeps the lines of one entry together, which the grouping loop
        // depends on. The date range loses no match, since the date is part of the signature.
        SQLite::Statement query(
            db,
            "SELECT e.id, e.entry_date, e.description, d.account_id, d.type, d.amount "
            "FROM journal_entries e JOIN journal_details d ON d.entry_id = e.id "
            "WHERE e.book_id = ? AND e.entry_date BETWEEN ? AND ? ORDER BY e.id");
        query.bind(1, raw(book));
        query.bind(2, first_date);
        query.bind(3, last_date);
        std::map<std::string, int> booked;
        std::int64_t current = 0;
        std::string date;
        std::optional<std::string> description;
        std::vector<std::tuple<std::int64_t, bool, std::int64_t>> lines;
        // Counts the entry collected so far and empties lines for the next. On the first call
        // nothing has been collected, so nothing is counted.
        const auto close = [&] {
            if (!lines.empty()) ++booked[signature(date, description, lines)];
            lines.clear();
        };
        while (query.executeStep()) {
            const std::int64_t id = query.getColumn(0).getInt64();
            if (id != current) {
                close();
                current = id;
                date = query.getColumn(1).getString();
                description = query.getColumn(2).isNull()
                                  ? std::nullopt
                                  : std::optional<std::string>(query.getColumn(2).getString());
            }
            lines.emplace_back(
                query.getColumn(3).getInt64(),
                bookkeeping::side_of(bytes_of(query.getColumn(4))) == bookkeeping::LineSide::debit,
                query.getColumn(5).getInt64());
        }
        // No change of id follows the last entry, so it has to be closed here.
        close();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const ImportEntry& e = *entries[i];
            if (e.lines.empty()) continue;
            std::vector<std::tuple<std::int64_t, bool, std::int64_t>> mine;
            for (const ImportLine& l : e.lines)
                mine.emplace_back(raw(l.account), l.debit, l.amount);
            const auto found = booked.find(
                signature(e.date.toStdString(),
                          e.description ? std::optional<std::string>(e.description->toStdString())
                                        : std::nullopt,
                          mine));
            if (found != booked.end() && found->second > 0) {
                // Each booked entry accounts for one imported entry only, so a further identical
                // one stays unmarked.
                --found->second;
                duplicate[i] = true;
            }
        }
        return duplicate;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("仕訳の読み込みに失敗しました: ") + storage::engine_message(e));
    }
}

}  // namespace importing
