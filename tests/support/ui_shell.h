#pragma once

#include "app/ui/window_openers.h"
#include "widgets/view_context.h"
#include "widgets/window_slot.h"

// What App hands the views, for a view tested on its own: a context whose entry points open the
// real windows, one of each kind, closed when book_windows tells of a change of book.
struct TestShell {
    explicit TestShell(const ViewContext& base);

    BookWindows book_windows;
    WindowOpeners openers;
    const ViewContext& ctx;
};
