#pragma once

#include "bookkeeping/ids.h"
#include "journal/entry_draft.h"
#include "widgets/view_context.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DatePicker;
class JournalEntryRow;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The window in which an entry is written or edited. A separate top-level window owned by its
// master; the caller makes it modal. Closing it destroys it.
class JournalEntryWindow : public QWidget {
    Q_OBJECT
  public:
    JournalEntryWindow(QWidget* master, const QStringList& account_list, BookId book_id,
                       std::function<void()> on_save_callback, std::optional<EntryId> entry_id,
                       const ViewContext& ctx);

    void _add_debit_row(const QString& account_str = QString(), const QString& amount = QString());
    void _add_credit_row(const QString& account_str = QString(), const QString& amount = QString());
    void _remove_debit_row(JournalEntryRow* row);
    void _remove_credit_row(JournalEntryRow* row);
    void _update_balance_status();
    void _load_entry_data();
    void save_entry();

    // What the fields hold, as saving reads them.
    journal::EntryDraft current_draft() const;
    // Replaces the description and every line with the draft's (an empty side gets one empty
    // line), and the date when the draft has one. Nothing is saved.
    void fill_from(const journal::EntryDraft& draft);
    // Ctrl+T: keeps the description and lines as a named template of the book.
    void save_as_template();
    // Ctrl+Shift+T: the book's templates; the one chosen fills this editor, its date kept.
    void open_template_list();
    // Whether the fields differ from what the editor was opened with: the entry as loaded, or a
    // new entry as it was filled before anything was typed.
    bool has_changes() const;

    std::optional<EntryId> entry_id;
    BookId book_id;
    QStringList account_list;
    std::function<void()> on_save_callback;
    QList<JournalEntryRow*> debit_rows;
    QList<JournalEntryRow*> credit_rows;

    DatePicker* date_entry = nullptr;
    QLineEdit* description_entry = nullptr;
    QLabel* balance_label = nullptr;
    QPushButton* add_debit_button = nullptr;
    QPushButton* add_credit_button = nullptr;
    QPushButton* save_button = nullptr;

  protected:
    // Esc and the window's close button ask first when typed work would be lost.
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_heading(QGridLayout* grid);
    void build_form(QGridLayout* grid);
    void build_footer(QGridLayout* grid);
    // Esc, Ctrl+T and Ctrl+Shift+T.
    void wire_keys();
    void remove_all_rows();
    QWidget* build_side(QWidget* parent, const QString& heading, QVBoxLayout** rows_layout,
                        QPushButton** add_button, const QString& side_name);
    JournalEntryRow* add_row(QList<JournalEntryRow*>& rows, QVBoxLayout* layout,
                             const QString& account_str, const QString& amount, bool debit);
    void remove_row(QList<JournalEntryRow*>& rows, JournalEntryRow* row);
    void update_tab_order();
    std::optional<QString> balancing_amount_for(const JournalEntryRow* row, bool debit) const;

    ViewContext ctx_;
    journal::EntryDraft opened_with_;
    QVBoxLayout* debit_layout_ = nullptr;
    QVBoxLayout* credit_layout_ = nullptr;
};
