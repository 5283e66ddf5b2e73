#pragma once

#include "widgets/date_picker.h"

#include <QList>
#include <QMargins>
#include <QString>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

// The pieces every view is built from, so the views share one look.
namespace view_layout {

// A transparent holder that keeps margins around one widget, so rows of the view's grid get the
// spacing of their own.
QWidget* with_margins(QWidget* child, const QMargins& margins);

// The top bar: the view's title at 24 pixels on the left, its buttons on the right, 10 pixels
// apart. The buttons move into the bar.
QFrame* title_bar(QWidget* parent, const QString& title, const QList<QPushButton*>& buttons = {});

// A panel's caption: centred text on grey. An inset caption is a rounded bar inside the panel's
// margins; a tab caption lies on the panel's top edge, rounded above only.
enum class CaptionShape { inset, tab };
QLabel* caption(QWidget* parent, const QString& object_name, const QString& text,
                CaptionShape shape);

// A panel holding a caption above a grid table, named "{name}_panel" and "{name}_caption". The
// table scrolls itself.
struct TablePanel {
    QFrame* frame;
    QLabel* caption;
    QTableView* table;
};
TablePanel table_panel(QWidget* parent, const QString& name, const QString& caption);

// A report's period, appended to row: "期間:", the start picker, "〜" and the end picker, 10 pixels
// apart, each picker as wide as its date. They show the first of January of this year and today.
struct PeriodPickers {
    DatePicker* start;
    DatePicker* end;
};
PeriodPickers add_period_pickers(QHBoxLayout* row, QWidget* parent, const DateFont& font);

}  // namespace view_layout
