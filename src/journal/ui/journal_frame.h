#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <optional>

class JournalEntryWindow;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QScrollArea;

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

    // The cards now listed, in order (the ones being removed are left out).
    QList<QFrame*> entry_cards() const;

    OptionalBookId book_id;
    std::int64_t current_page = 1;
    const int items_per_page;
    std::int64_t total_pages = 1;
    QStringList accounts;
    QPointer<JournalEntryWindow> entry_window;

    QPushButton* new_entry_button = nullptr;
    QPushButton* export_button = nullptr;
    QScrollArea* entry_list = nullptr;
    QPushButton* prev_button = nullptr;
    QLabel* page_label = nullptr;
    QPushButton* next_button = nullptr;

  private:
    void clear_cards();
    QWidget* build_card(QWidget* parent, EntryId id, const QString& date,
                        const QString& description, const QString& summary);

    ViewContext ctx_;
    QWidget* list_content_ = nullptr;
    QVBoxLayout* list_layout_ = nullptr;
};
