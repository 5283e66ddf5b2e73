#pragma once

#include "importing/csv_reader.h"

#include <QAbstractTableModel>

#include <vector>

// The first records of a file as they were read, numbered as the first and last data rows are
// chosen, so the columns can be mapped by looking at them.
class RecordsPreviewModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    static constexpr int SHOWN_RECORDS = 100;

    explicit RecordsPreviewModel(QObject* parent = nullptr);
    void set_records(const std::vector<importing::CsvRecord>& records);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    std::vector<importing::CsvRecord> records_;
    int columns_ = 0;
};
