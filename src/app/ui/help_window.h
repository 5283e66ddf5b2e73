#pragma once

#include <QWidget>

class QTableView;

// The F1 window: every keyboard shortcut and right-click action, one per row. A separate
// top-level window owned by the main window; Esc or the close button destroys it.
class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* master);

    QTableView* shortcut_table = nullptr;
};
