#pragma once

#include "reports/trial_balance.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

// The trial balance as a grid: per group a heading (spanning the three columns), its rows with
// the tint restarting in every group, and a grey subtotal; then a gap and the grand total.
class TrialBalanceTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum class RowKind { heading, account, subtotal, gap, grand_total };

    explicit TrialBalanceTableModel(QObject* parent = nullptr);

    void set_report(reports::TrialBalance report);
    void clear();
    // The balance last made, as the PDF output prints it.
    const std::optional<reports::TrialBalance>& report() const { return report_; }
    RowKind row_kind(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    struct Row {
        RowKind kind;
        int group;
        int index;  // within the group, for account rows
    };
    QString text(const Row& row, int column) const;

    std::optional<reports::TrialBalance> report_;
    std::vector<Row> rows_;
};
