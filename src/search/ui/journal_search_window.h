#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/entry_copy.h"
#include "search/journal_search.h"
#include "widgets/entry_points.h"
#include "widgets/view_context.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class DatePicker;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QVBoxLayout;
class SearchResultsModel;

// The journal search: conditions on top, the matching entries below, newest first. A separate
// top-level window owned by the journal view; closing it destroys it. Enter or a double-click
// asks the journal view's opener for the entry editor on the chosen entry; Delete deletes it and
// calls the journal view back. The view refreshes the results after any change it makes.
class JournalSearchWindow : public QWidget {
    Q_OBJECT
  public:
    JournalSearchWindow(QWidget* master, BookId book_id, const QStringList& account_list,
                        OpenEntryEditor open_editor, std::function<void()> on_journal_changed,
                        const ViewContext& ctx);

    // Reads the fields and lists what matches; bad input is refused with a message and the list
    // stays as it was.
    void run_search();
    // Lists the last search again by its plan, keeping the chosen row where it can.
    void refresh_results();
    void clear_conditions();
    void open_entry(EntryId entry_id);
    void delete_entry(EntryId entry_id);
    // The editor for a new entry copied or reversed from the entry, dated today.
    void open_entry_copy(EntryId entry_id, journal::CopyKind kind);
    void export_to_csv();
    // The entry of the chosen row, if any.
    std::optional<EntryId> selected_entry() const;

    BookId book_id;
    QStringList account_list;
    OpenEntryEditor open_editor;
    std::function<void()> on_journal_changed;

    DatePicker* date_from_picker = nullptr;
    DatePicker* date_to_picker = nullptr;
    QLineEdit* amount_from_entry = nullptr;
    QLineEdit* amount_to_entry = nullptr;
    QComboBox* account_combo = nullptr;
    QComboBox* side_combo = nullptr;
    QLineEdit* text_entry = nullptr;
    QPushButton* search_button = nullptr;
    QPushButton* clear_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* count_label = nullptr;
    QTableView* results_table = nullptr;
    SearchResultsModel* results_model = nullptr;
    // Right-click on a result: 編集..., 削除 and the copy actions for that row.
    QMenu* results_menu = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void build_conditions(QVBoxLayout* column);
    void build_condition_buttons(QFrame* form, QGridLayout* grid);
    void build_results(QVBoxLayout* column);
    void name_fields();
    // The buttons, the double-click and the right-click menu on the results.
    void wire_signals();
    // Enter in the conditions, Enter, Delete and Ctrl+End on the results, Escape, the tab order.
    void wire_keys();
    void show_results(const search::SearchConditions& conditions, int keep_row);
    void show_results(const search::SearchPlan& plan, int keep_row);
    void show_count();
    void apply_count(std::uint64_t generation,
                     const bookkeeping::Result<search::MatchSummary>& summary);
    // Ctrl+End: every result read, the last one chosen.
    void go_to_last_result();

    ViewContext ctx_;
    std::optional<search::SearchPlan> shown_;
    // Bumped by every search, so a count still to come from an earlier one is dropped.
    std::uint64_t generation_ = 0;
};
