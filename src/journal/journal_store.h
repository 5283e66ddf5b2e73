#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/line_side.h"
#include "bookkeeping/result.h"
#include "journal/entry_draft.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace journal {

using bookkeeping::Result;
using bookkeeping::Status;

struct StoredLine {
    bookkeeping::LineSide side = bookkeeping::LineSide::other;
    std::int64_t code = 0;
    QString name;
    std::int64_t amount = 0;
    friend bool operator==(const StoredLine&, const StoredLine&) = default;
};

struct StoredEntry {
    QString entry_date;
    std::optional<QString> description;
    std::vector<StoredLine> lines;  // by ascending line id
};

// The entry with its debit and credit lines, for the editor. Failures: "エラー" when there is no
// such entry or it has lines the editor cannot show (see count_unshown_lines),
// "データベースエラー" for an engine error.
Result<StoredEntry> load_entry(const QString& db_path, EntryId id);

// The entry's lines that the editor cannot show: a type other than "debit" or "credit", or an
// account that is not in the entry's book. Saving an edit replaces every line with the shown
// ones, so such an entry is not edited at all rather than losing them. Failure:
// "データベースエラー".
Result<std::int64_t> count_unshown_lines(const QString& db_path, EntryId id);

// The warning that refuses to edit an entry with count lines the editor cannot show.
bookkeeping::Failure unshown_lines_refusal(std::int64_t count);

// Writes a new entry (entry_id none) or replaces the date, description and lines of an existing
// one of this book, in one transaction; an existing entry with lines the editor cannot show is
// refused as load_entry refuses it. Every check, the account lookups on the same connection
// included, finishes before the first write; a failure leaves the database unchanged.
Result<EntryId> save_entry(const QString& db_path, BookId book, std::optional<EntryId> entry_id,
                           const EntryDraft& draft);

// Deletes the entry's lines, then the entry, committed together, when the entry belongs to the
// book; a window may still hold an id that now names another book's entry. Failures: "エラー"
// when the book has no such entry, "データベースエラー".
Status delete_entry(const QString& db_path, BookId book, EntryId id);

}  // namespace journal
