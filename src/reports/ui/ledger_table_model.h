#pragma once

#include "bookkeeping/result.h"
#include "reports/ledger_pages.h"

#include <QAbstractTableModel>

#include <optional>

// The ledger as a grid: the balance carried forward in row 0 (tinted), then one row per line,
// alternating transparent and tinted. Empty, with no rows, until a ledger is set. A ledger begun
// page by page fetches its further lines as the view scrolls.
class LedgerTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // Lines read per page as the view scrolls, and per page when fetching many at once.
    static constexpr int PAGE_SIZE = 100;
    static constexpr int BULK_PAGE_SIZE = 2000;

    explicit LedgerTableModel(QObject* parent = nullptr);

    void set_ledger(reports::Ledger ledger);
    // Shows the ledger's first lines; the rest are read from db_path as they are wanted.
    void set_opening(const QString& db_path, reports::LedgerOpening opening);
    void clear();
    // The lines read so far; the whole ledger once complete().
    const std::optional<reports::Ledger>& ledger() const { return ledger_; }
    bool complete() const { return !more_; }

    // Reads pages until the grid holds at least rows rows or the ledger ends, or a page fails or
    // finds the database changed (told as fetchMore tells it).
    void fetch_to(int rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  Q_SIGNALS:
    // The database was written since the ledger was begun: its further lines would not follow
    // on from the balances shown. No more are read until the next ledger is set.
    void ledger_changed();
    // A later page could not be read; no more are tried until the next ledger is set.
    void fetch_failed(const bookkeeping::Failure& failure);

  private:
    // False when no page was added.
    bool fetch(int limit);
    QString text(int row, int column) const;

    std::optional<reports::Ledger> ledger_;
    std::optional<reports::LedgerCursor> more_;
    QString db_path_;
    int lines_ = 0;  // lines of ledger_ the grid shows
    bool stalled_ = false;
    bool telling_ = false;
};
