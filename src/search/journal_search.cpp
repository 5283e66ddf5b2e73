#include "search/journal_search.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/categories.h"
#include "bookkeeping/date_text.h"
#include "bookkeeping/whole_number.h"
#include "journal/journal_csv.h"
#include "search/text_fold.h"
#include "storage/database.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>

namespace search {

namespace {

using bookkeeping::Failure;

Failure input_error(const QString& text) {
    return bookkeeping::warning(QStringLiteral("入力エラー"), text);
}

Failure database_error(const std::exception& e) {
    return bookkeeping::error(QStringLiteral("データベースエラー"),
                              QStringLiteral("検索に失敗しました: ") + storage::engine_message(e));
}

// A blank field is no condition; anything else must be a date.
Result<std::optional<QString>> read_date(const QString& text, const QString& field) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::optional<QString>();
    const QDate date = bookkeeping::from_date_text(trimmed);
    if (!date.isValid())
        return input_error(field + QStringLiteral("が正しい日付ではありません。YYYY-MM-DD "
                                                  "の形式で入力してください。"));
    return std::optional<QString>(bookkeeping::to_date_text(date));
}

Result<std::optional<std::int64_t>> read_amount(const QString& text, const QString& field) {
    if (text.trimmed().isEmpty()) return std::optional<std::int64_t>();
    const auto number = bookkeeping::parse_whole_number(text);
    if (number.status == bookkeeping::WholeNumber::Status::out_of_range)
        return input_error(field + QStringLiteral("が扱える範囲を超えています。"));
    if (!number.ok()) return input_error(field + QStringLiteral("は整数で入力してください。"));
    return std::optional<std::int64_t>(number.value);
}

}  // namespace

Result<SearchConditions> read_conditions(const SearchInput& input) {
    SearchConditions conditions;
    auto from = read_date(input.date_from, QStringLiteral("開始日"));
    if (!from) return from.failure();
    auto to = read_date(input.date_to, QStringLiteral("終了日"));
    if (!to) return to.failure();
    if (*from && *to && **from > **to)
        return input_error(QStringLiteral("開始日が終了日より後になっています。"));
    conditions.date_from = *from;
    conditions.date_to = *to;

    auto low = read_amount(input.amount_from, QStringLiteral("金額の下限"));
    if (!low) return low.failure();
    auto high = read_amount(input.amount_to, QStringLiteral("金額の上限"));
    if (!high) return high.failure();
    if (*low && *high && **low > **high)
        return input_error(QStringLiteral("金額の下限が上限より大きくなっています。"));
    conditions.amount_from = *low;
    conditions.amount_to = *high;

    const QString account = input.account.trimmed();
    if (!account.isEmpty()) {
        const auto code = bookkeeping::parse_label_code(account);
        if (!code.ok())
            return input_error(
                QStringLiteral("勘定科目「%1」はこの帳簿にありません。").arg(account));
        conditions.account_code = code.value;
        conditions.side = input.side;
    }
    conditions.folded_text = fold(input.text.trimmed());
    return conditions;
}

namespace {

// The planner's thresholds. A line condition matching at most DRIVER_CAP lines is cheaper to
// start from (its index, then each entry by id) than walking the journal in date order; a text
// condition is tried on the newest PROBE_ENTRIES entries; when they hold FEW_MATCHES or more the
// rest is walked in date order, otherwise eight times as many are tried before the rest of the
// book is read.
constexpr int DRIVER_CAP = 2000;
constexpr int PROBE_ENTRIES = 1000;
constexpr int DATE_WALK_CAP = 50000;
constexpr std::size_t FEW_MATCHES = 5;

constexpr const char* CONTAINS_FUNCTION = "plovane_folded_contains";

void folded_contains_sql(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::size_t text_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    const std::size_t needle_size = static_cast<std::size_t>(sqlite3_value_bytes(argv[1]));
    sqlite3_result_int(context, folded_contains(std::string_view(text ? text : "", text_size),
                                                std::string_view(needle ? needle : "", needle_size))
                                    ? 1
                                    : 0);
}

SQLite::Database open_for_search(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    db.createFunction(CONTAINS_FUNCTION, 2, true, nullptr, &folded_contains_sql);
    return db;
}

using Value = std::variant<std::int64_t, std::string>;

// SQL text and its parameters, built side by side so they cannot drift apart.
struct Sql {
    std::string text;
    std::vector<Value> values;

