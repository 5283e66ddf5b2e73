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

std::function<bool(std::int64_t, std::int64_t)> BusyBox::callback() {
    return [this](std::int64_t done, std::int64_t total) {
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
        // Until the box is up it blocks nothing, so input waits for the work to end.
        QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents
                                                    : QEventLoop::ExcludeUserInputEvents);
        return !wasCanceled();
    };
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
