#include "backup/ui/daily_snapshot.h"

#include "storage/database.h"
#include "widgets/dialogs.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int FALLBACK_MS = 5000;

}  // namespace

DailySnapshot::DailySnapshot(QString db_path, Dialogs& dialogs, QObject* parent)
    : QObject(parent), db_path_(std::move(db_path)), dialogs_(dialogs) {
    pool_.setMaxThreadCount(1);
    connect(&watcher_, &QFutureWatcherBase::finished, this, &DailySnapshot::on_finished);
}

DailySnapshot::~DailySnapshot() {
    stop_.request_stop();
    pool_.waitForDone();
}

void DailySnapshot::start_after_paint(QWidget* window) {
    window_ = window;
    window->installEventFilter(this);
    // A window that is never painted (shown minimized) still gets its day's copy.
    QTimer::singleShot(FALLBACK_MS, this, &DailySnapshot::start);
}

bool DailySnapshot::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Paint) {
        window_->removeEventFilter(this);
        // After the paint, not within it: the window's first frame is complete before the copy
        // competes for the disk.
        QTimer::singleShot(0, this, &DailySnapshot::start);
    }
    return QObject::eventFilter(watched, event);
}

void DailySnapshot::start() {
    if (started_) return;
    started_ = true;
    watcher_.setFuture(QtConcurrent::run(
        &pool_, [db_path = db_path_, when = backup::now(), stop = stop_.get_token()] {
            return backup::take_daily_snapshot(db_path, when, stop);
        }));
}

void DailySnapshot::on_finished() {
    finished_ = true;
    const auto taken = watcher_.result();
    if (!taken) dialogs_.diagnostic(storage::db_diagnostic(taken.failure().text).text);
    Q_EMIT done();
}
