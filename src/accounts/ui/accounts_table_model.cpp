/*
 * Serves a list of accounts to a table view as read-only text, alignment and row tint. set_rows
 * replaces the whole list at once, and the other methods answer from that copy. Column numbers tie
 * data, the headers and the view's button column together, so they have to change together.
 */
#include "accounts/ui/accounts_table_model.h"

#include "bookkeeping/amounts.h"
#include "widgets/grid_table.h"

#include <QBrush>

namespace {
constexpr int COLUMNS = 5;
}

AccountsTableModel::AccountsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void AccountsTableModel::set_rows(std::vector<accounts::AccountRow> rows) {
    // A reset makes a view drop the widgets set on its cells, so the caller has to place the row
    // buttons again after each call.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int AccountsTableModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent gets 0, as Qt expects of a table model.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AccountsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

QVariant AccountsTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& account = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case 0:
                    return bookkeeping::format_plain(account.code);
                case 1:
                    return account.name;
                case 2:
                    return account.category;
                case 3:
                    // A missing subcategory and an empty one look the same on screen.
                    return account.subcategory.value_or(QString());
                default:
                    return QString();
            }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (index.row() % 2 == 0) return QBrush(grid::ROW_TINT);
            return {};
        default:
            return {};
    }
}

QVariant AccountsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= COLUMNS)
        return {};
    // The order must follow the cases in data; the fifth header, index 4, belongs to
    // ACTION_COLUMN.
    static const char16_t* const HEADERS[COLUMNS] = {u"コード", u"勘定科目名", u"カテゴリ",
                                                     u"サブカテゴリ", u"操作"};
    return QString::fromUtf16(HEADERS[section]);
}
