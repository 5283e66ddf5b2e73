#pragma once

#include <QMargins>

class QFrame;
class QLabel;
class QTableView;
class QWidget;

namespace report_layout {

// A transparent holder that keeps margins around one widget, so rows of the view's grid get the
// spacing of their own.
QWidget* with_margins(QWidget* child, const QMargins& margins);

// The top bar: the view's title at 24 pixels on the left.
QWidget* title_bar(QWidget* parent, const QString& title);

// The scrollable result panel: a caption above a grid table. The table scrolls itself.
struct ResultPanel {
    QFrame* frame;
    QLabel* caption;
    QTableView* table;
};
ResultPanel result_panel(QWidget* parent, const QString& caption);

}  // namespace report_layout
