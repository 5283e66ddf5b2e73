#include "search/journal_search.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/date_text.h"
#include "bookkeeping/text_fold.h"
#include "bookkeeping/whole_number.h"
#include "journal/journal_csv.h"
#include "reports/exact_sum.h"
#include "search/search_sql.h"
#include "search/text_index.h"
#include "storage/database.h"

#include <algorithm>
#include <string>

namespace search {

namespace {

using bookkeeping::Failure;
using sql::Index;
using sql::LineStart;
using sql::Sql;
using sql::Terms;
using sql::Walk;

Failure input_error(const QString& text) {
    return bookkeeping::warning(QStringLiteral("入力エラー"), text);
}

Failure database_error(const std::exception& e) {
    return bookkeeping::error(QStringLiteral("データベースエラー"),
                              QStringLiteral("検索に失敗しました: ") + storage::engine_message(e));
}

// A blank field is no condition; anything else must be a date.
Result<std::optional<QString>> read_date(const QString& text, const QString& field) {
    return bookkeeping::read_date_field(
        text, field + QStringLiteral("が正しい日付ではありません。YYYY-MM-DD "
                                     "の形式で入力してください。"));
}

bool is_yen(QChar c) {
    return c == QChar(0x00A5) || c == QChar(0xFFE5);
}

bool is_comma(QChar c) {
    return c == QLatin1Char(',') || c == QChar(0xFF0C);
}

// The amount as the program shows it ("1,000", "¥1,000") turned into what the whole-number rule
// reads: a yen sign before the digits (before or after a sign) and commas between groups of three
// digits are dropped. Text that is not so written is left for the rule to refuse.
QString without_amount_marks(const QString& text) {
    QString t = text.trimmed();
    const auto signed_at = [&t](qsizetype at) {
        return t.size() > at && (t[at] == QLatin1Char('-') || t[at] == QLatin1Char('+'));
    };
    if (!t.isEmpty() && is_yen(t[0])) {
        t.remove(0, 1);
    } else if (signed_at(0) && t.size() > 1 && is_yen(t[1])) {
        t.remove(1, 1);
    }
    const qsizetype sign = signed_at(0) ? 1 : 0;
    if (std::none_of(t.cbegin(), t.cend(), is_comma)) return t;
    const QString digits = t.mid(sign);
    qsizetype group = 0;
    bool first = true;
    for (const QChar c : digits) {
        if (is_comma(c)) {
            if (group == 0 || group > 3 || (!first && group != 3)) return text;
            first = false;
            group = 0;
        } else if (c.isDigit()) {
            ++group;
        } else {
            return text;
        }
    }
    if (group != 3) return text;
    QString plain = t.left(sign);
    for (const QChar c : digits) {
        if (!is_comma(c)) plain += c;
    }
    return plain;
}

Result<std::optional<std::int64_t>> read_amount(const QString& text, const QString& field) {
    if (text.trimmed().isEmpty()) return std::optional<std::int64_t>();
    const auto number = bookkeeping::parse_whole_number(without_amount_marks(text));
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
        if (code.ok()) {
            conditions.account_code = code.value;
        } else {
            conditions.account_name = account;
        }
        conditions.side = input.side;
    }
    conditions.folded_text = bookkeeping::fold(input.text.trimmed());
    return conditions;
}

namespace {

// The planner's thresholds. A line condition matching at most LINES_CAP lines is cheaper to
// start from (its index, then each entry by id) than walking the journal in date order; a text
// condition is tried on the newest PROBE_ENTRIES entries; when they hold FEW_MATCHES or more the
// rest is walked in date order, otherwise eight times as many are tried before the rest of the
// book is read.
constexpr int LINES_CAP = 2000;
constexpr int PROBE_ENTRIES = 1000;
constexpr int DATE_WALK_CAP = 50000;
constexpr std::size_t FEW_MATCHES = 5;

Terms terms_of(const SearchPlan& plan) {
    return Terms{plan.conditions, plan.book, plan.account_id,
                 storage::utf8(plan.conditions.folded_text)};
}

LineStart line_start(Start start) {
    return start == Start::amount_lines    ? LineStart::amount
           : start == Start::account_lines ? LineStart::account
           : start == Start::text_index    ? LineStart::text_index
                                           : LineStart::none;
}

struct Starts {
    Start start;
    Start fallback;
};

// The line condition that matches fewest lines, or the text index when its candidates are fewer
// still, when few enough to start from; otherwise the date index, or the newest entries first for
// a text. The fallback is the choice without the text index.
Starts choose_start(SQLite::Database& db, const Terms& t,
                    std::optional<std::int64_t> text_candidates) {
    std::optional<Start> best;
    std::int64_t fewest = LINES_CAP + 1;
    if (t.has_amount()) {
        Sql lines;
        lines << "SELECT 1 FROM journal_details d WHERE 1";
        sql::amount_terms(lines, t, Index::may_use);
        const std::int64_t n = sql::capped_count(db, lines, LINES_CAP + 1);
        if (n < fewest) {
            best = Start::amount_lines;
            fewest = n;
        }
    }
    if (t.account_id) {
        Sql lines;
        lines << "SELECT 1 FROM journal_details d WHERE d.account_id = ";
        lines.bind(*t.account_id);
        const std::int64_t n = sql::capped_count(db, lines, LINES_CAP + 1);
        if (n < fewest) {
            best = Start::account_lines;
            fewest = n;
        }
    }
    const Start fallback = best ? *best : t.needle.empty() ? Start::date_index : Start::newest_text;
    if (text_candidates && *text_candidates < fewest) return {Start::text_index, fallback};
    return {fallback, fallback};
}

// How many entries the text index holds the text in, counting no further than cap; none when the
// index cannot be used.
std::optional<std::int64_t> text_candidates(SQLite::Database& db, const QString& db_path,
                                            const Terms& t) {
    if (!TextIndex::instance().current(db, db_path)) return std::nullopt;
    try {
        Sql candidates;
        candidates << "SELECT 1 FROM " << TEXT_INDEX_SCHEMA
                   << ".descriptions WHERE descriptions MATCH ";
        candidates.bind(search::match_phrase(t.needle));
        return sql::capped_count(db, candidates, LINES_CAP + 1);
    } catch (const std::exception&) {
        TextIndex::instance().distrust(db_path);
        return std::nullopt;
    }
}

// Runs read(db, start) on a search connection in one read transaction, by the plan's start, or by
// its fallback when the text index cannot be used: not checked in this process, not reflecting
// the database as the transaction sees it, or failing partway. The index never causes an error.
template <typename Read>
auto read_by_plan(const QString& db_path, const SearchPlan& plan, Read read) {
    if (plan.start == Start::text_index) {
        try {
            SQLite::Database db = sql::open_for_search(db_path);
            if (TextIndex::instance().attach(db, db_path)) {
                SQLite::Transaction snapshot(db);
                if (TextIndex::instance().current(db, db_path)) return read(db, Start::text_index);
            }
        } catch (const std::exception&) {
            TextIndex::instance().distrust(db_path);
        }
    }
    SQLite::Database db = sql::open_for_search(db_path);
    SQLite::Transaction snapshot(db);
    return read(db, plan.start == Start::text_index ? plan.fallback : plan.start);
}

// The book's account the conditions name; none when they name no account.
Result<std::optional<std::int64_t>> find_account(SQLite::Database& db, BookId book,
                                                 const SearchConditions& conditions) {
    if (conditions.account_code) {
        SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND code = ?");
        query.bind(1, raw(book));
        query.bind(2, *conditions.account_code);
        if (!query.executeStep())
            return input_error(QStringLiteral("勘定科目「%1」はこの帳簿にありません。")
                                   .arg(QString::number(*conditions.account_code)));
        return std::optional<std::int64_t>(query.getColumn(0).getInt64());
    }
    if (conditions.account_name.isEmpty()) return std::optional<std::int64_t>();
    // Names are unique within a book, so a name names one account or none.
    SQLite::Statement query(db, "SELECT id FROM accounts WHERE book_id = ? AND name = ?");
    query.bind(1, raw(book));
    query.bind(2, storage::utf8(conditions.account_name));
    if (!query.executeStep())
        return input_error(QStringLiteral("勘定科目「%1」はこの帳簿にありません。"
                                          "一覧から選んでください。")
                               .arg(conditions.account_name));
    return std::optional<std::int64_t>(query.getColumn(0).getInt64());
}

void read_found(SQLite::Database& db, const Sql& sql, std::vector<journal::PageRow>& found) {
    SQLite::Statement query(db, sql.text);
    sql.apply(query);
    while (query.executeStep()) {
        found.push_back({EntryId{query.getColumn(0).getInt64()},
                         storage::text_or_empty(query.getColumn(1)),
                         storage::optional_text(query.getColumn(2)),
                         {},
                         {}});
    }
}

// The entry `entries` places after the cursor in date order, within the dates; none when fewer
// remain.
std::optional<Cursor> probe_boundary(SQLite::Database& db, const Terms& t,
                                     const std::optional<Cursor>& after, int entries) {
    Sql sql;
    sql << "SELECT e.entry_date, e.id FROM journal_entries e";
    sql::date_walk_terms(sql, " WHERE ", t, after, std::nullopt, Index::may_use);
    sql << " ORDER BY e.entry_date DESC, e.id DESC LIMIT 1 OFFSET ";
    sql.bind(std::int64_t{entries - 1});
    SQLite::Statement query(db, sql.text);
    sql.apply(query);
    if (!query.executeStep()) return std::nullopt;
    return Cursor{storage::text_or_empty(query.getColumn(0)), query.getColumn(1).getInt64()};
}

// Whether the dates leave few enough entries after the cursor to walk them through the index.
bool few_dated_entries(SQLite::Database& db, const Terms& t, const Cursor& after) {
    if (!t.has_dates()) return false;
    Sql entries;
    entries << "SELECT 1 FROM journal_entries e";
    sql::date_walk_terms(entries, " WHERE ", t, after, std::nullopt, Index::may_use);
    return sql::capped_count(db, entries, DATE_WALK_CAP + 1) <= DATE_WALK_CAP;
}

// A text may match often (found among the newest entries) or rarely (found only by reading
// every description): the newest entries are tried first. Where they held a few matches, the
// rest lie close behind, in date order; otherwise more are tried, then the rest of the book read.
void find_text_page(SQLite::Database& db, const Terms& t, const std::optional<Cursor>& after,
                    int limit, std::vector<journal::PageRow>& found) {
    const auto left = [&] { return limit - static_cast<int>(found.size()); };
    std::optional<Cursor> from = after;
    for (const int stage : {PROBE_ENTRIES, PROBE_ENTRIES * 8}) {
        const std::optional<Cursor> boundary = probe_boundary(db, t, from, stage);
        const std::size_t before = found.size();
        read_found(
            db, sql::newest_entries(t, LineStart::none, Walk::date_index, from, boundary, left()),
            found);
        if (!boundary || left() <= 0) return;
        from = boundary;
        if (found.size() - before >= FEW_MATCHES) {
            read_found(db,
                       sql::newest_entries(t, LineStart::none, Walk::date_index, from, std::nullopt,
                                           left()),
                       found);
            return;
        }
    }
    const Walk walk = few_dated_entries(db, t, *from) ? Walk::date_index : Walk::whole_table;
    read_found(db, sql::newest_entries(t, LineStart::none, walk, from, std::nullopt, left()),
               found);
}

// Every match, whichever the order, from the start.
Sql all_matches(Start from, const Terms& t, const char* columns) {
    const LineStart start = line_start(from);
    Walk walk = Walk::from_lines;
    if (start == LineStart::none) walk = t.has_dates() ? Walk::date_index : Walk::whole_table;
    return sql::matching_entries(t, start, walk, columns);
}

// The exact value of a split sum, however large.
bookkeeping::WideSum exact_total(const reports::SplitSum& sum) {
    bookkeeping::WideSum total;
    total.add(sum.high);
    for (int bit = 0; bit < 32; ++bit) {
        bookkeeping::WideSum negated;
        negated.subtract(total);
        total.subtract(negated);
    }
    total.add(sum.low);
    return total;
}

}  // namespace

Result<SearchPlan> plan_search(const QString& db_path, BookId book,
                               const SearchConditions& conditions) {
    try {
        SQLite::Database db = sql::open_for_search(db_path);
        const bool attached =
            indexable(conditions.folded_text) && TextIndex::instance().attach(db, db_path);
        SQLite::Transaction snapshot(db);
        auto account = find_account(db, book, conditions);
        if (!account) return account.failure();
        SearchPlan plan{book, conditions, *account, Start::date_index, Start::date_index};
        const Terms t = terms_of(plan);
        const Starts starts =
            choose_start(db, t, attached ? text_candidates(db, db_path, t) : std::nullopt);
        plan.start = starts.start;
        plan.fallback = starts.fallback;
        return plan;
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Result<ResultPage> search_page(const QString& db_path, const SearchPlan& plan,
                               const std::optional<Cursor>& after, int limit) {
    try {
        const Terms t = terms_of(plan);
        std::vector<journal::PageRow> found =
            read_by_plan(db_path, plan, [&](SQLite::Database& db, Start start) {
                std::vector<journal::PageRow> rows;
                switch (start) {
                    case Start::amount_lines:
                    case Start::account_lines:
                    case Start::text_index:
                        read_found(db,
                                   sql::newest_entries(t, line_start(start), Walk::from_lines,
                                                       after, std::nullopt, limit),
                                   rows);
                        break;
                    case Start::date_index:
                        read_found(db,
                                   sql::newest_entries(t, LineStart::none, Walk::date_index, after,
                                                       std::nullopt, limit),
                                   rows);
                        break;
                    case Start::newest_text:
                        find_text_page(db, t, after, limit, rows);
                        break;
                }
                journal::read_page_lines(db, rows);
                return rows;
            });
        ResultPage page;
        page.more = static_cast<int>(found.size()) >= limit;
        page.rows.reserve(found.size());
        for (journal::PageRow& row : found) {
            bookkeeping::WideSum debit_total;
            for (const journal::SummaryLine& line : row.debit_lines)
                debit_total.add(line.amount);
            page.rows.push_back({row.id, std::move(row.entry_date), std::move(row.description),
                                 std::move(row.debit_lines), std::move(row.credit_lines),
                                 std::move(debit_total)});
        }
        return page;
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Result<MatchSummary> summarize_matches(const QString& db_path, const SearchPlan& plan) {
    try {
        const Terms t = terms_of(plan);
        return read_by_plan(db_path, plan, [&](SQLite::Database& db, Start start) {
            MatchSummary summary;
            {
                const Sql matches = all_matches(start, t, "1");
                SQLite::Statement count(db, "SELECT COUNT(*) FROM (" + matches.text + ")");
                matches.apply(count);
                count.executeStep();
                summary.count = count.getColumn(0).getInt64();
            }
            // Each half of an amount sums without overflow however many lines there are.
            const Sql matches = all_matches(start, t, "e.id AS id");
            SQLite::Statement sum(
                db, "SELECT SUM(d.amount >> 32), SUM(d.amount & 4294967295) FROM (" + matches.text +
                        ") m CROSS JOIN journal_details d ON d.entry_id = m.id "
                        "WHERE d.type = 'debit'");
            matches.apply(sum);
            sum.executeStep();
            summary.total = exact_total({sum.getColumn(0).getInt64(), sum.getColumn(1).getInt64()});
            return summary;
        });
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

MatchSummary summarize_rows(const std::vector<ResultRow>& rows) {
    MatchSummary summary;
    summary.count = static_cast<std::int64_t>(rows.size());
    for (const ResultRow& row : rows) {
        bookkeeping::WideSum negated;
        negated.subtract(row.debit_total);
        summary.total.subtract(negated);
    }
    return summary;
}

QString delete_question(const ResultRow& row) {
    const QString description = row.description.value_or(QString());
    return QStringLiteral("この仕訳を削除してもよろしいですか？\n\n日付: %1\n摘要: %2\n金額: %3")
        .arg(row.entry_date, description.isEmpty() ? QStringLiteral("（なし）") : description,
             row.debit_total.grouped());
}

Result<std::vector<std::int64_t>> matching_entry_ids(const QString& db_path,
                                                     const SearchPlan& plan) {
    try {
        const Terms t = terms_of(plan);
        return read_by_plan(db_path, plan, [&](SQLite::Database& db, Start start) {
            const Sql matches = all_matches(start, t, "e.id");
            SQLite::Statement query(db, matches.text);
            matches.apply(query);
            std::vector<std::int64_t> ids;
            while (query.executeStep())
                ids.push_back(query.getColumn(0).getInt64());
            std::sort(ids.begin(), ids.end());
            return ids;
        });
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Status export_results_csv(const QString& db_path, const SearchPlan& plan, const QString& path) {
    auto ids = matching_entry_ids(db_path, plan);
    if (!ids) return ids.failure();
    return journal::export_journal_csv(db_path, plan.book, path, &*ids);
}

}  // namespace search
