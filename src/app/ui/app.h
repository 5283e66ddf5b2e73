#pragma once

#include "app/ui/book_file_actions.h"
#include "app/ui/window_openers.h"
#include "bookkeeping/ids.h"
#include "books/books.h"
#include "widgets/view_context.h"
#include "widgets/window_slot.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class BookSelector;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class JournalFrame;
class LedgerFrame;
class TrialBalanceFrame;
class AccountsFrame;
class Tooltip;
class SnapshotWindow;

// The main window: the navigation column, the book selector and book management on the left,
// and the main area showing one view (or the no-book message) on the right. The views are rows of
// views(), the main window's shortcuts rows of wire_keys(); the book-file buttons are
// BookFileActions.
class App : public QMainWindow {
    Q_OBJECT
  public:
    explicit App(const ViewContext& ctx, QWidget* parent = nullptr);

    QStringList load_books_for_dropdown();
    void load_initial_book();
    void select_frame_by_name(const QString& name);
    void show_no_book_message();

    void switch_book(const QString& selected_book_name);
    void update_book_creation_widgets();
    void create_new_book();
    void delete_current_book();

    void _on_open();
    void _on_save_as();
    // F1: the list of every shortcut and right-click action, one window at a time.
    void open_help_window();

    // Ctrl+Shift+B: the snapshots, and bringing one back.
    void open_snapshot_window();
    // Ctrl+R: 決算書・推移表 of the current book.
    void open_statements_window();
    // After a restore: the books, the current book (kept when it still exists) and the view.
    void reload_after_restore();

    OptionalBookId current_book_id;
    QString current_book_name;
    QString current_frame_name;
    QPointer<JournalFrame> journal_frame;
    QPointer<LedgerFrame> ledger_frame;
    QPointer<TrialBalanceFrame> trial_balance_frame;
    QPointer<AccountsFrame> accounts_frame;

    BookSelector* book_selector = nullptr;
    QPushButton* new_book_button = nullptr;
    QPushButton* delete_book_button = nullptr;
    QLabel* info_label = nullptr;
    Tooltip* info_tooltip = nullptr;
    QFrame* main_area = nullptr;
    QPointer<QWidget> no_book_frame;
    WindowSlot<SnapshotWindow> snapshot_window;
    WindowSlot<QWidget> help_window;
    // Tells every window kept for the current book that the book changed under it.
    BookWindows* book_windows = nullptr;
    // The windows the views offer of other subsystems, one of each for the current book.
    std::unique_ptr<WindowOpeners> openers;

  private:
    // Drops what every side file keeps under a book id that was just deleted or given to a new
    // book (templates, import settings, the statements' settings). The change to the books stands
    // whatever happens here; a failure is a diagnostic line.
    void forget_side_data(BookId book);

    // A view of the main area: its name (what current_frame_name holds), its navigation button,
    // and its slot above.
    struct View {
        QString name;
        const char* button_name;
        QString button_text;
        std::function<QWidget*(const App&)> live;
        // Destroys the live instance, if any, and builds it anew for the current book.
        std::function<QWidget*(App&)> rebuild;
    };
    // The views in the order of their buttons.
    static const std::vector<View>& views();
    template <typename Frame>
    static View view(const QString& name, const char* button_name, const QString& button_text,
                     QPointer<Frame> App::*slot);

    void build_navigation();
    QFrame* build_book_box(QWidget* navigation);
    void wire_keys();
    void reload_book_selector(const QString& text);
    // Makes book current and rebuilds the chosen view, unless it is current already.
    void switch_to_book(const books::Book& book);
    // After a book was created or opened: lists it, makes it current and applies the limit.
    void show_added_book(const books::Book& book);
    // The selector, the creation limit and the chosen view (or the no-book message) for the
    // current book, after the books changed under the window.
    void show_current_book();
    QList<QWidget*> live_views() const;
    // The views, and every window kept for the book, go: the book changed under them.
    void drop_views();

    ViewContext ctx_;
    BookFileActions book_files_;
    QGridLayout* main_area_layout_ = nullptr;
    QGridLayout* book_box_layout_ = nullptr;
};
