/*
 * Opens the editor through the slot, handing it a lambda that either builds the modal window or
 * reports the refusal and returns null, in which case no window appears.
 */
#include "journal/ui/entry_opener.h"

#include "journal/journal_store.h"
#include "journal/ui/journal_entry_window.h"
#include "widgets/dialogs.h"

void EntryEditorOpener::open(WindowSlot<JournalEntryWindow>& slot, QWidget* owner,
                             const EditorSubject& subject) const {
    const auto* stored = std::get_if<EntryId>(&subject);
    const bool made = slot.open(ctx.book_windows, [&]() -> JournalEntryWindow* {
        if (stored) {
            const auto unshown = journal::count_unshown_lines(ctx.db_path, *stored);
            if (unshown && *unshown > 0) {
                report(*ctx.dialogs, owner, journal::unshown_lines_refusal(*unshown));
                return nullptr;
            }
        }
        auto* window =
            new JournalEntryWindow(owner, accounts, book, on_saved,
                                   stored ? std::optional<EntryId>(*stored) : std::nullopt, ctx);
        window->setWindowModality(Qt::ApplicationModal);
        return window;
    });
    if (!made) return;
    // Reached only when this call made the window, so a draft never overwrites what the user has
    // in an editor that was already open.
    if (const auto* draft = std::get_if<journal::EntryDraft>(&subject)) slot->fill_from(*draft);
}
