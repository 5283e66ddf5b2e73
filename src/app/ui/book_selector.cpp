/*
 * Lets through only those activated signals that come from a list action. The flag picking_ is
 * raised around the popup's closing, list keys and wheel turns; an activated that arrives while it
 * is down, as after typed text, is dropped.
 */
#include "app/ui/book_selector.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

BookSelector::BookSelector(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (picking_ && index >= 0) Q_EMIT picked(itemText(index));
    });
}

void BookSelector::hidePopup() {
    // The popup closes just before it reports the chosen entry.
    picking_ = true;
    QComboBox::hidePopup();
    // The chosen entry is reported after this method returns, so the flag is lowered by the event
    // loop's next turn; lowering it here would lose popup picks.
    QTimer::singleShot(0, this, [this] { picking_ = false; });
}

void BookSelector::keyPressEvent(QKeyEvent* event) {
    const bool list_key = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown;
    // With Alt held, an arrow key opens the popup instead of moving to another entry, so it does
    // not count.
    picking_ = list_key && !(event->modifiers() & Qt::AltModifier);
    QComboBox::keyPressEvent(event);
    picking_ = false;
}

void BookSelector::wheelEvent(QWheelEvent* event) {
    picking_ = true;
    QComboBox::wheelEvent(event);
    picking_ = false;
}
