/*
 * Holds a list of snapshots and a parallel list of check results, and turns both into the cells of
 * a flat four-column table. Row n of one list belongs to row n of the other, so set_snapshots
 * replaces the two together within one model reset. Results arrive later, row by row, through
 * set_sound, which tells the views to redraw.
 */
#include "backup/ui/snapshot_table_model.h"

#include "bookkeeping/amounts.h"
#include "widgets/grid_table.h"

#include <QBrush>

namespace {
constexpr int COLUMNS = 4;
const QColor DAMAGED_BACKGROUND{0xFD, 0xE8, 0xE8};  // #FDE8E8
}  // namespace

void SnapshotTableModel::set_snapshots(std::vector<backup::Snapshot> snapshots) {
    beginResetModel();
    snapshots_ = std::move(snapshots);
    sound_.assign(snapshots_.size(), std::nullopt);
    // A snapshot already listed as damaged starts with a known result, so a caller looking for
    // unchecked rows passes over it.
    for (size_t i = 0; i < snapshots_.size(); ++i) {
        if (snapshots_[i].damaged) sound_[i] = false;
    }
    endResetModel();
}

void SnapshotTableModel::set_sound(int row, bool sound) {
    if (row < 0 || row >= rowCount()) return;
    sound_[static_cast<size_t>(row)] = sound;
    // The whole row is announced, since a failed check recolours all its cells and not only the
    // state.
    Q_EMIT dataChanged(index(row, 0), index(row, COLUMNS - 1));
}

const backup::Snapshot& SnapshotTableModel::snapshot(int row) const {
    // at() throws on a bad row; a negative one becomes a huge index and throws too. The reference
    // lasts until the next set_snapshots.
    return snapshots_.at(static_cast<size_t>(row));
}

std::optional<bool> SnapshotTableModel::sound(int row) const {
    return sound_.at(static_cast<size_t>(row));
}

int SnapshotTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(snapshots_.size());
}

int SnapshotTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

QVariant SnapshotTableModel::data(const QModelIndex& index, int role) const {
    // Past this check the row lies within both lists, so the plain [] below needs no test of its
    // own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<size_t>(index.row());
    const backup::Snapshot& s = snapshots_[row];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case 0:
                return s.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            case 1:
                return backup::reason_text(s.reason);
            case 2: {
                QStringList books;
                for (const auto& book : s.books) {
                    // Both values go in through one arg call, so a book name that itself contains
                    // %2 is shown as it is.
                    books << QStringLiteral("%1（%2件）")
                                 .arg(book.name, bookkeeping::format_grouped(book.entries));
                }
                return books.isEmpty() ? QStringLiteral("帳簿なし")
                                       : books.join(QStringLiteral("、"));
            }
            case 3:
                if (!sound_[row]) return QStringLiteral("確認中");
                return *sound_[row] ? QStringLiteral("正常") : QStringLiteral("破損");
        }
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (index.column() == 2 ? Qt::AlignLeft : Qt::AlignHCenter));
    // A damaged snapshot is marked across its whole row, not only in its state column.
    const bool damaged = sound_[row] == false;
    if (role == Qt::ForegroundRole && damaged) return QBrush(Qt::red);
    // Tested before the stripe, so a damaged row 1 gets the damage colour and not the tint.
    if (role == Qt::BackgroundRole && damaged) return QBrush(DAMAGED_BACKGROUND);
    if (role == Qt::BackgroundRole && row % 2 == 1) return QBrush(grid::ROW_TINT);
    if (role == Qt::ToolTipRole && damaged)
        return QStringLiteral("このバックアップは破損しているため、復元できません。");
    return {};
}

QVariant SnapshotTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= COLUMNS)
        return {};
    static const char16_t* const HEADERS[COLUMNS] = {u"日時", u"理由", u"帳簿（仕訳数）", u"状態"};
    return QString::fromUtf16(HEADERS[section]);
}
