/*
 * Shows the entries of app::shortcut_help() as a read-only table in a window of its own. The model
 * keeps no copy: each row and cell is read from that list on demand, so the row number is also the
 * index into it. The window sets up the table, lets rows grow with their text and closes on Esc.
 */
#include "app/ui/help_window.h"

#include "app/shortcuts.h"
#include "widgets/grid_table.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHeaderView>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {

class ShortcutTableModel : public QAbstractTableModel {
  public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent) const override {
        // Cells of a flat table have no children, so a valid parent gives 0 rows; columnCount
        // follows the same rule.
        return parent.isValid() ? 0 : static_cast<int>(app::shortcut_help().size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rejects invalid, out-of-range and foreign indexes, which makes the unchecked subscript
        // below stay within the list.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
        const auto& item = app::shortcut_help()[static_cast<size_t>(index.row())];
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
                // The column order must match headerData: 0 keys, 1 place, 2 action. The tooltip
                // repeats the cell's text.
                return index.column() == 0   ? item.keys
                       : index.column() == 1 ? item.place
                                             : item.action;
            case Qt::TextAlignmentRole:
                return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
            case Qt::BackgroundRole:
                // Rows 1, 3, 5 and so on get the tint; the even ones keep the view's own
                // background.
                if (index.row() % 2 == 1) return QBrush(grid::ROW_TINT);
                return {};
            default:
                return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
            case 0:
                return QStringLiteral("キー・操作");
            case 1:
                return QStringLiteral("場所");
            case 2:
                return QStringLiteral("動作");
            default:
                return {};
        }
    }
};

}  // namespace

// Qt::Window makes this a top-level window although it has a parent; the parent still destroys it
// when it goes itself.
HelpWindow::HelpWindow(QWidget* master) : QWidget(master, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing destroys the window, so a pointer kept to it must be one that notices.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("キー操作と右クリックメニュー"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    shortcut_table = new QTableView(this);
    shortcut_table->setObjectName(QStringLiteral("shortcut_table"));
    // The view does not own its model, so the model is made its child to be freed with it.
    shortcut_table->setModel(new ShortcutTableModel(shortcut_table));
    grid::setup_grid_table(shortcut_table, {3, 3, 6});
    // Every row reads whole: long texts wrap and each row is as tall as its text. The list is a
    // few dozen rows, so measuring them costs nothing, unlike the grids of the books.
    shortcut_table->setWordWrap(true);
    // Eliding would cut a long text with dots instead of letting the wrapped row show it all.
    shortcut_table->setTextElideMode(Qt::ElideNone);
    shortcut_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(shortcut_table);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}
