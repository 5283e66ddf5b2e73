/*
 * Copies at most the first SHOWN_RECORDS records into the model and answers the view's queries
 * from that copy alone, so later changes to the caller's vector do not show until set_records is
 * called again. The table is as wide as its longest copied record, and the cells that a shorter
 * record lacks are blank.
 */
#include "importing/ui/records_preview_model.h"

#include "widgets/plain_text.h"

#include <algorithm>

RecordsPreviewModel::RecordsPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsPreviewModel::set_records(const std::vector<importing::CsvRecord>& records) {
    beginResetModel();
    const auto shown = std::min<std::size_t>(records.size(), SHOWN_RECORDS);
    records_.assign(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(shown));
    // Starts from zero so that a narrower file does not keep the previous one's width. Records of
    // 3, 5 and 4 fields give 5 columns.
    columns_ = 0;
    for (const auto& r : records_)
        columns_ = std::max(columns_, static_cast<int>(r.fields.size()));
    endResetModel();
}

int RecordsPreviewModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int RecordsPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant RecordsPreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const QStringList& fields = records_[static_cast<std::size_t>(index.row())].fields;
    const QString text = index.column() < fields.size() ? fields[index.column()] : QString();
    if (role == Qt::DisplayRole) return text;
    if (role == Qt::ToolTipRole && !text.isEmpty()) return plain_tooltip(text);
    return {};
}

QVariant RecordsPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return QStringLiteral("%1列目").arg(section + 1);
    return QString::number(section + 1);
}
