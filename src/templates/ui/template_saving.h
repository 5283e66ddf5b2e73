#pragma once

#include "bookkeeping/ids.h"
#include "journal/entry_draft.h"
#include "widgets/view_context.h"

#include <QStringList>

class QWidget;

// Asks a name and keeps the draft's description and lines (the date aside) as a template of the
// book, asking first before the content of a template of the same name is replaced.
void save_draft_as_template(QWidget* owner, const ViewContext& ctx, BookId book,
                            const journal::EntryDraft& draft, const QStringList& account_labels);
