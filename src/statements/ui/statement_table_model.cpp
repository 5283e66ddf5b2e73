/*
 * Presents a finished statement to a table view as a read-only grid. set_table replaces the whole
 * statement inside one model reset and works out the row tints once, so data() just looks up what
 * a role needs. Column 0 is the label, so cell n of a row, counted from 0, sits in column n + 1.
 */
#include "statements/ui/statement_table_model.h"

#include "widgets/grid_table.h"

#include <QBrush>
#include <QFont>

using statements::RowKind;

StatementTableModel::StatementTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void StatementTableModel::set_table(statements::StatementTable table) {
    beginResetModel();
    table_ = std::move(table);
    tinted_.assign(table_.rows.size(), false);
    // The tint alternates over consecutive account rows, starting tinted, and a row of another
    // kind restarts it: heading, account, account, subtotal, account gives no, yes, no, no, yes.
    bool tint = true;
    for (std::size_t r = 0; r < table_.rows.size(); ++r) {
        if (table_.rows[r].kind != RowKind::account) {
            tint = true;
            continue;
        }
        tinted_[r] = tint;
        tint = !tint;
    }
    endResetModel();
}

void StatementTableModel::clear() {
    // The empty table has an empty label header, which makes columnCount return 0, so the cleared
    // view loses its header as well as its rows.
    set_table({});
}

int StatementTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int StatementTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || table_.label_header.isEmpty()) return 0;
    return 1 + static_cast<int>(table_.columns.size());
}

QVariant StatementTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& row = table_.rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole: {
            // One full-width space per indent level, the width of a Japanese character in the
            // label.
            if (column == 0) return QString(row.indent, QChar(0x3000)) + row.label;
            const auto cell = static_cast<std::size_t>(column - 1);
            // A row may hold fewer cells than there are columns, and a cell may have no value;
            // both show as blank, not as zero.
            if (cell >= row.cells.size() || !row.cells[cell]) return QString();
            return row.cells[cell]->grouped();
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (column == 0 ? Qt::AlignLeft : Qt::AlignRight));
        case Qt::BackgroundRole:
            switch (row.kind) {
                case RowKind::account:
                    return tinted_[static_cast<std::size_t>(index.row())] ? QBrush(grid::ROW_TINT)
                                                                          : QVariant();
                case RowKind::subtotal:
                    return QBrush(grid::SUBTOTAL_BACKGROUND);
                case RowKind::total:
                    return QBrush(grid::HEADER_BACKGROUND);
                default:
                    return {};
            }
        case Qt::FontRole:
            if (row.kind != RowKind::account) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::ForegroundRole:
            return row.red ? QBrush(QColor(Qt::red)) : QVariant();
        default:
            return {};
    }
}

QVariant StatementTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    return section == 0 ? table_.label_header : table_.columns[section - 1];
}
