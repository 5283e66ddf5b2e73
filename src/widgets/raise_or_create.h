#pragma once

#include <QPointer>
#include <QWidget>

// Shows the window, brings it to the front and gives it the focus.
void bring_to_front(QWidget* window);

// The one window a view keeps of a kind: the window held in slot is brought to the front, or else
// make() builds one (with its modality) and it is shown and held. make may return null after
// telling the user why nothing opens. True when a new window was made.
template <class Window, class Make>
bool raise_or_create(QPointer<Window>& slot, Make&& make) {
    if (slot) {
        bring_to_front(slot.data());
        return false;
    }
    Window* made = make();
    if (!made) return false;
    slot = made;
    made->show();
    return true;
}
