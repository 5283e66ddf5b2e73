#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/entry_copy.h"
#include "journal/journal_page.h"
#include "journal/ui/entry_opener.h"
#include "widgets/view_context.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class JournalEntryWindow;
class JournalPageLoader;
class JournalSearchWindow;
class QGridLayout;
class QLabel;
class QLayout;
class QMenu;
class QPushButton;
class QVBoxLayout;
class QScrollArea;
class TemplateListWindow;

// The journal view: the book's entries as cards, newest first, a page at a time.
class JournalFrame : public QFrame {
    Q_OBJECT
  public:
    JournalFrame(QWidget* master, OptionalBookId book_id, const ViewContext& ctx);

    void prev_page();
    void next_page();
    void refresh_journal_list();
    void open_journal_entry_window(std::optional<EntryId> entry_id);
    void delete_journal_entry(EntryId entry_id);
    QStringList load_accounts_from_db();
    void export_to_csv();
    // Ctrl+F and the list's right-click menu: the search window, one at a time, for the book.
    void open_search_window();
    // A card's right-click menu: a new entry copied or reversed from the card's entry.
    void open_entry_copy(EntryId entry_id, journal::CopyKind kind);
    // The editor for a new entry, filled from draft; an editor already open is only raised.
    void open_new_entry_from(const journal::EntryDraft& draft);
    // Ctrl+Shift+T and the list's right-click menu: the book's templates, the one chosen filling
    // a new entry dated today.
    void open_template_list();

    // The cards built so far, in order (the ones being removed are left out); the page loader
    // says when the page is complete.
    QList<QFrame*> entry_cards() const;

    OptionalBookId book_id;
    std::int64_t current_page = 1;
    const int items_per_page;
    std::int64_t total_pages = 1;
    QStringList accounts;
    QPointer<JournalEntryWindow> entry_window;
    QPointer<JournalSearchWindow> search_window;
    QPointer<TemplateListWindow> template_window;

    QPushButton* new_entry_button = nullptr;
    QPushButton* export_button = nullptr;
    QScrollArea* entry_list = nullptr;
    QPushButton* prev_button = nullptr;
    QLabel* page_label = nullptr;
    QPushButton* next_button = nullptr;
    QMenu* list_menu = nullptr;
    // Reads the pages and says what to show when.
    JournalPageLoader* page_loader = nullptr;
    // The list's menu with the copy actions for the card right-clicked (menu_entry) on top.
    QMenu* card_menu = nullptr;
    std::optional<EntryId> menu_entry;

  private:
    QWidget* build_top_bar(QGridLayout* grid);
    // The caption and the box around the list: their heights are the list's chrome.
    std::pair<QWidget*, QLayout*> build_entry_list(QGridLayout* grid);
    QWidget* build_pager(QGridLayout* grid);
    void build_menus();
    // Ctrl+F and Ctrl+Shift+T.
    void wire_keys();
    void build_page_model();
    // The one way this view and its search window open the editor.
    void open_editor(QWidget* owner, const EditorSubject& subject);
    // After any change of the journal made here: the list and the search results follow it.
    void journal_changed();
    void start_page(const std::vector<journal::PageRow>& rows);
    void add_cards(const std::vector<journal::PageRow>& rows);
    void update_pager();
    int cards_that_fit();

    ViewContext ctx_;
    QWidget* list_content_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
    int chrome_height_ = 0;
    int card_height_ = 0;
};
