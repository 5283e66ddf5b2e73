/*
 * Opens the search, template, import and statements windows on behalf of the views. The
 * constructor fills a table of entry points and puts its address into this object's own context,
 * so a view or window given that context can open the others without knowing their classes. Each
 * kind of window has one slot, and the slot is given a function that builds the window for the
 * asked book.
 */
#include "app/ui/window_openers.h"

#include "importing/ui/import_entry_points.h"
#include "importing/ui/import_window.h"
#include "search/ui/journal_search_window.h"
#include "statements/ui/statements_window.h"
#include "templates/template_store.h"
#include "templates/ui/template_list_window.h"
#include "widgets/dialogs.h"

// The entry points capture this, and ctx_ points at a member, so the object must stay in place and
// outlive whoever calls through them.
WindowOpeners::WindowOpeners(const ViewContext& ctx) : ctx_(ctx) {
    ctx_.entry_points = &entry_points_;
    entry_points_.open_search = [this](QWidget* owner, BookId book, const SearchHooks& hooks) {
        open_search(owner, book, hooks);
    };
    entry_points_.open_templates =
        [this](QWidget* owner, BookId book,
               const std::function<void(const journal::EntryDraft&)>& chosen) {
            open_templates(owner, book, chosen);
        };
    entry_points_.open_import = [this](QWidget* owner, BookId book,
                                       const std::function<void()>& imported) {
        // Here the slot itself is passed on, so start_import decides when the window is built.
        importing::start_import(import_window, owner, ctx_, book, imported);
    };
    entry_points_.open_statements = [this](QWidget* owner, OptionalBookId book) {
        open_statements(owner, book);
    };
}

void WindowOpeners::open_search(QWidget* owner, BookId book, const SearchHooks& hooks) {
    search_window.open(ctx_.book_windows, [&] {
        return new JournalSearchWindow(owner, book, hooks.accounts, hooks.open_editor,
                                       hooks.journal_changed, ctx_);
    });
}

void WindowOpeners::open_templates(QWidget* owner, BookId book,
                                   const std::function<void(const journal::EntryDraft&)>& chosen) {
    template_window.open(ctx_.book_windows, [&] {
        auto* window = new TemplateListWindow(
            owner, book,
            [chosen](const templates::TemplateContent& content) {
                chosen(templates::draft_from_template(content, QString()));
            },
            ctx_);
        // Set before the window is handed over to be shown, since modality changed on a visible
        // window has no effect until it is shown again.
        window->setWindowModality(Qt::ApplicationModal);
        return window;
    });
}

void WindowOpeners::open_statements(QWidget* owner, OptionalBookId book) {
    if (!book) {
        ctx_.dialogs->message(owner, MessageKind::warning, QStringLiteral("エラー"),
                              QStringLiteral("表示対象の帳簿がありません。"));
        return;
    }
    // Only where no one tells of book changes (a view tested alone) can another book's be held.
    if (statements_window && statements_window->book() != *book) {
        // Deleted at once rather than closed, so the slot is empty when open runs. With book 3
        // held and book 5 asked for, the window of 3 goes and one for 5 is built.
        delete statements_window.data();
        statements_window.clear();
    }
    statements_window.open(ctx_.book_windows, [&] {
        // The parent is the owner's top-level window, not the view inside it; a null owner gives a
        // window without a parent.
        return new StatementsWindow(owner ? owner->window() : nullptr, *book, ctx_);
    });
}
