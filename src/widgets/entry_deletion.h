#pragma once

#include "bookkeeping/ids.h"

#include <QString>

class QWidget;
struct ViewContext;

// Asks question under the journal's "仕訳の削除" title (by default the journal view's own
// question), deletes the book's entry and says so, all owned by owner. True when the entry is
// gone, so the caller refreshes what shows it.
bool confirm_and_delete_entry(
    QWidget* owner, const ViewContext& ctx, BookId book, EntryId entry_id,
    const QString& question = QStringLiteral("この仕訳を削除してもよろしいですか？"));
