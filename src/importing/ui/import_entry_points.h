#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"
#include "widgets/window_slot.h"

#include <functional>

class ImportWindow;
class QWidget;

namespace importing {

// The file dialog, then 「CSV取り込み」 for the book, owned by owner and held in slot; a window
// already held is only brought to the front. Nothing happens without a book or when the dialog is
// cancelled. on_imported runs after entries were written.
void start_import(WindowSlot<ImportWindow>& slot, QWidget* owner, const ViewContext& ctx,
                  OptionalBookId book, const std::function<void()>& on_imported);

}  // namespace importing
