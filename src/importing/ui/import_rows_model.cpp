/*
 * Shows an import plan as a grid and passes the user's edits back into it. The plan is the one
 * source of rows, checks and counter accounts; the model adds just a flag telling a real plan from
 * the empty one that clear leaves. A plan comes in whole through set_plan or update_plan, while
 * edits by cell, rule or bulk setting change it in place. Each of these ends in rows_changed,
 * which a listener can use to count again. Column meaning and editability follow the plan's kind,
 * statement or journal.
 */
#include "importing/ui/import_rows_model.h"

#include "bookkeeping/amounts.h"
#include "widgets/grid_table.h"
#include "widgets/plain_text.h"

#include <QColor>

#include <algorithm>

namespace {

// Zero and negative values give an empty cell, so a row with money_in 0 and money_out 500 shows a
// number under 出金 alone.
QString amount_text(std::int64_t value) {
    return value > 0 ? bookkeeping::format_grouped(value) : QString();
}

}  // namespace

ImportRowsModel::ImportRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

void ImportRowsModel::set_plan(importing::ImportPlan plan) {
    beginResetModel();
    plan_ = std::move(plan);
    has_plan_ = true;
    endResetModel();
    // The titles depend on the plan's kind: going from a statement to a journal turns 入金 into 借方.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, COLUMNS - 1);
    Q_EMIT rows_changed();
}

// With 100 rows shown and a new plan of 250 whose first 100 have the same line numbers, rows 100
// to 249 are inserted and rows 0 to 99 are reported as changed. Fewer rows, another kind or one
// differing line falls back to set_plan, whose reset costs the view its selection and open editor.
void ImportRowsModel::update_plan(importing::ImportPlan plan) {
    const std::size_t shown = plan_.rows().size();
    const auto& next = plan.rows();
    bool same_start = has_plan_ && next.size() >= shown && plan.kind() == plan_.kind();
    for (std::size_t i = 0; same_start && i < shown; ++i)
        same_start = next[i].line == plan_.rows()[i].line;
    if (!same_start) {
        set_plan(std::move(plan));
        return;
    }
    if (next.size() > shown) {
        // Qt wants the insertion announced while rowCount still gives the old number, so the plan
        // is replaced between the two calls.
        beginInsertRows({}, static_cast<int>(shown), static_cast<int>(next.size()) - 1);
        plan_ = std::move(plan);
        endInsertRows();
    } else {
        plan_ = std::move(plan);
    }
    // shown was taken before the plan was replaced; at zero there is no old row to report and the
    // last index would be -1.
    if (shown > 0) Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(shown) - 1, COLUMNS - 1));
    Q_EMIT rows_changed();
}

void ImportRowsModel::clear(const std::vector<importing::RowChoice>& choices) {
    beginResetModel();
    // The empty plan is of the statement kind, so the headers read as for a statement until the
    // next plan. Callers must ask has_plan before treating it as a file's plan.
    plan_ = importing::ImportPlan::pending_statement({}, {}, AccountId{0}, {}, false);
    plan_.carry(choices);
    has_plan_ = false;
    endResetModel();
    Q_EMIT rows_changed();
}

void ImportRowsModel::apply_rule(const importing::ImportRule& rule) {
    // The plan returns the rows it touched, so just those are repainted, and the counts are
    // announced once at the end.
    for (const std::size_t row : plan_.apply_rule(rule))
        row_changed(row);
    Q_EMIT rows_changed();
}

void ImportRowsModel::set_counter(const std::vector<std::size_t>& rows, const QString& text) {
    if (rows.empty() || plan_.kind() != importing::ImportPlan::Kind::statement) return;
    for (const std::size_t row : rows)
        plan_.set_counter(row, text);
    // The rows may come in any order: 7, 2 and 5 report the range 2 to 7. The rows between are
    // merely painted again.
    const auto [low, high] = std::minmax_element(rows.begin(), rows.end());
    Q_EMIT dataChanged(index(static_cast<int>(*low), 0),
                       index(static_cast<int>(*high), COLUMNS - 1));
    Q_EMIT rows_changed();
}

int ImportRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(plan_.rows().size());
}

int ImportRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

QString ImportRowsModel::text(std::size_t row, int column) const {
    const importing::ImportRow& r = plan_.rows()[row];
    const bool journal = plan_.kind() == importing::ImportPlan::Kind::journal;
    switch (column) {
        case DATE:
            return r.date;
        case DESCRIPTION:
            return r.description;
        case IN_OR_DEBIT:
            return journal ? r.journal.debit_text : amount_text(r.money_in);
        case OUT_OR_CREDIT:
            return journal ? r.journal.credit_text : amount_text(r.money_out);
        case COUNTER_OR_AMOUNT:
            return journal ? amount_text(r.journal.total) : r.counter_text;
        case STATE:
            return plan_.state_text(row);
        default:
            return {};
    }
}

QVariant ImportRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    const int column = index.column();
    // Marks the columns to align right: 金額 for a journal, 入金 and 出金 for a statement. In a journal
    // those two middle columns hold account text and stay left.
    const bool amount = column == COUNTER_OR_AMOUNT
                            ? plan_.kind() == importing::ImportPlan::Kind::journal
                            : (column == IN_OR_DEBIT || column == OUT_OR_CREDIT) &&
                                  plan_.kind() == importing::ImportPlan::Kind::statement;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return text(row, column);
        case Qt::ToolTipRole:
            return plain_tooltip(text(row, column));
        case Qt::CheckStateRole:
            if (column != DATE) return {};
            return plan_.rows()[row].checked ? Qt::Checked : Qt::Unchecked;
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (amount ? Qt::AlignRight : Qt::AlignLeft));
        case Qt::ForegroundRole:
            if (column == STATE && plan_.state(row) == importing::RowState::error)
                return QColor(Qt::red);
            return {};
        case Qt::BackgroundRole:
            if (index.row() % 2 == 1) return grid::ROW_TINT;
            return {};
        default:
            return {};
    }
}

// Takes two edits, the check in the date column and the counter text of a statement row. The text
// goes to the plan as it is, and true is returned without asking whether it names an account.
bool ImportRowsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    const auto row = static_cast<std::size_t>(index.row());
    if (index.column() == DATE && role == Qt::CheckStateRole) {
        plan_.set_checked(row, value.value<Qt::CheckState>() == Qt::Checked);
    } else if (index.column() == COUNTER_OR_AMOUNT && role == Qt::EditRole &&
               plan_.kind() == importing::ImportPlan::Kind::statement) {
        plan_.set_counter(row, value.toString());
    } else {
        return false;
    }
    row_changed(row);
    Q_EMIT rows_changed();
    return true;
}

void ImportRowsModel::row_changed(std::size_t row) {
    const int r = static_cast<int>(row);
    // The whole row is reported because one edit can alter other cells too, such as the state text
    // and its colour.
    Q_EMIT dataChanged(index(r, 0), index(r, COLUMNS - 1));
}

Qt::ItemFlags ImportRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == DATE) f |= Qt::ItemIsUserCheckable;
    // Has to agree with setData, which refuses the counter column for a journal, where it holds
    // the total.
    if (index.column() == COUNTER_OR_AMOUNT &&
        plan_.kind() == importing::ImportPlan::Kind::statement)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ImportRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    const bool journal = plan_.kind() == importing::ImportPlan::Kind::journal;
    switch (section) {
        case DATE:
            return QStringLiteral("日付");
        case DESCRIPTION:
            return QStringLiteral("摘要");
        case IN_OR_DEBIT:
            return journal ? QStringLiteral("借方") : QStringLiteral("入金");
        case OUT_OR_CREDIT:
            return journal ? QStringLiteral("貸方") : QStringLiteral("出金");
        case COUNTER_OR_AMOUNT:
            return journal ? QStringLiteral("金額") : QStringLiteral("相手勘定");
        case STATE:
            return QStringLiteral("状態");
        default:
            return {};
    }
}
