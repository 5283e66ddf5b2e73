/*
 * Turns the typed conditions into a search plan and lists the matching entries page by page in a
 * table. A search runs from run_search() through the two show_results() overloads: the first makes
 * the plan, the second fills the model, stores the plan in shown_ and starts the count.
 * Refreshing, counting and exporting work from that stored plan and not from the fields, so edits
 * take effect only once they are searched. The rows are read on the calling thread, while a count
 * that needs more than the loaded rows runs on another and is matched to its search by
 * generation_. Opening, copying and deleting go by the id of the current row.
 */
#include "search/ui/journal_search_window.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/file_name.h"
#include "books/books.h"
#include "search/ui/search_results_model.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"
#include "widgets/entry_actions.h"
#include "widgets/entry_deletion.h"
#include "widgets/grid_table.h"
#include "widgets/theme.h"
#include "widgets/window_slot.h"

#include <QComboBox>
#include <QCompleter>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

QLabel* form_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Both ways of counting, from the loaded rows and from the database, format their result here, so
// the label reads the same whichever one supplied it.
QString count_text(const search::MatchSummary& summary) {
    return QStringLiteral("%1 件　合計金額 %2")
        .arg(bookkeeping::format_grouped(summary.count), summary.total.grouped());
}

}  // namespace

JournalSearchWindow::JournalSearchWindow(QWidget* master, BookId book_id_,
                                         const QStringList& account_list_,
                                         OpenEntryEditor open_editor_,
                                         std::function<void()> on_journal_changed_,
                                         const ViewContext& ctx)
    : QWidget(master, Qt::Window),
      book_id(book_id_),
      account_list(account_list_),
      open_editor(std::move(open_editor_)),
      on_journal_changed(std::move(on_journal_changed_)),
      ctx_(ctx) {
    setObjectName(QStringLiteral("JournalSearchWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("仕訳の検索"));
    resize(900, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 15, 20, 15);
    column->setSpacing(10);

    // The order matters: name_fields(), wire_signals() and wire_keys() use the widgets through
    // their member pointers, which stay null until the two build calls have run.
    build_conditions(column);
    build_results(column);
    name_fields();
    wire_signals();
    wire_keys();
    // Without book_windows no change signal arrives, and the list is read again only when
    // refresh_results() is called directly.
    if (ctx_.book_windows) {
        connect(ctx_.book_windows, &BookWindows::journal_changed, this,
                &JournalSearchWindow::refresh_results);
    }

    // No condition lists every entry: the window opens on the whole journal.
    show_results(search::SearchConditions{}, 0);
    date_from_picker->setFocus();
}

void JournalSearchWindow::build_conditions(QVBoxLayout* column) {
    auto* form = new QFrame(this);
    form->setObjectName(QStringLiteral("conditions_panel"));
    theme::style_panel(form);
    auto* grid = new QGridLayout(form);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // Column 4 takes the spare width, so the paired fields in columns 1 and 3 stay narrow when the
    // window grows. The description field spans columns 1 to 4 and grows with it.
    grid->setColumnStretch(4, 1);

    date_from_picker =
        make_date_picker(form, QStringLiteral("date_from_picker"), PickerWidth::fits_date);
    date_to_picker =
        make_date_picker(form, QStringLiteral("date_to_picker"), PickerWidth::fits_date);
    grid->addWidget(form_label(QStringLiteral("日付:"), form), 0, 0);
    grid->addWidget(date_from_picker, 0, 1);
    grid->addWidget(form_label(QStringLiteral("〜"), form), 0, 2);
    grid->addWidget(date_to_picker, 0, 3, Qt::AlignLeft);

    amount_from_entry = new QLineEdit(form);
    amount_from_entry->setObjectName(QStringLiteral("amount_from_entry"));
    amount_from_entry->setPlaceholderText(QStringLiteral("下限"));
    amount_to_entry = new QLineEdit(form);
    amount_to_entry->setObjectName(QStringLiteral("amount_to_entry"));
    amount_to_entry->setPlaceholderText(QStringLiteral("上限"));
    // The amount fields copy the date picker's width so that the two rows line up; the picker must
    // therefore exist before this loop.
    for (auto* entry : {amount_from_entry, amount_to_entry})
        entry->setFixedWidth(date_from_picker->sizeHint().width());
    grid->addWidget(form_label(QStringLiteral("金額:"), form), 1, 0);
    grid->addWidget(amount_from_entry, 1, 1);
    grid->addWidget(form_label(QStringLiteral("〜"), form), 1, 2);
    grid->addWidget(amount_to_entry, 1, 3, Qt::AlignLeft);

    account_combo = new QComboBox(form);
    account_combo->setObjectName(QStringLiteral("account_combo"));
    // This has to come before the lines below that use lineEdit() or set the completer: a combo
    // box that is not editable has no line edit and accepts no completer.
    account_combo->setEditable(true);
    account_combo->addItems(account_list);
    // Filling an empty combo box selects its first item, which would start the window with an
    // account condition. Index -1 leaves the field empty and lets the placeholder show.
    account_combo->setCurrentIndex(-1);
    // The entry editor's completion: the code or any part of the name, typed text kept as typed.
    account_combo->setInsertPolicy(QComboBox::NoInsert);
    // The completer shares the combo box's own model, so its suggestions are the items of the list
    // without a second copy to keep in step.
    auto* completer = new QCompleter(account_combo->model(), account_combo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    account_combo->setCompleter(completer);
    account_combo->lineEdit()->setPlaceholderText(QStringLiteral("指定なし"));
    account_combo->lineEdit()->setClearButtonEnabled(true);
    side_combo = new QComboBox(form);
    side_combo->setObjectName(QStringLiteral("side_combo"));
    // run_search() reads the choice by position: 0 is either side, 1 debit, 2 credit. Reordering
    // these items means changing the mapping there as well.
    side_combo->addItems(
        {QStringLiteral("どちらでも"), QStringLiteral("借方"), QStringLiteral("貸方")});
    grid->addWidget(form_label(QStringLiteral("勘定科目:"), form), 2, 0);
    grid->addWidget(account_combo, 2, 1);
    grid->addWidget(form_label(QStringLiteral("側:"), form), 2, 2);
    grid->addWidget(side_combo, 2, 3, Qt::AlignLeft);

    text_entry = new QLineEdit(form);
    text_entry->setObjectName(QStringLiteral("text_entry"));
    text_entry->setPlaceholderText(QStringLiteral("摘要に含まれる文字"));
    text_entry->setClearButtonEnabled(true);
    grid->addWidget(form_label(QStringLiteral("摘要:"), form), 3, 0);
    grid->addWidget(text_entry, 3, 1, 1, 4);

    build_condition_buttons(form, grid);
    column->addWidget(form);
}

// The search and clear buttons at the foot of the conditions.
void JournalSearchWindow::build_condition_buttons(QFrame* form, QGridLayout* grid) {
    search_button = new QPushButton(QStringLiteral("検索"), form);
    search_button->setObjectName(QStringLiteral("search_button"));
    // Outside a dialog a push button does not react to Enter unless auto-default is on. With it,
    // Enter presses the button that has the focus.
    search_button->setAutoDefault(true);
    clear_button = new QPushButton(QStringLiteral("条件をクリア"), form);
    clear_button->setObjectName(QStringLiteral("clear_button"));
    clear_button->setAutoDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // The order here is the order on screen, so the search button ends up rightmost. The tab order
    // in wire_keys() is set separately and reaches it before the clear button.
    for (auto* button : {clear_button, search_button}) {
        button->setMinimumWidth(120);
        buttons->addWidget(button);
    }
    grid->addLayout(buttons, 4, 0, 1, 5);
}

void JournalSearchWindow::build_results(QVBoxLayout* column) {
    auto* result_bar = new QHBoxLayout;
    count_label = new QLabel(this);
    count_label->setObjectName(QStringLiteral("count_label"));
    theme::set_font_size(count_label, 14, true);
    result_bar->addWidget(count_label);
    result_bar->addStretch(1);
    export_button = new QPushButton(QStringLiteral("CSVエクスポート"), this);
    export_button->setObjectName(QStringLiteral("export_button"));
    export_button->setMinimumWidth(140);
    export_button->setAutoDefault(true);
    result_bar->addWidget(export_button);
    column->addLayout(result_bar);

    results_table = new QTableView(this);
    results_table->setObjectName(QStringLiteral("results_table"));
    // A view does not own its model, so the window is made the parent and the model lives as long
    // as the window does.
    results_model = new SearchResultsModel(this);
    results_model->setObjectName(QStringLiteral("results_model"));
    results_table->setModel(results_model);
    grid::setup_grid_table(results_table, {2, 5, 4, 4, 2});
    // Rows are chosen to act on them: one at a time, whole rows.
    results_table->setSelectionMode(QAbstractItemView::SingleSelection);
    results_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table, as it leaves every other field, rather than stepping through cells.
    results_table->setTabKeyNavigation(false);
    column->addWidget(results_table, 1);
}

// Screen readers name each field as the messages about it do.
void JournalSearchWindow::name_fields() {
    date_from_picker->line_edit()->setAccessibleName(QStringLiteral("開始日"));
    date_to_picker->line_edit()->setAccessibleName(QStringLiteral("終了日"));
    amount_from_entry->setAccessibleName(QStringLiteral("金額の下限"));
    amount_to_entry->setAccessibleName(QStringLiteral("金額の上限"));
    // An editable combo box and its inner line edit are two widgets with an accessible name each,
    // so both are given the same one.
    account_combo->setAccessibleName(QStringLiteral("勘定科目"));
    account_combo->lineEdit()->setAccessibleName(QStringLiteral("勘定科目"));
    side_combo->setAccessibleName(QStringLiteral("側"));
    text_entry->setAccessibleName(QStringLiteral("摘要"));
    results_table->setAccessibleName(QStringLiteral("検索結果"));
}

void JournalSearchWindow::wire_signals() {
    connect(search_button, &QPushButton::clicked, this, [this] { run_search(); });
    connect(clear_button, &QPushButton::clicked, this, [this] { clear_conditions(); });
    connect(export_button, &QPushButton::clicked, this, [this] { export_to_csv(); });
    // The row number is turned into an entry id at once, because a later refresh can put another
    // entry on the same row.
    connect(results_table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) open_entry(results_model->row_at(index.row()).id);
    });
    // The menu is built once and reused. Its actions ask selected_entry() when they are triggered,
    // so they act on the row that is current then and do nothing when there is none.
    results_menu = new QMenu(this);
    results_menu->setObjectName(QStringLiteral("results_menu"));
    connect(results_menu->addAction(QStringLiteral("編集...")), &QAction::triggered, this, [this] {
        if (const auto id = selected_entry()) open_entry(*id);
    });
    connect(results_menu->addAction(QStringLiteral("削除")), &QAction::triggered, this, [this] {
        if (const auto id = selected_entry()) delete_entry(*id);
    });
    results_menu->addSeparator();
    add_copy_actions(results_menu, [this](journal::CopyKind kind) {
        if (const auto id = selected_entry()) open_entry_copy(*id, kind);
    });
    results_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a table the position arrives in viewport coordinates. indexAt() expects those, and the
    // popup position is mapped from the viewport too; mapping from the table itself would be off
    // by the headers. A click outside the rows shows no menu.
    connect(results_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = results_table->indexAt(at);
        if (!index.isValid()) return;
        // A right-click must make its row current before the menu opens, since the menu's actions
        // look only at the current row.
        results_table->setCurrentIndex(index);
        results_menu->popup(results_table->viewport()->mapToGlobal(at));
    });
    // The table asks the model for further rows by itself while scrolling, so such a failure has
    // no caller here to return to. The signal brings it to the same report as the other failures.
    connect(results_model, &SearchResultsModel::fetch_failed, this,
            [this](const bookkeeping::Failure& failure) { report(*ctx_.dialogs, this, failure); });
}

