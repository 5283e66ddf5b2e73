/*
 * Asks for a file and opens the import window on it, all within the step that makes a window for
 * the slot.
 */
#include "importing/ui/import_entry_points.h"

#include "importing/ui/import_window.h"
#include "widgets/dialogs.h"

namespace importing {

void start_import(WindowSlot<ImportWindow>& slot, QWidget* owner, const ViewContext& ctx,
                  OptionalBookId book, const std::function<void()>& on_imported) {
    if (!book) return;
    // The callback holds this call's arguments by reference, so it has to run before open returns.
    slot.open(ctx.book_windows, [&]() -> ImportWindow* {
        const auto path = ctx.dialogs->open_file(
            owner, QStringLiteral("開く"),
            {{QStringLiteral("CSVファイル"), QStringLiteral("*.csv")},
             {QStringLiteral("テキストファイル"), QStringLiteral("*.txt *.tsv")},
             {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}});
        if (!path || path->isEmpty()) return nullptr;
        return ImportWindow::open(owner, *book, *path, on_imported, ctx);
    });
}

}  // namespace importing
