#pragma once

#include "bookkeeping/ids.h"
#include "journal/entry_draft.h"
#include "widgets/view_context.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <variant>

class JournalEntryWindow;
class QWidget;

// What the entry editor opens on: a new empty entry, a stored entry, or a new entry filled from
// a draft (a copy, a reversal, a template).
struct NewEntry {
    friend bool operator==(const NewEntry&, const NewEntry&) = default;
};
using EditorSubject = std::variant<NewEntry, EntryId, journal::EntryDraft>;

// How a window other than the journal view asks for the editor: the journal view's own opener,
// with the asking window as the editor's owner.
using OpenEntryEditor = std::function<void(QWidget* owner, const EditorSubject&)>;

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

    void open(QPointer<JournalEntryWindow>& slot, QWidget* owner,
              const EditorSubject& subject) const;
};