void JournalSearchWindow::wire_keys() {
    // Enter, Delete and Ctrl+End on the results: eventFilter().
    results_table->installEventFilter(this);
    // Enter in any condition field searches.
    for (QLineEdit* field :
         {date_from_picker->line_edit(), date_to_picker->line_edit(), amount_from_entry,
          amount_to_entry, account_combo->lineEdit(), text_entry}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { run_search(); });
    }
    // A shortcut made this way works wherever the focus is within the window. Closing also
    // destroys the window, because WA_DeleteOnClose is set.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Each call places its second widget right after its first, so the calls form a chain and must
    // stay in this order, each starting from the widget where the one before ended.
    QWidget::setTabOrder(date_from_picker->line_edit(), date_to_picker->line_edit());
    QWidget::setTabOrder(date_to_picker->line_edit(), amount_from_entry);
    QWidget::setTabOrder(amount_from_entry, amount_to_entry);
    QWidget::setTabOrder(amount_to_entry, account_combo);
    QWidget::setTabOrder(account_combo, side_combo);
    QWidget::setTabOrder(side_combo, text_entry);
    QWidget::setTabOrder(text_entry, search_button);
    QWidget::setTabOrder(search_button, clear_button);
    QWidget::setTabOrder(clear_button, export_button);
    QWidget::setTabOrder(export_button, results_table);
}

