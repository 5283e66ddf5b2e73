#pragma once

#include "reports/ledger.h"

#include <QAbstractTableModel>

#include <optional>

// The ledger as a grid: the balance carried forward in row 0 (tinted), then one row per line,
// alternating transparent and tinted. Empty, with no rows, until a ledger is set.
class LedgerTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit LedgerTableModel(QObject* parent = nullptr);

    void set_ledger(reports::Ledger ledger);
    void clear();
    const std::optional<reports::Ledger>& ledger() const { return ledger_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    QString text(int row, int column) const;

    std::optional<reports::Ledger> ledger_;
};
