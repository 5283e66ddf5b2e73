#include "app/ui/tooltip.h"

#include <QEvent>
#include <QLabel>
#include <QRegion>
#include <QWidget>

Tooltip::Tooltip(QWidget* widget_, QString text_)
    : QObject(widget_), widget(widget_), text(std::move(text_)) {
    widget->installEventFilter(this);
}

bool Tooltip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget) {
        if (event->type() == QEvent::Enter) show_tooltip();
        if (event->type() == QEvent::Leave || event->type() == QEvent::Hide) hide_tooltip();
    }
    return QObject::eventFilter(watched, event);
}

void Tooltip::show_tooltip() {
    // A hint still shown from an earlier enter is replaced, so only one is ever on screen.
    hide_tooltip();
    const QPoint position = widget->mapToGlobal(widget->contentsRect().topLeft()) + QPoint(5, 25);
    auto* window =
        new QWidget(widget, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("tooltip_window"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setGeometry(QRect(position, QSize(1, 1)));
    auto* label = new QLabel(text, window);
    label->setObjectName(QStringLiteral("tooltip_label"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("QLabel { background-color: #444444; color: white; border-radius: 5px;"
                       " padding: 3px 5px; }"));
    const QSize label_size = label->sizeHint();
    label->setGeometry(QRect(QPoint(0, 0), label_size));
    window->resize(label_size.width() + 300, label_size.height() + 40);
    // Only the label is visible: the spare room around it stays see-through on every platform,
    // with or without a compositor.
    window->setMask(QRegion(label->geometry()));
    window->show();
    tooltip_window = window;
}

void Tooltip::hide_tooltip() {
    if (tooltip_window) {
        tooltip_window->close();
        delete tooltip_window.data();
    }
    tooltip_window = nullptr;
}