    Sql& operator<<(const char* part) {
        text += part;
        return *this;
    }
    Sql& bind(Value value) {
        text += '?';
        values.push_back(std::move(value));
        return *this;
    }
    void apply(SQLite::Statement& statement) const {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const int index = static_cast<int>(i + 1);
            if (const auto* number = std::get_if<std::int64_t>(&values[i])) {
                statement.bind(index, *number);
            } else {
                statement.bind(index, std::get<std::string>(values[i]));
            }
        }
    }
};

enum class Driver { none, amount, account };

struct Resolved {
    const SearchConditions& conditions;
    BookId book;
    std::optional<std::int64_t> account_id;
    std::string needle;  // UTF-8 of the folded text; empty for none

    bool has_amount() const { return conditions.amount_from || conditions.amount_to; }
    bool has_dates() const { return conditions.date_from || conditions.date_to; }
};

const char* side_type(Side side) {
    return side == Side::debit ? "debit" : side == Side::credit ? "credit" : nullptr;
}

// The lines' own conditions on d, the unary plus keeping SQLite on the index the caller means.
void amount_terms(Sql& sql, const Resolved& r, bool plus) {
    if (r.conditions.amount_from) {
        sql << (plus ? " AND +d.amount >= " : " AND d.amount >= ");
        sql.bind(*r.conditions.amount_from);
    }
    if (r.conditions.amount_to) {
        sql << (plus ? " AND +d.amount <= " : " AND d.amount <= ");
        sql.bind(*r.conditions.amount_to);
    }
}

void account_terms(Sql& sql, const Resolved& r, bool plus) {
    sql << (plus ? " AND +d.account_id = " : " AND d.account_id = ");
    sql.bind(*r.account_id);
    if (const char* type = side_type(r.conditions.side)) {
        sql << " AND d.type = ";
        sql.bind(std::string(type));
    }
}

// The book, the dates, and the entries after the cursor and down to the boundary (inclusive).
// Each end of the date range is written as one plain term, the tighter of the dates and the
// cursor or boundary, so that SQLite walks no more of the date index than asked; the row values
// then settle ties within a day. The prefix "+" keeps the terms off the index.
void date_walk_terms(Sql& sql, const char* lead, const Resolved& r,
                     const std::optional<Cursor>& after, const std::optional<Cursor>& down_to,
                     const char* p) {
    sql << lead << p << "e.book_id = ";
    sql.bind(raw(r.book));
    std::optional<QString> low = r.conditions.date_from;
    if (down_to && (!low || down_to->entry_date > *low)) low = down_to->entry_date;
    std::optional<QString> high = r.conditions.date_to;
    if (after && (!high || after->entry_date < *high)) high = after->entry_date;
    if (low) {
        sql << " AND " << p << "e.entry_date >= ";
        sql.bind(storage::utf8(*low));
    }
    if (high) {
        sql << " AND " << p << "e.entry_date <= ";
        sql.bind(storage::utf8(*high));
    }
    if (after) {
        sql << " AND (+e.entry_date, +e.id) < (";
        sql.bind(storage::utf8(after->entry_date));
        sql << ", ";
        sql.bind(after->id);
        sql << ")";
    }
    if (down_to) {
        sql << " AND (+e.entry_date, +e.id) >= (";
        sql.bind(storage::utf8(down_to->entry_date));
        sql << ", ";
        sql.bind(down_to->id);
        sql << ")";
    }
}

