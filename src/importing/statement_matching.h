#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "importing/statement_layout.h"

#include <QString>

#include <optional>
#include <vector>

namespace importing {

// What the book already says about a statement's rows, by row.
struct StatementMatches {
    // The counter account of the newest entry whose description matches the row's once folded
    // (as the search folds), with the statement's account on the other side.
    std::vector<std::optional<AccountId>> history;
    // Whether the book has a line on the statement's account with the row's date, side and
    // amount. Each line of the book stands for one row: two like rows need two like lines.
    std::vector<bool> duplicate;
};

// Reads the statement account's lines once, through the account's index, on one snapshot.
// Rows with an error get no match. Failure: "データベースエラー".
bookkeeping::Result<StatementMatches> match_statement(const QString& db_path, BookId book,
                                                      AccountId statement_account,
                                                      const std::vector<StatementRow>& rows);

// The key descriptions are matched by: the folded text as UTF-8.
std::string description_key(const QString& description);

}  // namespace importing

namespace importing {

struct ImportEntry;

// Whether the book already has an entry with the same date, description and lines (accounts,
// sides, amounts, in any order), counted as for statements. Entries without lines match nothing.
// Failure: "データベースエラー".
bookkeeping::Result<std::vector<bool>> match_entries(
    const QString& db_path, BookId book, const std::vector<const ImportEntry*>& entries);

}  // namespace importing