// Returning true keeps the key from the table's own handling; whatever is not taken here goes on
// to it unchanged.
bool JournalSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == results_table && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifier is tested as a bit, so Ctrl+End is also taken with Shift held or from the
        // keypad. The table's own Ctrl+End would stop at the last row loaded so far.
        if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier)) {
            go_to_last_result();
            return true;
        }
        // Here the modifiers are compared whole: plain keys and keypad keys pass, while
        // combinations such as Ctrl+Enter or Shift+Delete are left to the table. The keypad's
        // Enter carries KeypadModifier, hence the second comparison.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (const auto id = selected_entry()) open_entry(*id);
                return true;
            }
            if (key->key() == Qt::Key_Delete) {
                if (const auto id = selected_entry()) delete_entry(*id);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Goes by the current index, not the selection, and returns nothing when there is no current row
// or it lies beyond the loaded rows. Callers get an id, which stays valid when the rows move.
std::optional<EntryId> JournalSearchWindow::selected_entry() const {
    const QModelIndex current = results_table->currentIndex();
    if (!current.isValid() || current.row() >= results_model->rowCount()) return std::nullopt;
    return results_model->row_at(current.row()).id;
}

// The fields are handed over as raw text, and read_conditions() does the interpreting. A failure
// returns before show_results(), so the list, its count and the stored plan are untouched.
void JournalSearchWindow::run_search() {
    search::SearchInput input;
    input.date_from = date_from_picker->text();
    input.date_to = date_to_picker->text();
    input.amount_from = amount_from_entry->text();
    input.amount_to = amount_to_entry->text();
    input.account = account_combo->currentText();
    const int side = side_combo->currentIndex();
    input.side = side == 1   ? search::SideFilter::debit
                 : side == 2 ? search::SideFilter::credit
                             : search::SideFilter::either;
    input.text = text_entry->text();
    const auto conditions = search::read_conditions(input);
    if (!conditions) {
        report(*ctx_.dialogs, this, conditions.failure());
        return;
    }
    // A new search starts at the top row, unlike a refresh, which passes the row to keep.
    show_results(*conditions, 0);
}

void JournalSearchWindow::go_to_last_result() {
    if (results_model->canFetchMore(QModelIndex())) {
        ctx_.dialogs->run_busy(this, QStringLiteral("検索結果を読み込んでいます..."),
                               Stoppable::yes, [this](BusyProgress& busy) {
                                   // Pages are read until none is left or advance() returns false.
                                   // After a stop the rows read so far remain, and the code below
                                   // goes to the last of them: with 600 rows loaded, row 599.
                                   while (results_model->canFetchMore(QModelIndex())) {
                                       results_model->fetch_many();
                                       if (!busy.advance(results_model->rowCount(), 0)) break;
                                   }
                               });
    }
    // An empty result gives -1, and there is no row to go to.
    const int last = results_model->rowCount() - 1;
    if (last < 0) return;
    results_table->setCurrentIndex(results_model->index(last, 0));
    results_table->scrollTo(results_model->index(last, 0));
}

// Before a first successful search there is no plan, so nothing happens. The row is kept by
// number, not by entry: after row 5 is deleted, the entry that was on row 6 is chosen. With no
// current row, -1 is passed and ends up as row 0.
void JournalSearchWindow::refresh_results() {
    if (!shown_) return;
    const QModelIndex current = results_table->currentIndex();
    show_results(*shown_, current.isValid() ? current.row() : -1);
}

void JournalSearchWindow::clear_conditions() {
    date_from_picker->clear();
    date_to_picker->clear();
    amount_from_entry->clear();
    amount_to_entry->clear();
    // run_search() reads currentText(), so the text must end up empty too: the index undoes a
    // picked account, the edit text whatever was typed freely.
    account_combo->setCurrentIndex(-1);
    account_combo->setEditText(QString());
    side_combo->setCurrentIndex(0);
    text_entry->clear();
    show_results(search::SearchConditions{}, 0);
}

// Making the plan can fail, and then the earlier results stay. From here on the plan stands for
// the search: pages, count and export all receive it in place of the conditions.
void JournalSearchWindow::show_results(const search::SearchConditions& conditions, int keep_row) {
    const auto plan = search::plan_search(ctx_.db_path, book_id, conditions);
    if (!plan) {
        report(*ctx_.dialogs, this, plan.failure());
        return;
    }
    show_results(*plan, keep_row);
}

// On a failure the list and its count stay as they were, a count still to come included.
void JournalSearchWindow::show_results(const search::SearchPlan& plan, int keep_row) {
    // The model keeps this function to read later pages after the call has returned, so the path
    // and the plan are captured by copy. The cursor tells search_page() where to continue.
    const auto failure = results_model->reset(
        [db_path = ctx_.db_path, plan](const std::optional<search::Cursor>& after, int limit) {
            return search::search_page(db_path, plan, after, limit);
        });
    if (failure) {
        report(*ctx_.dialogs, this, *failure);
        return;
    }
    // Raised only once the new rows are in. If a count started under generation 3 is still
    // running, it no longer matches after this makes it 4, and apply_count() drops it.
    ++generation_;
    // During a refresh, plan is a reference to the value inside shown_, so shown_ must not be
    // reset earlier in this function.
    shown_ = plan;
    // Back to the row the user was on, as far as the rows already seen go.
    if (keep_row > 0) {
        // A row exists only when the row count exceeds its number. To keep row 250 with pages of,
        // say, 100 rows, two more fetches bring the count to 300; the loop also ends when no rows
        // are left.
        while (results_model->rowCount() <= keep_row && results_model->canFetchMore(QModelIndex()))
            results_model->fetchMore(QModelIndex());
    }
    if (results_model->rowCount() > 0) {
        // Brings the row into the list as it is now: 7 becomes 4 when five rows remain, and -1
        // becomes 0. The check above ensures that the upper bound is not below the lower one.
        const int row = std::clamp(keep_row, 0, results_model->rowCount() - 1);
        results_table->setCurrentIndex(results_model->index(row, 0));
        results_table->scrollTo(results_model->index(row, 0));
    } else {
        results_table->scrollToTop();
    }
    // Comes last because show_count() reads shown_, generation_ and the loaded rows, all of which
    // must belong to the new search.
    show_count();
}

// The count needs every match, so it comes after the first rows, from another thread, unless the
// first page already holds them all.
void JournalSearchWindow::show_count() {
    if (results_model->complete()) {
        count_label->setText(count_text(search::summarize_rows(results_model->rows())));
        return;
    }
    count_label->setText(QStringLiteral("件数を数えています..."));
    // Runs on another thread, where the window may be closed or shown_ replaced meanwhile, so it
    // holds its own copies and does not capture this.
    const auto count = [db_path = ctx_.db_path, plan = *shown_] {
        return search::summarize_matches(db_path, plan);
    };
    // The watcher is a child of the window. If the window closes first, the watcher goes with it
    // and the result is not delivered, though the count itself runs to its end.
    auto* watcher = new QFutureWatcher<bookkeeping::Result<search::MatchSummary>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation = generation_] {
                // Deletion is deferred because this runs inside the watcher's own signal and its
                // result is still read on the next line.
                watcher->deleteLater();
                apply_count(generation, watcher->result());
            });
    // Set after the connection is made, so that a count that finishes quickly cannot signal before
    // anyone listens.
    watcher->setFuture(QtConcurrent::run(count));
}