// Every entry condition on e besides the driver's.
void entry_terms(Sql& sql, const Resolved& r, Driver driver, const std::optional<Cursor>& after,
                 const std::optional<Cursor>& down_to, bool by_date_index) {
    // Off the date index unless walking it: the driver's entries are looked up by id. Away from
    // the index the text goes first, so that the dates are compared for its few matches alone.
    if (by_date_index) date_walk_terms(sql, " WHERE ", r, after, down_to, "");
    sql << (by_date_index ? " AND " : " WHERE ");
    if (!r.needle.empty()) {
        sql << CONTAINS_FUNCTION << "(e.description, ";
        sql.bind(r.needle);
        sql << ") AND ";
    }
    sql << "1";
    if (!by_date_index) date_walk_terms(sql, " AND ", r, after, down_to, "+");
    const bool amount = r.has_amount() && driver != Driver::amount;
    const bool account = r.account_id && driver != Driver::account;
    if (amount) {
        sql << " AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id";
        amount_terms(sql, r, true);
        sql << ")";
    }
    if (account) {
        sql << " AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id";
        account_terms(sql, r, true);
        sql << ")";
    }
    if (driver == Driver::none && !amount && !account)
        sql << " AND EXISTS (SELECT 1 FROM journal_details d WHERE d.entry_id = e.id)";
}

// FROM clause: the driver's distinct entries, each looked up by id; the date index; or a scan of
// the table in stored order.
enum class Walk { driver, date_index, scan };

void from_clause(Sql& sql, const Resolved& r, Driver driver, Walk walk) {
    if (walk == Walk::driver) {
        sql << " FROM (SELECT DISTINCT d.entry_id AS id FROM journal_details d WHERE 1";
        if (driver == Driver::amount) {
            amount_terms(sql, r, false);
        } else {
            account_terms(sql, r, false);
        }
        sql << ") m CROSS JOIN journal_entries e ON e.id = m.id";
    } else if (walk == Walk::date_index) {
        sql << " FROM journal_entries e";
    } else {
        sql << " FROM journal_entries e NOT INDEXED";
    }
}

Sql select_entries(const Resolved& r, Driver driver, Walk walk, const std::optional<Cursor>& after,
                   int limit) {
    Sql sql;
    sql << "SELECT e.id, e.entry_date, e.description";
    from_clause(sql, r, driver, walk);
    entry_terms(sql, r, driver, after, std::nullopt, walk == Walk::date_index);
    sql << " ORDER BY e.entry_date DESC, e.id DESC LIMIT ";
    sql.bind(std::int64_t{limit});
    return sql;
}

std::int64_t capped_count(SQLite::Database& db, const Sql& inner, int cap) {
    Sql sql;
    sql << "SELECT COUNT(*) FROM (" << inner.text.c_str() << " LIMIT ";
    sql.values = inner.values;
    sql.bind(std::int64_t{cap});
    sql << ")";
    SQLite::Statement count(db, sql.text);
    sql.apply(count);
    count.executeStep();
    return count.getColumn(0).getInt64();
}

// The line condition that matches fewest lines, when few enough to start from.
Driver choose_driver(SQLite::Database& db, const Resolved& r) {
    Driver best = Driver::none;
    std::int64_t fewest = DRIVER_CAP + 1;
    if (r.has_amount()) {
        Sql lines;
        lines << "SELECT 1 FROM journal_details d WHERE 1";
        amount_terms(lines, r, false);
        const std::int64_t n = capped_count(db, lines, DRIVER_CAP + 1);
        if (n < fewest) {
            best = Driver::amount;
            fewest = n;
        }
    }
    if (r.account_id) {
        Sql lines;
        lines << "SELECT 1 FROM journal_details d WHERE d.account_id = ";
        lines.bind(*r.account_id);
        const std::int64_t n = capped_count(db, lines, DRIVER_CAP + 1);
        if (n < fewest) best = Driver::account;
    }
    return best;
}

struct Found {
    EntryId id;
    QString entry_date;
    std::optional<QString> description;
};

void read_found(SQLite::Database& db, const Sql& sql, std::vector<Found>& found) {
    SQLite::Statement query(db, sql.text);
    sql.apply(query);
    while (query.executeStep()) {
        found.push_back({EntryId{query.getColumn(0).getInt64()},
                         storage::text_or_empty(query.getColumn(1)),
                         storage::optional_text(query.getColumn(2))});
    }
}

