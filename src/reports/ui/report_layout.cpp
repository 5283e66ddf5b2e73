/*
 * Builds pieces of a report view from plain Qt widgets: a margin holder, a title strip and a
 * captioned table panel. Every widget is created under a parent, either the one passed in or the
 * child's own, so Qt's parent ownership decides its lifetime. No state is kept between calls, and
 * placing the returned widget is left to the caller.
 */
#include "reports/ui/report_layout.h"

#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

namespace report_layout {

QWidget* with_margins(QWidget* child, const QMargins& margins) {
    // The holder takes the child's current parent, which has to be read before addWidget below
    // moves the child under the holder.
    auto* holder = new QFrame(child->parentWidget());
    theme::style_transparent(holder);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return holder;
}

QWidget* title_bar(QWidget* parent, const QString& title) {
    auto* bar = new QFrame(parent);
    theme::style_transparent(bar);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 20, 20, 10);
    auto* label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("title_label"));
    theme::set_font_size(label, 24);
    layout->addWidget(label);
    layout->addStretch(1);
    return bar;
}

ResultPanel result_panel(QWidget* parent, const QString& caption_text) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("result_panel"));
    theme::style_panel(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    auto* caption = new QLabel(caption_text, frame);
    caption->setObjectName(QStringLiteral("result_caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral(
        "QLabel { background-color: #C4C4C4; border-radius: 6px; padding: 3px 0px; }"));
    layout->addWidget(caption);
    auto* table = new QTableView(frame);
    // Stretch 1 hands spare height to the table, so the caption stays at its own height.
    layout->addWidget(table, 1);
    return {frame, caption, table};
}

}  // namespace report_layout
