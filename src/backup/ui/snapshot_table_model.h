#pragma once

#include "backup/snapshots.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

// The snapshots, newest first: time, reason, the books each holds, and whether its integrity
// check passed (unknown until checked).
class SnapshotTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_snapshots(std::vector<backup::Snapshot> snapshots);
    void set_sound(int row, bool sound);
    const backup::Snapshot& snapshot(int row) const;
    std::optional<bool> sound(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<backup::Snapshot> snapshots_;
    std::vector<std::optional<bool>> sound_;
};
