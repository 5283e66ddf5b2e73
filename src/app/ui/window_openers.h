#pragma once

#include "widgets/entry_points.h"
#include "widgets/view_context.h"
#include "widgets/window_slot.h"

class ImportWindow;
class JournalSearchWindow;
class StatementsWindow;
class TemplateListWindow;

// The windows of other subsystems that views offer (EntryPoints), opened here so that no view
// includes another subsystem's window: one of each kind for the current book, each closed when the
// book changes under it (ctx.book_windows).
class WindowOpeners {
  public:
    explicit WindowOpeners(const ViewContext& ctx);
    WindowOpeners(const WindowOpeners&) = delete;
    WindowOpeners& operator=(const WindowOpeners&) = delete;

    const EntryPoints& entry_points() const { return entry_points_; }
    // The context given, with these entry points.
    const ViewContext& context() const { return ctx_; }

    WindowSlot<JournalSearchWindow> search_window;
    WindowSlot<TemplateListWindow> template_window;
    WindowSlot<ImportWindow> import_window;
    WindowSlot<StatementsWindow> statements_window;

  private:
    void open_search(QWidget* owner, BookId book, const SearchHooks& hooks);
    void open_templates(QWidget* owner, BookId book,
                        const std::function<void(const journal::EntryDraft&)>& chosen);
    void open_statements(QWidget* owner, OptionalBookId book);

    ViewContext ctx_;
    EntryPoints entry_points_;
};