// The entry `entries` places after the cursor in date order, within the dates; none when fewer
// remain.
std::optional<Cursor> probe_boundary(SQLite::Database& db, const Resolved& r,
                                     const std::optional<Cursor>& after, int entries) {
    Sql sql;
    sql << "SELECT e.entry_date, e.id FROM journal_entries e";
    date_walk_terms(sql, " WHERE ", r, after, std::nullopt, "");
    sql << " ORDER BY e.entry_date DESC, e.id DESC LIMIT 1 OFFSET ";
    sql.bind(std::int64_t{entries - 1});
    SQLite::Statement query(db, sql.text);
    sql.apply(query);
    if (!query.executeStep()) return std::nullopt;
    return Cursor{storage::text_or_empty(query.getColumn(0)), query.getColumn(1).getInt64()};
}

// Whether the dates leave few enough entries after the cursor to walk them through the index.
bool few_dated_entries(SQLite::Database& db, const Resolved& r, const Cursor& after) {
    if (!r.has_dates()) return false;
    Sql entries;
    entries << "SELECT 1 FROM journal_entries e";
    date_walk_terms(entries, " WHERE ", r, after, std::nullopt, "");
    return capped_count(db, entries, DATE_WALK_CAP + 1) <= DATE_WALK_CAP;
}

// Resolves the account code to the book's account; none when the conditions name no account.
Result<std::optional<std::int64_t>> find_account(SQLite::Database& db, BookId book,
                                                 const SearchConditions& conditions) {
    if (!conditions.account_code) return std::optional<std::int64_t>();
    SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
    query.bind(1, raw(book));
    query.bind(2, *conditions.account_code);
    if (!query.executeStep())
        return input_error(QStringLiteral("勘定科目「%1」はこの帳簿にありません。")
                               .arg(QString::number(*conditions.account_code)));
    return std::optional<std::int64_t>(query.getColumn(0).getInt64());
}

// The listed entries' lines, read for those entries alone, as the journal page reads them.
std::vector<ResultRow> with_lines(SQLite::Database& db, const std::vector<Found>& found) {
    std::vector<ResultRow> rows;
    rows.reserve(found.size());
    QHash<std::int64_t, std::size_t> position;
    for (const auto& f : found) {
        position.insert(raw(f.id), rows.size());
        rows.push_back({f.id, f.entry_date, f.description, {}, {}, {}});
    }
    if (rows.empty()) return rows;
    std::string sql =
        "SELECT d.entry_id, d.type, a.name, d.amount FROM journal_details d "
        "JOIN accounts a ON a.id = d.account_id WHERE d.entry_id IN (";
    for (std::size_t i = 0; i < rows.size(); ++i)
        sql += i == 0 ? "?" : ", ?";
    sql += ") ORDER BY d.entry_id ASC, d.id ASC";
    SQLite::Statement lines(db, sql);
    for (std::size_t i = 0; i < rows.size(); ++i)
        lines.bind(static_cast<int>(i + 1), raw(rows[i].id));
    while (lines.executeStep()) {
        ResultRow& row = rows[position.value(lines.getColumn(0).getInt64())];
        const QString type = storage::text_or_empty(lines.getColumn(1));
        const QString name = storage::text_or_empty(lines.getColumn(2));
        const std::int64_t amount = lines.getColumn(3).getInt64();
        if (type == bookkeeping::DEBIT) {
            row.debit_lines.push_back({name, amount});
            row.debit_total.add(amount);
        } else if (type == bookkeeping::CREDIT) {
            row.credit_lines.push_back({name, amount});
        }
    }
    return rows;
}

