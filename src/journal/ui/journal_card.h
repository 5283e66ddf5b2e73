#pragma once

#include "bookkeeping/ids.h"
#include "journal/journal_page.h"

#include <QFrame>

class QPushButton;

// One entry of the journal list: its date, description and the summary of both sides, with
// its own 編集 and 削除 buttons. The card knows its entry, so anything offered on it (a button,
// a right-click menu) can say which entry it is for.
class JournalCard : public QFrame {
    Q_OBJECT
  public:
    JournalCard(QWidget* parent, const journal::PageRow& row);

    const EntryId entry_id;
    QPushButton* edit_button = nullptr;
    QPushButton* delete_button = nullptr;

  Q_SIGNALS:
    void edit_requested();
    void delete_requested();
};
