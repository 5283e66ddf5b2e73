#pragma once

#include "bookkeeping/ids.h"
#include "journal/entry_draft.h"
#include "widgets/entry_points.h"
#include "widgets/view_context.h"
#include "widgets/window_slot.h"

#include <QPointer>
#include <QStringList>

#include <functional>

class JournalEntryWindow;
class QWidget;

// The one way the entry editor opens. An editor already open is brought to the front and keeps
// its content, whatever was asked for now; a stored entry with lines the editor cannot show is
// refused before any window appears (a database error is left to the editor, which reports it as
// it loads); otherwise a modal editor owned by owner opens on the subject and calls on_saved
// after each save.
struct EntryEditorOpener {
    ViewContext ctx;
    BookId book{0};
    QStringList accounts;
    std::function<void()> on_saved;

    void open(WindowSlot<JournalEntryWindow>& slot, QWidget* owner,
              const EditorSubject& subject) const;
};
