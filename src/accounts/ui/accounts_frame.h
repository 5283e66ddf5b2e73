#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"

#include <QFrame>

class AccountsFrame : public QFrame {
    Q_OBJECT
  public:
    AccountsFrame(QWidget* master, OptionalBookId book_id, const ViewContext& ctx);

    OptionalBookId book_id;

  private:
    ViewContext ctx_;
};
