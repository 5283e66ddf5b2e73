/*
 * Shows the snapshots in a table and restores the selected one after a confirmation and a safety
 * snapshot. refresh_snapshots fills the model and starts a chain of background checks: check_next
 * runs one, and its finished handler stores the result and calls check_next again until no row is
 * unknown. A stored result also re-evaluates the restore button through dataChanged. generation_
 * ties a check to the list it was started for, so a result that arrives after a refresh is
 * dropped.
 */
#include "backup/ui/snapshot_window.h"

#include "backup/snapshots.h"
#include "backup/ui/snapshot_before.h"
#include "backup/ui/snapshot_table_model.h"
#include "widgets/dialogs.h"
#include "widgets/grid_table.h"
#include "widgets/theme.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

SnapshotWindow::SnapshotWindow(QWidget* parent, const ViewContext& ctx,
                               std::function<void()> on_restored)
    : QDialog(parent), ctx_(ctx), on_restored_(std::move(on_restored)) {
    setObjectName(QStringLiteral("SnapshotWindow"));
    setWindowTitle(QStringLiteral("バックアップから復元"));
    // The window deletes itself once closed, so it has to be created with new, and pointers to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(760, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);

    auto* heading = new QLabel(
        QStringLiteral(
            "自動バックアップ（新しい順）。帳簿の削除や上書きの前と、毎日の最初の起動時に"
            "作成されます。"),
        this);
    heading->setWordWrap(true);
    layout->addWidget(heading);

    // The order matters: the wiring uses the buttons and the table's selection model, which the
    // two build steps create, and the first refresh updates the button and relies on the connected
    // signals.
    build_table(layout);
    build_buttons(layout);
    wire_keys();
    wire_signals();
    refresh_snapshots();
}

void SnapshotWindow::build_table(QVBoxLayout* layout) {
    snapshot_table = new QTableView(this);
    snapshot_table->setObjectName(QStringLiteral("snapshot_table"));
    snapshot_model = new SnapshotTableModel(this);
    snapshot_model->setObjectName(QStringLiteral("snapshot_model"));
    snapshot_table->setModel(snapshot_model);
    grid::setup_grid_table(snapshot_table, {3, 3, 5, 1});
    snapshot_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    snapshot_table->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(snapshot_table, 1);
}

void SnapshotWindow::build_buttons(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    restore_button = new QPushButton(QStringLiteral("復元"), this);
    restore_button->setObjectName(QStringLiteral("restore_button"));
    close_button = new QPushButton(QStringLiteral("閉じる"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    for (auto* button : {restore_button, close_button}) {
        button->setMinimumWidth(120);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
}

// Enter restores the chosen snapshot through the default button and Escape closes: QDialog's own
// keys.
void SnapshotWindow::wire_keys() {
    restore_button->setDefault(true);
}

void SnapshotWindow::wire_signals() {
    connect(restore_button, &QPushButton::clicked, this, &SnapshotWindow::restore_selected);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(snapshot_table, &QTableView::doubleClicked, this, &SnapshotWindow::restore_selected);
    connect(snapshot_table->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &SnapshotWindow::update_restore_button);
    connect(snapshot_model, &QAbstractItemModel::dataChanged, this,
            &SnapshotWindow::update_restore_button);
}

SnapshotWindow::~SnapshotWindow() {
    // A token shares its state with the source, so a running check still sees the request after
    // this object is gone.
    stop_checks_.request_stop();
}

// A damaged snapshot cannot be restored, so the button says so before it is pressed.
void SnapshotWindow::update_restore_button() {
    const QModelIndex current = snapshot_table->currentIndex();
    // An unknown result compares unequal to false, so an unchecked snapshot can be chosen at once;
    // only a known failure disables the button for a selected row.
    restore_button->setEnabled(current.isValid() && snapshot_model->sound(current.row()) != false);
}

void SnapshotWindow::refresh_snapshots() {
    // Handlers of earlier checks hold the old number. If one holds 3 and this makes it 4, its
    // result is dropped instead of being written to a row that may now show another snapshot.
    ++generation_;
    snapshot_model->set_snapshots(backup::list_snapshots(ctx_.db_path));
    if (snapshot_model->rowCount() > 0) snapshot_table->selectRow(0);
    // Called directly, because an empty list selects no row and a model reset emits no
    // dataChanged.
    update_restore_button();
    check_next();
}

void SnapshotWindow::check_next() {
    int row = 0;
    // The loop tests whether a result exists, not whether it is good. With row 0 sound, row 1
    // damaged and row 2 unknown, it stops at 2.
    while (row < snapshot_model->rowCount() && snapshot_model->sound(row))
        ++row;
    if (row == snapshot_model->rowCount()) return;
    const QString path = snapshot_model->snapshot(row).path;
    auto* watcher = new QFutureWatcher<bool>(this);
    const int generation = generation_;
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, row, generation] {
        watcher->deleteLater();
        // A refresh since the check began replaced the rows it was for.
        if (generation != generation_) return;
        snapshot_model->set_sound(row, watcher->result());
        check_next();
    });
    // Started after the connect, so that finished cannot be missed. The task holds its own path
    // and token and not the window, so it may outlive the window.
    watcher->setFuture(QtConcurrent::run(
        [path, stop = stop_checks_.get_token()] { return backup::snapshot_is_sound(path, stop); }));
}

void SnapshotWindow::restore_selected() {
    const QModelIndex current = snapshot_table->currentIndex();
    if (!current.isValid()) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("入力エラー"),
                              QStringLiteral("復元するバックアップを選択してください。"));
        return;
    }
    // A copy, since a reference would point into the list that refresh_snapshots replaces.
    const backup::Snapshot chosen = snapshot_model->snapshot(current.row());
    // A double-click gets here even when the button is disabled, so the result is tested again.
    if (snapshot_model->sound(current.row()) == false) {
        ctx_.dialogs->message(
            this, MessageKind::error, QStringLiteral("エラー"),
            QStringLiteral("復元に失敗しました: このバックアップは破損しています。"));
        return;
    }
    if (!ctx_.dialogs->ask_yes_no(
            this, QStringLiteral("復元確認"),
            QStringLiteral("%1（%2）のバックアップを復元しますか？\n\n現在のデータは、復元の前に"
                           "バックアップされます。")
                .arg(chosen.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     backup::reason_text(chosen.reason)),
            true)) {
        return;
    }
    // The state restored over is kept first; where it cannot be, the user decides, as before
    // any other destructive step. Pruned after the copy, so the chosen snapshot cannot go.
    if (!snapshot_before(this, ctx_, backup::Reason::before_restore, backup::Prune::later)) return;
    const backup::Checked checked =
        snapshot_model->sound(current.row()) ? backup::Checked::already : backup::Checked::not_yet;
    const auto restored = run_busy_for(
        *ctx_.dialogs, this, QStringLiteral("バックアップを復元しています..."), Stoppable::no,
        [&](const bookkeeping::Progress& progress) {
            return backup::restore_snapshot(ctx_.db_path, chosen.path, backup::now(), progress,
                                            checked, backup::SafetyCopy::taken);
        });
    // The list is read again whatever the outcome, as a safety snapshot may have been added. The
    // reset makes current stale and the selection moves to the first row, so nothing below may use
    // current.
    refresh_snapshots();
    if (!restored) return;
    if (!*restored) {
        report(*ctx_.dialogs, this, restored->failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("バックアップを復元しました。"));
    if (on_restored_) on_restored_();
}
