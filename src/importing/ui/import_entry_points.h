#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"

#include <functional>

class QMenu;
class QWidget;

namespace importing {

// 「CSVから取り込み...」 on menu and Ctrl+I on view: asks for a file, then opens 「CSV取り込み」
// for the book book() gives (none without a book); one window at a time, raised when open again.
// on_imported runs after entries were written.
void add_import_entry_points(QWidget* view, QMenu* menu, const ViewContext& ctx,
                             const std::function<OptionalBookId()>& book,
                             const std::function<void()>& on_imported);

// The file dialog, then the window. Nothing happens without a book or when the dialog is
// cancelled.
void start_import(QWidget* view, const ViewContext& ctx, OptionalBookId book,
                  const std::function<void()>& on_imported);

}  // namespace importing
