#pragma once

#include "bookkeeping/amounts.h"
#include "bookkeeping/ids.h"
#include "bookkeeping/line_side.h"
#include "bookkeeping/result.h"
#include "journal/journal_page.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace search {

using bookkeeping::Result;
using bookkeeping::Status;

// The side an account condition asks for: 借方, 貸方 or どちらでも. A line whose type is neither
// debit nor credit is on no side a filter can ask for.
enum class SideFilter { either, debit, credit };

// The line side a filter keeps; none for either.
constexpr std::optional<bookkeeping::LineSide> wanted_side(SideFilter filter) {
    switch (filter) {
        case SideFilter::debit:
            return bookkeeping::LineSide::debit;
        case SideFilter::credit:
            return bookkeeping::LineSide::credit;
        case SideFilter::either:
            break;
    }
    return std::nullopt;
}

// What the search window's fields hold, as typed.
struct SearchInput {
    QString date_from;
    QString date_to;
    QString amount_from;
    QString amount_to;
    QString account;
    SideFilter side = SideFilter::either;
    QString text;
};

// Checked conditions; an absent one matches every entry. All given ones must hold together.
struct SearchConditions {
    std::optional<QString> date_from;  // date text, inclusive
    std::optional<QString> date_to;
    std::optional<std::int64_t> amount_from;  // some line's amount, inclusive
    std::optional<std::int64_t> amount_to;
    std::optional<std::int64_t> account_code;  // some line of this account ...
    QString account_name;  // ... or of the account of this name, when no code was typed ...
    SideFilter side = SideFilter::either;  // ... on this side
    QString folded_text;                   // fold() of the typed text; empty for none

    friend bool operator==(const SearchConditions&, const SearchConditions&) = default;
};

// Reads the typed fields without touching the database. Blank fields are absent conditions; the
// same amount in both fields is an exact amount, typed as the program shows amounts or not
// ("1,000", "¥1,000", full-width digits). An account is a code or a label, or else a name to be
// found in the book. Failure: "入力エラー" naming the field.
Result<SearchConditions> read_conditions(const SearchInput& input);

// How a search finds its entries. Chosen once per search, from the conditions and how many lines
// the book holds for them, and kept for every page and the count: each plan lists the same
// entries, and only their cost differs.
enum class Start {
    amount_lines,   // few lines match the amount: those lines, then each entry by id
    account_lines,  // few lines are on the account: likewise
    date_index,     // the book's date index, newest first
    newest_text,    // a text: the newest entries first, then the rest of the book
    text_index,     // a text of three characters or more in few descriptions: the text index's
                    // candidates, then each entry by id
};

struct SearchPlan {
    BookId book{0};
    SearchConditions conditions;
    std::optional<std::int64_t> account_id;  // the book's account the conditions name
    Start start = Start::date_index;
    // The start taken instead of text_index while the text index does not reflect the database.
    Start fallback = Start::date_index;
};

// Resolves the account in the book and chooses the start. Failures: "入力エラー" for an account
// that is not in the book, "データベースエラー".
Result<SearchPlan> plan_search(const QString& db_path, BookId book,
                               const SearchConditions& conditions);

// One listed entry: each side's lines by ascending line id, as the journal's cards show them, and
// the sum of its debit lines.
struct ResultRow {
    EntryId id;
    QString entry_date;
    std::optional<QString> description;
    std::vector<journal::SummaryLine> debit_lines;
    std::vector<journal::SummaryLine> credit_lines;
    bookkeeping::WideSum debit_total;
};

// Where the next page starts: after this entry in the journal's order (newest first, then higher
// id first).
struct Cursor {
    QString entry_date;
    std::int64_t id = 0;
};

struct ResultPage {
    std::vector<ResultRow> rows;
    bool more = false;  // whether entries after the last row may still match
};

// Up to limit matching entries of the book that have lines, newest first, starting after the
// cursor (from the newest when none). Each page costs about what its own rows cost, however many
// entries match. Failure: "データベースエラー".
Result<ResultPage> search_page(const QString& db_path, const SearchPlan& plan,
                               const std::optional<Cursor>& after, int limit);

// How many entries match, and the sum of their debit lines (the 金額 of every listed row), exact
// at any size.
struct MatchSummary {
    std::int64_t count = 0;
    bookkeeping::WideSum total;
    friend bool operator==(const MatchSummary&, const MatchSummary&) = default;
};

// Counts and sums every match. Failure: "データベースエラー".
Result<MatchSummary> summarize_matches(const QString& db_path, const SearchPlan& plan);

// The summary of rows already read, when they are every match.
MatchSummary summarize_rows(const std::vector<ResultRow>& rows);

// Every matching entry's id, ascending. Failure: "データベースエラー".
Result<std::vector<std::int64_t>> matching_entry_ids(const QString& db_path,
                                                     const SearchPlan& plan);

// The journal's delete question, naming the entry by its date, description and amount.
QString delete_question(const ResultRow& row);

// Writes the matching entries as the journal CSV writes the whole journal: same header, record
// order and encoding, reading the matches alone. Reads everything before the file is created.
// Failures as the journal CSV's.
Status export_results_csv(const QString& db_path, const SearchPlan& plan, const QString& path);

}  // namespace search
