/*
 * Presents a trial balance as a flat three-column table. set_report turns the nested groups into a
 * list of row descriptors, each holding a kind and positions inside the stored report; text and
 * data then look the values up there when the view asks, so no cell text is stored. The report and
 * the descriptors change only together, inside a model reset, because a descriptor is meaningless
 * without the report it points into.
 */
#include "reports/ui/trial_balance_table_model.h"

#include "bookkeeping/amounts.h"
#include "widgets/grid_table.h"

#include <QBrush>
#include <QFont>

namespace {
constexpr int COLUMNS = 3;
}

TrialBalanceTableModel::TrialBalanceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Two groups with 2 and 1 accounts give 4 + 3 group rows plus the gap and grand total, 9 in all. A
// report without groups still gives those last two rows, and a group without accounts still gives
// its heading and subtotal.
void TrialBalanceTableModel::set_report(reports::TrialBalance report) {
    beginResetModel();
    report_ = std::move(report);
    rows_.clear();
    for (int g = 0; g < static_cast<int>(report_->groups.size()); ++g) {
        rows_.push_back({RowKind::heading, g, 0});
        const int count = static_cast<int>(report_->groups[static_cast<size_t>(g)].rows.size());
        for (int i = 0; i < count; ++i)
            rows_.push_back({RowKind::account, g, i});
        rows_.push_back({RowKind::subtotal, g, 0});
    }
    // Group -1 marks rows outside any group; it must never be used to index the groups.
    rows_.push_back({RowKind::gap, -1, 0});
    rows_.push_back({RowKind::grand_total, -1, 0});
    endResetModel();
}

void TrialBalanceTableModel::clear() {
    // Nothing is shown yet, so views are spared a needless reset.
    if (!report_) return;
    beginResetModel();
    report_.reset();
    rows_.clear();
    endResetModel();
}

TrialBalanceTableModel::RowKind TrialBalanceTableModel::row_kind(int row) const {
    // at() throws for a row out of range, including a negative one, which becomes a huge value in
    // the cast.
    return rows_.at(static_cast<size_t>(row)).kind;
}

int TrialBalanceTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TrialBalanceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

// Requires a stored report, which holds for every descriptor in the list. Columns are debit, name
// and credit.
QString TrialBalanceTableModel::text(const Row& row, int column) const {
    using bookkeeping::format_grouped;
    switch (row.kind) {
        case RowKind::heading:
            // The view merges the heading's cells, so the text goes in the first one and the rest
            // stay empty.
            if (column != 0) return QString();
            return QStringLiteral("【%1の部】")
                .arg(report_->groups[static_cast<size_t>(row.group)].category);
        case RowKind::account: {
            const auto& line = report_->groups[static_cast<size_t>(row.group)]
                                   .rows[static_cast<size_t>(row.index)];
            // A zero account balance is left blank: debit 0 and credit 5000 fill only the right
            // column. Subtotals and grand totals are formatted even when zero.
            if (column == 0) return line.debit != 0 ? format_grouped(line.debit) : QString();
            if (column == 1) return line.name;
            return line.credit != 0 ? format_grouped(line.credit) : QString();
        }
        case RowKind::subtotal: {
            const auto& group = report_->groups[static_cast<size_t>(row.group)];
            if (column == 0) return format_grouped(group.total_debit);
            if (column == 1) return group.category + QStringLiteral("小計");
            return format_grouped(group.total_credit);
        }
        case RowKind::gap:
            return QString();
        case RowKind::grand_total:
            if (column == 0) return format_grouped(report_->grand_debit);
            if (column == 1) return QStringLiteral("合計");
            return format_grouped(report_->grand_credit);
    }
    return QString();
}

QVariant TrialBalanceTableModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes, those of another model and those out of range, which is what makes
    // the unchecked row access below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = rows_[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return text(row, column);
        case Qt::TextAlignmentRole:
            if (row.kind == RowKind::heading)
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignBottom);
            // Names are centred and amounts right-aligned, so that their digits line up.
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (column == 1 ? Qt::AlignHCenter : Qt::AlignRight));
        case Qt::BackgroundRole:
            switch (row.kind) {
                case RowKind::account:
                    // The tint restarts with every group: each group's first row is tinted.
                    if (row.index % 2 == 0) return QBrush(grid::ROW_TINT);
                    return {};
                case RowKind::subtotal:
                    return QBrush(grid::SUBTOTAL_BACKGROUND);
                case RowKind::grand_total:
                    return QBrush(grid::HEADER_BACKGROUND);
                // Headings and the gap keep the view's own background.
                default:
                    return {};
            }
        case Qt::FontRole:
            if (row.kind == RowKind::heading || row.kind == RowKind::subtotal ||
                row.kind == RowKind::grand_total) {
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            return {};
        case Qt::ForegroundRole:
            // Colours the whole grand total row, label included: black when the report balances,
            // red when it does not.
            if (row.kind == RowKind::grand_total)
                return QBrush(report_->balanced() ? QColor(Qt::black) : QColor(Qt::red));
            return {};
        default:
            return {};
    }
}

QVariant TrialBalanceTableModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
    // The section is checked here because it indexes the array below directly.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= COLUMNS)
        return {};
    static const char16_t* const HEADERS[COLUMNS] = {u"借方残高", u"勘定科目", u"貸方残高"};
    return QString::fromUtf16(HEADERS[section]);
}
