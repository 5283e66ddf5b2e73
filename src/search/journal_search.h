#pragma once

#include "bookkeeping/amounts.h"
#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/journal_page.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace search {

using bookkeeping::Result;
using bookkeeping::Status;

enum class Side { either, debit, credit };

// What the search window's fields hold, as typed.
struct SearchInput {
    QString date_from;
    QString date_to;
    QString amount_from;
    QString amount_to;
    QString account;
    Side side = Side::either;
    QString text;
};

// Checked conditions; an absent one matches every entry. All given ones must hold together.
struct SearchConditions {
    std::optional<QString> date_from;  // date text, inclusive
    std::optional<QString> date_to;
    std::optional<std::int64_t> amount_from;  // some line's amount, inclusive
    std::optional<std::int64_t> amount_to;
    std::optional<std::int64_t> account_code;  // some line of this account ...
    Side side = Side::either;                  // ... on this side
    QString folded_text;                       // fold() of the typed text; empty for none

    friend bool operator==(const SearchConditions&, const SearchConditions&) = default;
};

// Reads the typed fields without touching the database. Blank fields are absent conditions; the
// same amount in both fields is an exact amount. Failure: "入力エラー" naming the field.
Result<SearchConditions> read_conditions(const SearchInput& input);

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
// entries match. Failures: "入力エラー" for an account code that is not in the book,
// "データベースエラー".
Result<ResultPage> search_page(const QString& db_path, BookId book,
                               const SearchConditions& conditions,
                               const std::optional<Cursor>& after, int limit);

// The number of matching entries that have lines. Failure: "データベースエラー".
Result<std::int64_t> count_matches(const QString& db_path, BookId book,
                                   const SearchConditions& conditions);

// Every matching entry's id, ascending. Failure as search_page.
Result<std::vector<std::int64_t>> matching_entry_ids(const QString& db_path, BookId book,
                                                     const SearchConditions& conditions);

// Writes the matching entries as the journal CSV writes the whole journal: same header, record
// order and encoding. Reads everything before the file is created. Failures as the journal CSV's.
Status export_results_csv(const QString& db_path, BookId book, const SearchConditions& conditions,
                          const QString& path);

}  // namespace search
