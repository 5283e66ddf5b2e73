#pragma once

#include "widgets/view_context.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTableView;
class SnapshotTableModel;

// Lists the automatic snapshots of the application database and restores the chosen one. Each
// snapshot's integrity is checked in the background, newest first, so the list shows at once.
class SnapshotWindow : public QDialog {
    Q_OBJECT
  public:
    SnapshotWindow(QWidget* parent, const ViewContext& ctx, std::function<void()> on_restored);

    void refresh_snapshots();
    void restore_selected();

    QTableView* snapshot_table = nullptr;
    SnapshotTableModel* snapshot_model = nullptr;
    QPushButton* restore_button = nullptr;
    QPushButton* close_button = nullptr;

  private:
    void check_next();

    ViewContext ctx_;
    std::function<void()> on_restored_;
    int generation_ = 0;
};
