/*
 * Shows a window before raising it and giving it focus.
 */
#include "widgets/raise_or_create.h"

void bring_to_front(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}
