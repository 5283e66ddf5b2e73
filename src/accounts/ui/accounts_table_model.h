#pragma once

#include "accounts/accounts.h"

#include <QAbstractTableModel>

#include <vector>

// The chart of accounts as a grid: one row per account, the first tinted and then alternating.
// The last column holds no text; the view puts the row's buttons there.
class AccountsTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int ACTION_COLUMN = 4;

    explicit AccountsTableModel(QObject* parent = nullptr);

    void set_rows(std::vector<accounts::AccountRow> rows);
    const std::vector<accounts::AccountRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    std::vector<accounts::AccountRow> rows_;
};
