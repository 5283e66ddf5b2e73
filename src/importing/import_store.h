#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "importing/import_plan.h"
#include "importing/statement_layout.h"
#include "storage/side_file.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the import remembers per book: the layout of each statement it has read, found again by
// the statement's header, and the rules that propose counter accounts. Kept in a file of its own
// beside the application database, with the templates file's guarantees: every change in one
// transaction, a missing file made, a damaged one set aside and replaced by an empty one.
namespace importing {

// The import settings file beside the application database at db_path.
QString import_settings_path(const QString& db_path);

// A layout as remembered: last_row is kept as the number of records left out at the end, since
// the next statement of the same kind has another length.
struct RememberedLayout {
    StatementLayout layout;
    int rows_left_at_end = 0;
    QString statement_account;  // the account's label when it was used
    friend bool operator==(const RememberedLayout&, const RememberedLayout&) = default;
};

struct KnownLayout {
    QString header;
    RememberedLayout remembered;
};

using storage::BookKey;
using storage::DamageNotice;

// Every operation is for one book (see storage::BookKey): what was kept under its id for a book
// of another name is removed first, in the same transaction, and never shown.

// The book's layouts, newest first. Failure: "データベースエラー".
bookkeeping::Result<std::vector<KnownLayout>> list_layouts(const QString& path, const BookKey& book,
                                                           const DamageNotice& notice);
// Remembers the layout under header for the book, replacing one there was. Failures:
// "入力エラー" for an empty header, "データベースエラー".
bookkeeping::Status save_layout(const QString& path, const BookKey& book, const QString& header,
                                const RememberedLayout& remembered, const DamageNotice& notice);

// The book's rules in the order they were made. Failure: "データベースエラー".
bookkeeping::Result<std::vector<ImportRule>> list_rules(const QString& path, const BookKey& book,
                                                        const DamageNotice& notice);
// Adds the rule, or gives an existing rule of the same text this account. Failures: "入力エラー"
// for an empty text or account, "データベースエラー".
bookkeeping::Status save_rule(const QString& path, const BookKey& book, const ImportRule& rule,
                              const DamageNotice& notice);

// Removes every layout and rule kept under the book id, for a book deleted or just made. A
// missing file stays missing. Failure: a "DBエラー: ..." diagnostic.
bookkeeping::Status forget_book(const QString& path, BookId book, const DamageNotice& notice);

// A remembered layout fitted to records: the header is looked for among the first records, and
// the rows placed after it. None when no layout's header is there.
std::optional<std::pair<StatementLayout, QString>> layout_for(
    const std::vector<KnownLayout>& known, const std::vector<CsvRecord>& records);

}  // namespace importing
