/*
 * Feeds a table view with search results read page by page through a callback that the caller
 * hands to reset. reset asks for the first page with no cursor, and fetch asks for later ones with
 * a cursor built from the last row held. rows_ collects what arrived and more_ tells whether
 * another page may be asked for. The view drives the paging through canFetchMore and fetchMore,
 * while data turns a held row into text, tooltip, alignment or tint on request.
 */
#include "search/ui/search_results_model.h"

#include "journal/journal_page.h"
#include "widgets/grid_table.h"
#include "widgets/plain_text.h"

#include <QBrush>

namespace {

constexpr int COLUMNS = 5;

// Rows have one fixed height; a line break would cut the text in half.
QString one_line(QString text) {
    // The pair goes first: "a\r\nb" becomes "a b", where replacing the single characters first
    // would leave two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

SearchResultsModel::SearchResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

std::optional<bookkeeping::Failure> SearchResultsModel::reset(Fetch fetch) {
    // The new source is read before any member changes, so a failure here leaves the old rows and
    // the old callback in use.
    auto page = fetch(std::nullopt, PAGE_SIZE);
    if (!page) return page.failure();
    beginResetModel();
    fetch_ = std::move(fetch);
    rows_ = std::move(page->rows);
    more_ = page->more;
    endResetModel();
    return std::nullopt;
}

void SearchResultsModel::clear() {
    beginResetModel();
    fetch_ = nullptr;
    rows_.clear();
    more_ = false;
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent, which is a cell, has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SearchResultsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

bool SearchResultsModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && more_ && fetch_;
}

void SearchResultsModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent)) fetch(PAGE_SIZE);
}

void SearchResultsModel::fetch_many() {
    if (canFetchMore(QModelIndex())) fetch(BULK_PAGE_SIZE);
}

void SearchResultsModel::fetch(int limit) {
    std::optional<search::Cursor> after;
    // The id goes with the date because entries of the same day share a date. With no rows held
    // the cursor stays empty and reading starts at the beginning.
    if (!rows_.empty()) after = search::Cursor{rows_.back().entry_date, raw(rows_.back().id)};
    auto page = fetch_(after, limit);
    if (!page) {
        // Cleared before the signal goes out, so a view that asks again while a slot runs gets
        // false from canFetchMore and does not repeat the failed read.
        more_ = false;
        Q_EMIT fetch_failed(page.failure());
        return;
    }
    more_ = page->more;
    // An empty page must stop here: with 50 rows held it would announce rows 50 to 49, a range
    // beginInsertRows does not accept.
    if (page->rows.empty()) return;
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(page->rows.size()) - 1);
    for (auto& row : page->rows)
        rows_.push_back(std::move(row));
    endInsertRows();
}

QString SearchResultsModel::text(const search::ResultRow& row, int column) const {
    switch (column) {
        case 0:
            return row.entry_date;
        case 1:
            return row.description.value_or(QString());
        case 2:
            return journal::side_summary(QString(), row.debit_lines);
        case 3:
            return journal::side_summary(QString(), row.credit_lines);
        case 4:
            return row.debit_total.grouped();
        default:
            return QString();
    }
}

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // Also turns away rows and columns out of range, so the access to rows_ below stays within
    // bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& row = rows_[static_cast<size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return one_line(text(row, column));
        case Qt::ToolTipRole:
            // The tooltip takes the text before one_line, so line breaks the cell flattens are
            // still passed on here.
            if (column >= 1 && column <= 3) {
                const QString full = text(row, column);
                if (!full.isEmpty()) return plain_tooltip(full);
            }
            return {};
        case Qt::TextAlignmentRole:
            if (column == 0) return QVariant::fromValue(Qt::AlignCenter);
            if (column == 4) return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignRight);
            return QVariant::fromValue(Qt::AlignVCenter | Qt::AlignLeft);
        case Qt::BackgroundRole:
            if (index.row() % 2 == 1) return QBrush(grid::ROW_TINT);
            return {};
        default:
            return {};
    }
}

QVariant SearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range check on section also guards the index into HEADERS.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= COLUMNS)
        return {};
    static const char16_t* const HEADERS[COLUMNS] = {u"日付", u"摘要", u"借方", u"貸方", u"金額"};
    return QString::fromUtf16(HEADERS[section]);
}