void JournalSearchWindow::apply_count(std::uint64_t generation,
                                      const bookkeeping::Result<search::MatchSummary>& summary) {
    // Tested before the failure check, so an outdated count neither changes the label nor raises a
    // message.
    if (generation != generation_) return;
    if (!summary) {
        // Removes the text saying that counting is under way; the rows already listed stay usable.
        count_label->clear();
        report(*ctx_.dialogs, this, summary.failure());
        return;
    }
    count_label->setText(count_text(*summary));
}

void JournalSearchWindow::open_entry(EntryId entry_id) {
    if (open_editor) open_editor(this, entry_id);
}

// No editor is opened when load_copy() returns nothing, and without an opener the copy is not even
// loaded.
void JournalSearchWindow::open_entry_copy(EntryId entry_id, journal::CopyKind kind) {
    if (!open_editor) return;
    if (const auto draft = load_copy(this, ctx_, entry_id, kind)) open_editor(this, *draft);
}

void JournalSearchWindow::delete_entry(EntryId entry_id) {
    QString question = QStringLiteral("この仕訳を削除してもよろしいですか？");
    // Looks through the loaded rows for one that can describe the entry in the question. An id
    // that is not among them is still deletable, under the general wording above.
    for (int row = 0; row < results_model->rowCount(); ++row) {
        if (results_model->row_at(row).id == entry_id) {
            question = search::delete_question(results_model->row_at(row));
            break;
        }
    }
    // On false the list is not read again and the journal view is not called.
    if (!confirm_and_delete_entry(this, ctx_, book_id, entry_id, question)) return;
    refresh_results();
    if (on_journal_changed) on_journal_changed();
}

// Exports by the stored plan, not from the table, so it does not depend on how far the user has
// scrolled.
void JournalSearchWindow::export_to_csv() {
    if (!shown_) return;
    // The book's name serves only the proposed file name, so failing to read it does not stop the
    // export; an empty name is used instead.
    const auto name = books::book_name(ctx_.db_path, book_id);
    const QString proposed = bookkeeping::report_file_name(
        name ? *name : QString(), {QStringLiteral("検索結果")}, QStringLiteral(".csv"));
    const auto path = ctx_.dialogs->save_file(this, QStringLiteral("検索結果をCSVエクスポート"),
                                              csv_file_types(), QStringLiteral(".csv"), proposed);
    // Without a chosen path the export ends quietly, with no message.
    if (!path) return;
    const auto exported = search::export_results_csv(ctx_.db_path, *shown_, *path);
    if (!exported) {
        report(*ctx_.dialogs, this, exported.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("検索結果が正常にエクスポートされました:\n") + *path);
}
