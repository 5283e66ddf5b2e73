#pragma once

#include "bookkeeping/ids.h"
#include "journal/entry_draft.h"

#include <QStringList>

#include <functional>
#include <variant>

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

// What the journal view gives the search window: the book's accounts for its conditions, the
// view's opener of the entry editor, and what to call after the search changed the journal.
struct SearchHooks {
    QStringList accounts;
    OpenEntryEditor open_editor;
    std::function<void()> journal_changed;
};

// The windows of other subsystems a view offers, opened by App, so that no view includes another
// subsystem's window. Each takes the asking widget, which owns what opens, and the book; one
// window of each kind is kept for the current book, and asking again brings it to the front.
struct EntryPoints {
    // The search over the book's journal.
    std::function<void(QWidget* owner, BookId book, const SearchHooks& hooks)> open_search;
    // The book's templates; chosen gets the one applied as an editor's content, undated.
    std::function<void(QWidget* owner, BookId book,
                       std::function<void(const journal::EntryDraft&)> chosen)>
        open_templates;
    // Asks for a statement or journal file, then opens 「CSV取り込み」 for the book; imported runs
    // after entries were written.
    std::function<void(QWidget* owner, BookId book, std::function<void()> imported)> open_import;
    // 決算書・推移表; with no book, an "エラー" box and nothing opens.
    std::function<void(QWidget* owner, OptionalBookId book)> open_statements;
};
