#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/entry_draft.h"
#include "journal/journal_store.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace journal {

// A new entry made from an existing one: the same lines, or every line on the other side so that
// the two entries cancel.
enum class CopyKind { duplicate, reverse };

// What a reversal's description starts with.
inline const QString REVERSAL_PREFIX = QStringLiteral("取消: ");

// The editor's content for a new entry dated date_text, made from entry: its description (after
// REVERSAL_PREFIX for a reversal) and its lines as the editor shows them, each side in the
// entry's order.
EntryDraft copy_entry(const StoredEntry& entry, CopyKind kind, const QString& date_text);

// load_entry, then copy_entry; load_entry's failures.
Result<EntryDraft> load_entry_copy(const QString& db_path, EntryId id, CopyKind kind,
                                   const QString& date_text);

// What the difference key puts into an amount field: the other side's total less the total of
// this side's other lines, as plain digits, when that is more than zero. Amounts that are no
// whole number count as nothing, as in the balance status line; the sums are exact at any size.
std::optional<QString> balancing_amount(const QStringList& other_side,
                                        const QStringList& same_side_others);

}  // namespace journal