// The page's entries, by the cheapest of the plans that give the same rows.
std::vector<Found> find_page(SQLite::Database& db, const Resolved& r,
                             const std::optional<Cursor>& after, int limit) {
    std::vector<Found> found;
    const Driver driver = choose_driver(db, r);
    if (driver != Driver::none) {
        read_found(db, select_entries(r, driver, Walk::driver, after, limit), found);
        return found;
    }
    if (r.needle.empty()) {
        read_found(db, select_entries(r, driver, Walk::date_index, after, limit), found);
        return found;
    }
    // A text may match often (found among the newest entries) or rarely (found only by reading
    // every description): try the newest entries first. Where they held a few matches, the rest
    // lie close behind, in date order; otherwise try more, then read the rest of the book.
    std::optional<Cursor> from = after;
    for (const int stage : {PROBE_ENTRIES, PROBE_ENTRIES * 8}) {
        const std::optional<Cursor> boundary = probe_boundary(db, r, from, stage);
        const std::size_t before = found.size();
        Sql probe;
        probe << "SELECT e.id, e.entry_date, e.description FROM journal_entries e";
        entry_terms(probe, r, driver, from, boundary, true);
        probe << " ORDER BY e.entry_date DESC, e.id DESC LIMIT ";
        probe.bind(std::int64_t{limit - static_cast<int>(found.size())});
        read_found(db, probe, found);
        if (!boundary || static_cast<int>(found.size()) >= limit) return found;
        from = boundary;
        if (found.size() - before >= FEW_MATCHES) {
            read_found(db,
                       select_entries(r, driver, Walk::date_index, from,
                                      limit - static_cast<int>(found.size())),
                       found);
            return found;
        }
    }
    const Walk walk = few_dated_entries(db, r, *from) ? Walk::date_index : Walk::scan;
    read_found(db, select_entries(r, driver, walk, from, limit - static_cast<int>(found.size())),
               found);
    return found;
}

Resolved resolve(const SearchConditions& conditions, BookId book,
                 std::optional<std::int64_t> account_id) {
    return Resolved{conditions, book, account_id, storage::utf8(conditions.folded_text)};
}

// Every matching entry as SQL over e, for counting and listing; no order.
Sql all_matches(SQLite::Database& db, const Resolved& r, const char* columns) {
    const Driver driver = choose_driver(db, r);
    Walk walk = Walk::driver;
    if (driver == Driver::none) walk = r.has_dates() ? Walk::date_index : Walk::scan;
    Sql sql;
    sql << "SELECT " << columns;
    from_clause(sql, r, driver, walk);
    entry_terms(sql, r, driver, std::nullopt, std::nullopt, walk == Walk::date_index);
    return sql;
}

}  // namespace

Result<ResultPage> search_page(const QString& db_path, BookId book,
                               const SearchConditions& conditions,
                               const std::optional<Cursor>& after, int limit) {
    try {
        SQLite::Database db = open_for_search(db_path);
        SQLite::Transaction snapshot(db);
        auto account = find_account(db, book, conditions);
        if (!account) return account.failure();
        const Resolved r = resolve(conditions, book, *account);
        const std::vector<Found> found = find_page(db, r, after, limit);
        ResultPage page;
        page.more = static_cast<int>(found.size()) >= limit;
        page.rows = with_lines(db, found);
        return page;
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Result<std::int64_t> count_matches(const QString& db_path, BookId book,
                                   const SearchConditions& conditions) {
    try {
        SQLite::Database db = open_for_search(db_path);
        SQLite::Transaction snapshot(db);
        auto account = find_account(db, book, conditions);
        if (!account) return account.failure();
        const Resolved r = resolve(conditions, book, *account);
        const Sql matches = all_matches(db, r, "1");
        SQLite::Statement count(db, "SELECT COUNT(*) FROM (" + matches.text + ")");
        matches.apply(count);
        count.executeStep();
        return count.getColumn(0).getInt64();
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Result<std::vector<std::int64_t>> matching_entry_ids(const QString& db_path, BookId book,
                                                     const SearchConditions& conditions) {
    try {
        SQLite::Database db = open_for_search(db_path);
        SQLite::Transaction snapshot(db);
        auto account = find_account(db, book, conditions);
        if (!account) return account.failure();
        const Resolved r = resolve(conditions, book, *account);
        const Sql matches = all_matches(db, r, "e.id");
        SQLite::Statement query(db, matches.text);
        matches.apply(query);
        std::vector<std::int64_t> ids;
        while (query.executeStep())
            ids.push_back(query.getColumn(0).getInt64());
        std::sort(ids.begin(), ids.end());
        return ids;
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Status export_results_csv(const QString& db_path, BookId book, const SearchConditions& conditions,
                          const QString& path) {
    auto ids = matching_entry_ids(db_path, book, conditions);
    if (!ids) return ids.failure();
    return journal::export_journal_csv(db_path, book, path, &*ids);
}

}  // namespace search
