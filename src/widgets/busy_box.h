#pragma once

#include "widgets/dialogs.h"

#include <QElapsedTimer>
#include <QProgressDialog>

#include <cstdint>
#include <functional>

// A progress box that stays up while the work it shows runs; the work commits as a whole or not
// at all, and while the box is up no other window takes input, so no second action can start
// halfway through. Work that can be stopped gets a 中止 button, which (like Esc and the close
// box) stops it at its next check; other work cannot be closed. It appears only when the work
// takes a moment.
class BusyBox : public QProgressDialog, public BusyProgress {
  public:
    BusyBox(QWidget* owner, const QString& label, bool stoppable);

    // Updates the box now and then and lets the windows repaint; false once 中止 was pressed.
    bool advance(std::int64_t done, std::int64_t total) override;
    bool ask_aside(const std::function<bool()>& ask) override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool stoppable_ = false;
    QElapsedTimer clock_;
};
