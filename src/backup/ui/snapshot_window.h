#pragma once

#include "widgets/view_context.h"

#include <QDialog>

#include <functional>
#include <stop_token>

class QPushButton;
class QTableView;
class QVBoxLayout;
class SnapshotTableModel;

// Lists the automatic snapshots of the application database and restores the chosen one. Each
// snapshot's integrity is checked in the background, newest first, so the list shows at once.
class SnapshotWindow : public QDialog {
    Q_OBJECT
  public:
    SnapshotWindow(QWidget* parent, const ViewContext& ctx, std::function<void()> on_restored);
    // Ends the check in progress at once, so that closing the window or the program never waits
    // for the integrity check of a large snapshot.
    ~SnapshotWindow() override;
    SnapshotWindow(const SnapshotWindow&) = delete;
    SnapshotWindow& operator=(const SnapshotWindow&) = delete;

    void refresh_snapshots();
    void restore_selected();

    QTableView* snapshot_table = nullptr;
    SnapshotTableModel* snapshot_model = nullptr;
    QPushButton* restore_button = nullptr;
    QPushButton* close_button = nullptr;

    // Asked to stop when the window goes.
    std::stop_token checks_stop_token() const { return stop_checks_.get_token(); }

  private:
    void build_table(QVBoxLayout* layout);
    void build_buttons(QVBoxLayout* layout);
    void wire_keys();
    void wire_signals();
    void check_next();
    void update_restore_button();

    ViewContext ctx_;
    std::function<void()> on_restored_;
    int generation_ = 0;
    std::stop_source stop_checks_;
};
