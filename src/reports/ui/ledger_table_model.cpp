/*
 * Presents a ledger as table rows and reads its later lines page by page. A ledger is set whole or
 * as an opening with a cursor; the view then asks through canFetchMore and fetchMore, and fetch
 * appends the next page to the same ledger. The number of lines told to the view is kept apart
 * from the number held, so new lines stay hidden until their insertion is announced. After a
 * failed page or a changed database fetching stalls until a new ledger is set or the model is
 * cleared.
 */
#include "reports/ui/ledger_table_model.h"

#include "bookkeeping/amounts.h"
#include "widgets/grid_table.h"
#include "widgets/plain_text.h"

#include <QBrush>

namespace {
constexpr int COLUMNS = 5;
}

LedgerTableModel::LedgerTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void LedgerTableModel::set_ledger(reports::Ledger ledger) {
    beginResetModel();
    ledger_ = std::move(ledger);
    lines_ = static_cast<int>(ledger_->transactions.size());
    // Without a cursor the ledger counts as complete and nothing more is fetched, so the reset
    // needs no telling_ guard as in set_opening.
    more_.reset();
    stalled_ = false;
    endResetModel();
}

void LedgerTableModel::set_opening(const QString& db_path, reports::LedgerOpening opening) {
    beginResetModel();
    ledger_ = std::move(opening.ledger);
    lines_ = static_cast<int>(ledger_->transactions.size());
    more_ = std::move(opening.more);
    db_path_ = db_path;
    stalled_ = false;
    telling_ = true;
    endResetModel();
    telling_ = false;
}

void LedgerTableModel::clear() {
    // Clearing an empty model sends no reset to the views.
    if (!ledger_) return;
    beginResetModel();
    ledger_.reset();
    more_.reset();
    lines_ = 0;
    stalled_ = false;
    endResetModel();
}

bool LedgerTableModel::canFetchMore(const QModelIndex& parent) const {
    // Not while a change is being told: a listener that fetches then would start a change
    // inside another.
    return !parent.isValid() && more_ && !stalled_ && !telling_;
}

void LedgerTableModel::fetchMore(const QModelIndex& parent) {
    // Checked again because fetch dereferences more_ and ledger_ without a test of its own.
    if (!canFetchMore(parent)) return;
    fetch(PAGE_SIZE);
}

void LedgerTableModel::fetch_to(int rows) {
    // rowCount includes row 0, and whole pages are read, so the grid can pass the goal: from 101
    // rows with a goal of 2500, two full pages lead to 2101 and then 4101.
    while (rowCount() < rows && canFetchMore(QModelIndex())) {
        if (!fetch(BULK_PAGE_SIZE)) return;
    }
}

bool LedgerTableModel::fetch(int limit) {
    auto read = reports::read_ledger_page(db_path_, *more_, *ledger_, limit);
    if (!read) {
        stalled_ = true;
        // Queued like the change signal below, with the failure copied into the call because read
        // is gone by the time it runs.
        QMetaObject::invokeMethod(
            this, [this, failure = read.failure()] { Q_EMIT fetch_failed(failure); },
            Qt::QueuedConnection);
        return false;
    }
    if (*read == reports::PageRead::changed) {
        stalled_ = true;
        // Told after the view's own work is done: whoever listens may reset the model.
        QMetaObject::invokeMethod(this, &LedgerTableModel::ledger_changed, Qt::QueuedConnection);
        return false;
    }
    // Dropping the cursor is what makes complete() true and ends fetching; the spare capacity left
    // from growing page by page is then given back.
    if (more_->complete) {
        more_.reset();
        ledger_->transactions.shrink_to_fit();
        ledger_->texts.squeeze();
    }
    const int total = static_cast<int>(ledger_->transactions.size());
    // With 100 lines shown and 200 now held, rows 101 to 200 are inserted. A page that added no
    // lines must skip this, as the range would end before it starts.
    if (total > lines_) {
        // Row 0 is the balance carried forward.
        beginInsertRows(QModelIndex(), lines_ + 1, total);
        // Raised before endInsertRows, whose listeners must already see the new row count.
        lines_ = total;
        telling_ = true;
        endInsertRows();
        telling_ = false;
    }
    return true;
}

int LedgerTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !ledger_) return 0;
    return lines_ + 1;
}

int LedgerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

QString LedgerTableModel::text(int row, int column) const {
    using bookkeeping::format_signed_grouped;
    if (row == 0) {
        if (column == 1) return QStringLiteral("前期繰越");
        if (column == 4) return format_signed_grouped(ledger_->opening_balance);
        return QString();
    }
    // Row 1 shows transactions[0], as row 0 has no line behind it.
    const auto& line = ledger_->transactions[static_cast<size_t>(row - 1)];
    switch (column) {
        case 0:
            return ledger_->entry_date(line);
        case 1: {
            // Rows have one fixed height; a line break would cut the text in half.
            QString shown = ledger_->full_desc(line);
            // The pair is replaced first, so a "\r\n" becomes one space and not two.
            shown.replace(QLatin1String("\r\n"), QLatin1String(" "));
            shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
            shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
            return shown;
        }
        case 2:
            return line.side == bookkeeping::LineSide::debit ? format_signed_grouped(line.amount)
                                                             : QString();
        case 3:
            return line.side == bookkeeping::LineSide::credit ? format_signed_grouped(line.amount)
                                                              : QString();
        case 4:
            return format_signed_grouped(line.balance);
        default:
            return QString();
    }
}

QVariant LedgerTableModel::data(const QModelIndex& index, int role) const {
    // Refuses indexes outside the current rows and columns, so text() and the tooltip can
    // subscript the lines without checks of their own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            return text(row, column);
        case Qt::ToolTipRole:
            // The tooltip gets the description with its line breaks, which the cell replaces by
            // spaces.
            if (column == 1 && row > 0)
                return plain_tooltip(
                    ledger_->full_desc(ledger_->transactions[static_cast<size_t>(row - 1)]));
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignVCenter |
                                       (column <= 1 ? Qt::AlignHCenter : Qt::AlignRight));
        // Rows 0 and 2 are tinted and rows 1 and 3 are not, so the first line stands out from the
        // carry-forward row above it.
        case Qt::BackgroundRole:
            // The carry-forward row is tinted; lines start transparent and alternate.
            if (row == 0 || (row - 1) % 2 == 1) return QBrush(grid::ROW_TINT);
            return {};
        default:
            return {};
    }
}

QVariant LedgerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= COLUMNS)
        return {};
    static const char16_t* const HEADERS[COLUMNS] = {u"日付", u"摘要", u"借方", u"貸方", u"残高"};
    return QString::fromUtf16(HEADERS[section]);
}
