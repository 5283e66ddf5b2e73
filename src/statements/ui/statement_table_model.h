#pragma once

#include "statements/statement_table.h"

#include <QAbstractTableModel>

// A statement as a grid: the label column, then its figures grouped by thousands. Headings and
// totals in bold, subtotals grey, totals on the header's blue, red rows red, and the tint of the
// account rows restarting under every heading.
class StatementTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit StatementTableModel(QObject* parent = nullptr);

    void set_table(statements::StatementTable table);
    void clear();
    // The statement last shown, as CSV and PDF write it.
    const statements::StatementTable& table() const { return table_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    statements::StatementTable table_;
    std::vector<bool> tinted_;
};
