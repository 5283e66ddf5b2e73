#include "widgets/busy_box.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>

BusyBox::BusyBox(QWidget* owner, const QString& label, bool stoppable)
    : QProgressDialog(owner), stoppable_(stoppable) {
    setObjectName(QStringLiteral("busy_box"));
    setWindowTitle(QStringLiteral("Plovane"));
    setLabelText(label);
    if (stoppable) {
        setCancelButtonText(QStringLiteral("中止"));
    } else {
        setCancelButton(nullptr);
    }
    setWindowModality(Qt::ApplicationModal);
    setMinimumDuration(400);
    setAutoReset(false);
    setAutoClose(false);
    setRange(0, 0);
}

bool BusyBox::advance(std::int64_t done, std::int64_t total) {
    if (clock_.isValid() && clock_.elapsed() < 50 && !(total > 0 && done >= total)) {
        return !wasCanceled();
    }
    clock_.start();
    if (total > 0) {
        setRange(0, 1000);
        setValue(static_cast<int>(done * 1000 / total));
    } else {
        setRange(0, 0);
        setValue(0);
    }
    // The work may be holding a write transaction here. Every write starts from a user action,
    // and none can reach a window now: until the box is up, input waits for the work to end;
    // once it is up, the box is application modal. What else runs meanwhile (repaints, a view
    // finishing its page) only reads, on its own connection, and sees the database as it was.
    QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents
                                                : QEventLoop::ExcludeUserInputEvents);
    return !wasCanceled();
}

bool BusyBox::ask_aside(const std::function<bool()>& ask) {
    hide();
    const bool yes = ask();
    if (yes) show();
    return yes;
}

void BusyBox::closeEvent(QCloseEvent* event) {
    if (stoppable_) {
        QProgressDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}

void BusyBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (stoppable_) cancel();
        return;
    }
    QProgressDialog::keyPressEvent(event);
}
