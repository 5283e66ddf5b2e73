#pragma once

#include "bookkeeping/ids.h"

class QWidget;
struct ViewContext;

// Asks the journal's "仕訳の削除" question, deletes the entry and says so, all owned by owner.
// True when the entry is gone, so the caller refreshes what shows it.
bool confirm_and_delete_entry(QWidget* owner, const ViewContext& ctx, EntryId entry_id);
