#include "widgets/window_slot.h"

void BookWindows::keep(QWidget* window) {
    // Deleted at once, not closed: a window that asks before closing must not stay for a book
    // that is gone.
    connect(this, &BookWindows::book_changed, window, [window] { delete window; });
}

void bring_to_front(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
