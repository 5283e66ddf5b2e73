#pragma once

#include "backup/snapshots.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <optional>
#include <stop_token>

class Dialogs;
class QWidget;

// The first start of a day's snapshot, taken once the main window has been painted, on its own
// connection and thread, so that the window shows and answers at once. Quitting while it copies
// stops the copy between two steps and removes what it had written.
class DailySnapshot : public QObject {
    Q_OBJECT
  public:
    DailySnapshot(QString db_path, Dialogs& dialogs, QObject* parent = nullptr);
    // Stops a copy in progress and waits for it, which takes one step of the copy.
    ~DailySnapshot() override;

    // Starts after the first paint of window (at once when it has already been painted).
    void start_after_paint(QWidget* window);

    bool started() const { return started_; }
    bool finished() const { return finished_; }

  Q_SIGNALS:
    // The snapshot was taken, was not due, or failed (its diagnostic already written).
    void done();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void start();
    void on_finished();

    QString db_path_;
    Dialogs& dialogs_;
    QPointer<QWidget> window_;
    bool started_ = false;
    bool finished_ = false;
    std::stop_source stop_;
    // Its own thread, so a copy of a large book keeps none of the shared pool's few threads from
    // the journal's count.
    QThreadPool pool_;
    QFutureWatcher<backup::Result<std::optional<QString>>> watcher_;
};
