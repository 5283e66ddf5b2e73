/*
 * Assembles the recurring parts of a view: margin holders, title bars, captions, table panels and
 * period pickers. Each function creates its widgets under the parent given, and most return a
 * piece the caller still has to place in a layout; add_period_pickers appends to the caller's row
 * instead. Colours come from theme or from sheets set here.
 */
#include "widgets/view_layout.h"

#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace view_layout {

QWidget* with_margins(QWidget* child, const QMargins& margins) {
    // The holder takes the child's present parent, and addWidget below then moves the child into
    // the holder. The caller must therefore lay out the holder, not the child.
    auto* holder = new QFrame(child->parentWidget());
    theme::style_transparent(holder);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    layout->addWidget(child);
    return holder;
}

QFrame* title_bar(QWidget* parent, const QString& title, const QList<QPushButton*>& buttons) {
    auto* bar = new QFrame(parent);
    theme::style_transparent(bar);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 20, 20, 10);
    layout->setSpacing(0);
    auto* label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("title_label"));
    theme::set_font_size(label, 24);
    layout->addWidget(label);
    // The stretch takes all spare width, which keeps the title left and pushes the buttons to the
    // right edge.
    layout->addStretch(1);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Spacing goes between buttons only, so the last one ends exactly at the bar's right
        // margin.
        if (i > 0) layout->addSpacing(10);
        layout->addWidget(buttons[i]);
    }
    return bar;
}

QLabel* caption(QWidget* parent, const QString& object_name, const QString& text,
                CaptionShape shape) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(object_name);
    label->setAlignment(Qt::AlignCenter);
    // This sheet sits on the label itself, so text colour and font still come from outside it.
    label->setStyleSheet(
        shape == CaptionShape::inset
            ? QStringLiteral(
                  "QLabel { background-color: #C4C4C4; border-radius: 6px; padding: 3px 0px; }")
            : QStringLiteral("QLabel { background-color: #C4C4C4; border-top-left-radius: 6px;"
                             " border-top-right-radius: 6px; padding: 4px; }"));
    return label;
}

TablePanel table_panel(QWidget* parent, const QString& name, const QString& caption_text) {
    auto* frame = new QFrame(parent);
    // Named before style_panel, which builds its rule from the name: "assets" gives
    // "assets_panel", and the rule applies to that frame only.
    frame->setObjectName(name + QStringLiteral("_panel"));
    theme::style_panel(frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);
    auto* label =
        caption(frame, name + QStringLiteral("_caption"), caption_text, CaptionShape::inset);
    layout->addWidget(label);
    auto* table = new QTableView(frame);
    // Stretch 1 gives the table all height the caption does not need. It is a plain view here,
    // without model or column weights; setup_grid_table can add the grid look.
    layout->addWidget(table, 1);
    return {frame, label, table};
}

PeriodPickers add_period_pickers(QHBoxLayout* row, QWidget* parent, const DateFont& font) {
    // Read once, so both pickers agree even if midnight passes in between. On 17 May 2024 they
    // show 1 January 2024 and 17 May 2024; on New Year's Day both show the same date.
    const QDate today = QDate::currentDate();
    row->addWidget(new QLabel(QStringLiteral("期間:"), parent));
    row->addSpacing(10);
    auto* start =
        make_date_picker(parent, QStringLiteral("start_date_picker"), PickerWidth::fits_date, font);
    start->set_date(QDate(today.year(), 1, 1));
    row->addWidget(start);
    row->addSpacing(10);
    row->addWidget(new QLabel(QStringLiteral("〜"), parent));
    row->addSpacing(10);
    auto* end =
        make_date_picker(parent, QStringLiteral("end_date_picker"), PickerWidth::fits_date, font);
    end->set_date(today);
    row->addWidget(end);
    return {start, end};
}

}  // namespace view_layout
