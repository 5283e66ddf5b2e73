#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/entry_draft.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace journal {

using bookkeeping::Result;
using bookkeeping::Status;

// The book's account labels by ascending code. Failure: a "DBエラー: {error}" diagnostic.
Result<QStringList> load_account_labels(const QString& db_path, BookId book);

struct StoredLine {
    QString type;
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

// Failures: "エラー" when there is no such entry, "データベースエラー" for an engine error.
Result<StoredEntry> load_entry(const QString& db_path, EntryId id);

// Writes a new entry (entry_id none) or replaces the date, description and lines of an existing
// one of this book, in one transaction. Every check, the account lookups on the same connection
// included, finishes before the first write; a failure leaves the database unchanged.
Result<EntryId> save_entry(const QString& db_path, BookId book, std::optional<EntryId> entry_id,
                           const EntryDraft& draft);

// Deletes the entry's lines, then the entry, committed together. Failure: "データベースエラー".
Status delete_entry(const QString& db_path, EntryId id);

}  // namespace journal
