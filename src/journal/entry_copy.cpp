/*
 * Turns a stored entry back into editor text for a new draft, and works out the amount that would
 * even out two sides. load_entry_copy reads the entry and passes it to copy_entry, which touches
 * no database. The draft keeps no link to the entry it came from.
 */
#include "journal/entry_copy.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/line_side.h"
#include "bookkeeping/whole_number.h"
#include "journal/balance_status.h"

namespace journal {

EntryDraft copy_entry(const StoredEntry& entry, CopyKind kind, const QString& date_text) {
    EntryDraft draft;
    draft.date_text = date_text;
    // A duplicate of an entry without a description has an empty one, which check_header refuses
    // until it is filled in; a reversal still has the prefix.
    const QString description = entry.description.value_or(QString());
    draft.description = kind == CopyKind::reverse ? REVERSAL_PREFIX + description : description;
    const bool swap = kind == CopyKind::reverse;
    for (const StoredLine& line : entry.lines) {
        const DraftLine shown{bookkeeping::account_label(line.code, line.name),
                              bookkeeping::format_plain(line.amount)};
        if (line.side == bookkeeping::LineSide::debit) {
            (swap ? draft.credit_lines : draft.debit_lines).push_back(shown);
        } else if (line.side == bookkeeping::LineSide::credit) {
            (swap ? draft.debit_lines : draft.credit_lines).push_back(shown);
        }
    }
    return draft;
}

Result<EntryDraft> load_entry_copy(const QString& db_path, EntryId id, CopyKind kind,
                                   const QString& date_text) {
    const auto entry = load_entry(db_path, id);
    if (!entry) return entry.failure();
    return copy_entry(*entry, kind, date_text);
}

std::optional<QString> balancing_amount(const QStringList& other_side,
                                        const QStringList& same_side_others) {
    // With 1000 opposite and 300 and 200 on this side, the result is 500. With 1000 against 1000
    // or more there is none.
    bookkeeping::WideSum amount = typed_total(other_side);
    amount.subtract(typed_total(same_side_others));
    if (amount.is_negative() || amount == bookkeeping::WideSum{}) return std::nullopt;
    return amount.plain();
}

}  // namespace journal
