/*
 * Edits one journal entry, moving its content between widgets, drafts and the store. The
 * constructor lays out the fixed widgets, fills the fields from the stored entry or with one empty
 * line per side, then keeps a snapshot in opened_with_. Rows come and go through add_row() and
 * remove_row(), which keep the row lists, tab order and balance label in step. Saving, templates
 * and the close question read the fields through current_draft(). The fixed widgets must exist
 * before the first row, because adding one touches the balance label and the buttons.
 */
#include "journal/ui/journal_entry_window.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/date_text.h"
#include "bookkeeping/line_side.h"
#include "journal/balance_status.h"
#include "journal/entry_copy.h"
#include "journal/journal_store.h"
#include "journal/ui/difference_key.h"
#include "journal/ui/journal_entry_row.h"
#include "templates/ui/template_saving.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"
#include "widgets/entry_points.h"
#include "widgets/theme.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

// A set entry_id means that entry is edited; without one the window starts a new entry dated
// today.
JournalEntryWindow::JournalEntryWindow(QWidget* master, const QStringList& account_list_,
                                       BookId book_id_, std::function<void()> on_save_callback_,
                                       std::optional<EntryId> entry_id_, const ViewContext& ctx)
    : QWidget(master, Qt::Window),
      entry_id(entry_id_),
      book_id(book_id_),
      account_list(account_list_),
      on_save_callback(std::move(on_save_callback_)),
      ctx_(ctx) {
    setObjectName(QStringLiteral("JournalEntryWindow"));
    // close() then also deletes the window, so a plain pointer to it held elsewhere dangles
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(entry_id ? QStringLiteral("仕訳編集") : QStringLiteral("新規仕訳入力"));
    resize(800, 700);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    build_heading(grid);
    build_form(grid);
    build_footer(grid);
    wire_keys();

    if (entry_id) {
        _load_entry_data();
    } else {
        date_entry->set_date(QDate::currentDate());
        _add_debit_row();
        _add_credit_row();
    }
    // add_row() has already done this for each row, but a loaded entry may have brought none, and
    // the fixed fields still need their order.
    update_tab_order();
    // Taken last, after the date and the starting rows are in place, so has_changes() does not
    // count what the window filled in itself.
    opened_with_ = current_draft();
}

void JournalEntryWindow::build_heading(QGridLayout* grid) {
    auto* heading = new QLabel(entry_id ? QStringLiteral("仕訳を編集してください")
                                        : QStringLiteral("新しい仕訳を入力してください"),
                               this);
    heading->setObjectName(QStringLiteral("heading"));
    theme::set_font_size(heading, 16);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 10, 0, 10);
    grid->addWidget(heading, 0, 0);
}

void JournalEntryWindow::build_form(QGridLayout* grid) {
    auto* form = new QFrame(this);
    form->setObjectName(QStringLiteral("form"));
    theme::style_transparent(form);
    auto* form_grid = new QGridLayout(form);
    form_grid->setContentsMargins(20, 5, 20, 5);
    form_grid->setHorizontalSpacing(20);
    form_grid->setVerticalSpacing(10);
    form_grid->setColumnStretch(1, 1);
    form_grid->setRowStretch(2, 1);

    auto* date_label = new QLabel(QStringLiteral("日付:"), form);
    date_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form_grid->addWidget(date_label, 0, 0);
    date_entry = make_date_picker(form, QStringLiteral("date_entry"), PickerWidth::stretches,
                                  DateFont{12, QStringLiteral("Arial")});
    form_grid->addWidget(date_entry, 0, 1);

    auto* description_label = new QLabel(QStringLiteral("摘要:"), form);
    description_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form_grid->addWidget(description_label, 1, 0);
    description_entry = new QLineEdit(form);
    description_entry->setObjectName(QStringLiteral("description_entry"));
    form_grid->addWidget(description_entry, 1, 1);

    auto* sides = new QFrame(form);
    sides->setObjectName(QStringLiteral("sides"));
    theme::style_transparent(sides);
    auto* sides_layout = new QHBoxLayout(sides);
    sides_layout->setContentsMargins(0, 10, 0, 10);
    sides_layout->setSpacing(10);
    sides_layout->addWidget(build_side(sides, QStringLiteral("借方 (Debit)"), &debit_layout_,
                                       &add_debit_button, QStringLiteral("debit")),
                            1);
    sides_layout->addWidget(build_side(sides, QStringLiteral("貸方 (Credit)"), &credit_layout_,
                                       &add_credit_button, QStringLiteral("credit")),
                            1);
    form_grid->addWidget(sides, 2, 0, 1, 2);
    grid->addWidget(form, 1, 0);

    // A line added with the button is where the user types next.
    connect(add_debit_button, &QPushButton::clicked, this, [this] {
        _add_debit_row();
        debit_rows.last()->account_combo->setFocus();
    });
    connect(add_credit_button, &QPushButton::clicked, this, [this] {
        _add_credit_row();
        credit_rows.last()->account_combo->setFocus();
    });
}

// The balance line and the save button below the form.
void JournalEntryWindow::build_footer(QGridLayout* grid) {
    // The label has no text until _update_balance_status() first runs, when a row is added or an
    // entry has been loaded.
    balance_label = new QLabel(this);
    balance_label->setObjectName(QStringLiteral("balance_label"));
    theme::set_font_size(balance_label, 12);
    balance_label->setAlignment(Qt::AlignCenter);
    balance_label->setContentsMargins(0, 5, 0, 0);
    grid->addWidget(balance_label, 2, 0);

    save_button = new QPushButton(QStringLiteral("保存"), this);
    save_button->setObjectName(QStringLiteral("save_button"));
    save_button->setMinimumWidth(140);
    // Enter on a focused button presses it, as in the program's dialogs; Enter in a field stays
    // with the field (an input method may still be composing there).
    save_button->setAutoDefault(true);
    connect(save_button, &QPushButton::clicked, this, [this] { save_entry(); });
    auto* save_box = new QHBoxLayout;
    save_box->setContentsMargins(0, 15, 0, 15);
    save_box->addStretch(1);
    save_box->addWidget(save_button);
    save_box->addStretch(1);
    grid->addLayout(save_box, 3, 0);
}

// The editor's keys. Tab steps through the lines in update_tab_order(); the difference key on
// an amount is installed with its row in add_row().
void JournalEntryWindow::wire_keys() {
    // Esc closes as the close button does, asking first when there are changes.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto* save_template = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), this);
    connect(save_template, &QShortcut::activated, this, [this] { save_as_template(); });
    auto* from_template = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")), this);
    connect(from_template, &QShortcut::activated, this, [this] { open_template_list(); });
}

// Makes one side: heading, scrolling list of lines, add button. rows_layout and add_button are
// outputs and must not be null. side_name forms the object names, so "debit" gives debit_panel,
// debit_scroll and add_debit_button.
QWidget* JournalEntryWindow::build_side(QWidget* parent, const QString& heading_text,
                                        QVBoxLayout** rows_layout, QPushButton** add_button,
                                        const QString& side_name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(side_name + QStringLiteral("_panel"));
    theme::style_panel(panel);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 5, 0, 0);
    column->setSpacing(0);

    auto* heading = new QLabel(heading_text, panel);
    heading->setObjectName(side_name + QStringLiteral("_heading"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 0, 0, 2);
    column->addWidget(heading);

    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(side_name + QStringLiteral("_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(150);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes from field to field; the list itself is no stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* list = new QWidget(scroll);
    list->setObjectName(side_name + QStringLiteral("_list"));
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(5, 5, 5, 5);
    rows->setSpacing(0);
    // add_row() relies on this stretch staying the last item: it inserts at count() - 1, just
    // before it.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    *rows_layout = rows;

    auto* button = new QPushButton(QStringLiteral("＋行を追加"), panel);
    button->setObjectName(QStringLiteral("add_") + side_name + QStringLiteral("_button"));
    button->setAutoDefault(true);
    auto* button_box = new QHBoxLayout;
    button_box->setContentsMargins(10, 5, 10, 5);
    button_box->addWidget(button);
    column->addLayout(button_box);
    *add_button = button;
    return panel;
}

// The path shared by both sides. rows and layout must belong to the side that debit names, since
// the difference key and the remove request go by debit alone.
JournalEntryRow* JournalEntryWindow::add_row(QList<JournalEntryRow*>& rows, QVBoxLayout* layout,
                                             const QString& account_str, const QString& amount,
                                             bool debit) {
    auto* row = new JournalEntryRow(layout->parentWidget(), account_list);
    row->setObjectName(debit ? QStringLiteral("debit_row") : QStringLiteral("credit_row"));
    // Before the stretch that keeps the lines at the top of the list.
    layout->insertWidget(layout->count() - 1, row);
    rows.append(row);
    // Set before amount_changed is connected, so filling the row does not run the balance update
    // from here; the call at the end does it, with the row already listed.
    row->set_data(account_str, amount);
    connect(row, &JournalEntryRow::amount_changed, this, [this] { _update_balance_status(); });
    // The amount is worked out when the lambda is called, from the rows as they are then, not from
    // those present when this row was made.
    install_difference_key(row->amount_entry,
                           [this, row, debit] { return balancing_amount_for(row, debit); });
    connect(row, &JournalEntryRow::remove_requested, this, [this, debit](JournalEntryRow* r) {
        if (debit) {
            _remove_debit_row(r);
        } else {
            _remove_credit_row(r);
        }
    });
    // Without this a new row's fields would come after the older widgets, because Qt chains
    // widgets for Tab in the order they are created.
    update_tab_order();
    _update_balance_status();
    return row;
}

void JournalEntryWindow::_add_debit_row(const QString& account_str, const QString& amount) {
    add_row(debit_rows, debit_layout_, account_str, amount, true);
}

void JournalEntryWindow::_add_credit_row(const QString& account_str, const QString& amount) {
    add_row(credit_rows, credit_layout_, account_str, amount, false);
}

void JournalEntryWindow::remove_row(QList<JournalEntryRow*>& rows, JournalEntryRow* row) {
    // A row that is not in the list, such as one asked to go a second time, is left alone, so
    // destroy() is not repeated on it.
    if (!rows.removeOne(row)) return;
    row->destroy();
    // The row has left the list by now, so neither step reads its fields. The side may end up
    // empty; no new row takes its place.
    update_tab_order();
    _update_balance_status();
}

void JournalEntryWindow::_remove_debit_row(JournalEntryRow* row) {
    remove_row(debit_rows, row);
}

void JournalEntryWindow::_remove_credit_row(JournalEntryRow* row) {
    remove_row(credit_rows, row);
}

// Rebuilds the chain from the row lists by linking neighbours in pairs. With one line per side it
// runs date, description, debit account and amount, credit account and amount, the two add
// buttons, save: nine widgets, eight links. The rows' remove buttons are not in it.
void JournalEntryWindow::update_tab_order() {
    QList<QWidget*> chain{date_entry->line_edit(), description_entry};
    for (const auto* rows : {&debit_rows, &credit_rows}) {
        for (JournalEntryRow* row : *rows) {
            chain.append(row->account_combo);
            chain.append(row->amount_entry);
        }
    }
    chain.append(add_debit_button);
    chain.append(add_credit_button);
    chain.append(save_button);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void JournalEntryWindow::_update_balance_status() {
    QStringList debit_amounts;
    for (const JournalEntryRow* row : debit_rows)
        debit_amounts.append(row->get_data().second);
    QStringList credit_amounts;
    for (const JournalEntryRow* row : credit_rows)
        credit_amounts.append(row->get_data().second);
    const auto status = journal::balance_status(debit_amounts, credit_amounts);
    balance_label->setText(status.text);
    // Changes only the text colour, in a copy of the palette. Green stands for balanced; any other
    // status is red.
    QPalette palette = balance_label->palette();
    palette.setColor(QPalette::WindowText, status.balance == journal::Balance::balanced
                                               ? QColor(QStringLiteral("green"))
                                               : QColor(QStringLiteral("red")));
    balance_label->setPalette(palette);
}

// entry_id must be set, since it is dereferenced without a check; the constructor calls this only
// in that case.
void JournalEntryWindow::_load_entry_data() {
    const auto loaded = journal::load_entry(ctx_.db_path, *entry_id);
    if (!loaded) {
        report(*ctx_.dialogs, this, loaded.failure());
        return;
    }
    date_entry->set_date_text(loaded->entry_date);
    description_entry->setText(loaded->description.value_or(QString()));
    remove_all_rows();
    for (const auto& line : loaded->lines) {
        const QString label = bookkeeping::account_label(line.code, line.name);
        const QString amount = bookkeeping::format_plain(line.amount);
        if (line.side == bookkeeping::LineSide::debit) {
            _add_debit_row(label, amount);
        } else if (line.side == bookkeeping::LineSide::credit) {
            _add_credit_row(label, amount);
        }
    }
    // Covers an entry without lines, for which add_row() has not run and the label would show
    // nothing current.
    _update_balance_status();
}

// Collects the whole opposite side, and this side without the given row, so what already stands in
// that row does not count. With 1000 in debit and 300 in another credit row, this credit row would
// need 700 to balance.
std::optional<QString> JournalEntryWindow::balancing_amount_for(const JournalEntryRow* row,
                                                                bool debit) const {
    QStringList other_side;
    for (const JournalEntryRow* r : debit ? credit_rows : debit_rows)
        other_side.append(r->get_data().second);
    QStringList same_side_others;
    for (const JournalEntryRow* r : debit ? debit_rows : credit_rows) {
        if (r != row) same_side_others.append(r->get_data().second);
    }
    return journal::balancing_amount(other_side, same_side_others);
}

// Copies the texts as shown, without parsing or checking them, and keeps empty lines too. Lines
// follow the order of the row lists.
journal::EntryDraft JournalEntryWindow::current_draft() const {
    journal::EntryDraft draft;
    if (const auto date = date_entry->date()) draft.date_text = bookkeeping::to_date_text(*date);
    draft.description = description_entry->text();
    for (const JournalEntryRow* row : debit_rows) {
        const auto [account, amount] = row->get_data();
        draft.debit_lines.push_back({account, amount});
    }
    for (const JournalEntryRow* row : credit_rows) {
        const auto [account, amount] = row->get_data();
        draft.credit_lines.push_back({account, amount});
    }
    return draft;
}

// Whether the editor is untouched has to be asked before the first field is written; afterwards
// the draft's own values would count as changes.
void JournalEntryWindow::fill_from(const journal::EntryDraft& draft) {
    // A copy or a template filled into an untouched editor is what it was opened with: nothing
    // typed is lost by closing it.
    const bool untouched = !has_changes();
    // A draft without a date leaves the one already in the field.
    if (!draft.date_text.isEmpty()) date_entry->set_date_text(draft.date_text);
    description_entry->setText(draft.description);
    remove_all_rows();
    for (const auto& line : draft.debit_lines)
        _add_debit_row(line.account, line.amount);
    for (const auto& line : draft.credit_lines)
        _add_credit_row(line.account, line.amount);
    // Keeps at least one line to type in on each side, even for a draft with lines on one side
    // only.
    if (debit_rows.isEmpty()) _add_debit_row();
    if (credit_rows.isEmpty()) _add_credit_row();
    _update_balance_status();
    // If something had been typed before, the old snapshot stays and closing still asks.
    if (untouched) opened_with_ = current_draft();
    // A template often leaves the amounts to type: the cursor waits in the first empty one.
    for (const auto* rows : {&debit_rows, &credit_rows}) {
        // Debit lines are searched first, so an empty debit amount wins over an empty credit one.
        // With no empty amount, no focus is set here.
        for (JournalEntryRow* row : *rows) {
            if (row->amount_entry->text().isEmpty()) {
                row->amount_entry->setFocus();
                return;
            }
        }
    }
}

void JournalEntryWindow::save_as_template() {
    // opened_with_ is not touched: a template is not a saved entry, so unsaved changes still count
    // when closing.
    save_draft_as_template(this, ctx_, book_id, current_draft(), account_list);
}

void JournalEntryWindow::open_template_list() {
    if (!ctx_.entry_points) return;
    ctx_.entry_points->open_templates(
        this, book_id, [this](const journal::EntryDraft& draft) { fill_from(draft); });
}

void JournalEntryWindow::save_entry() {
    const journal::EntryDraft draft = current_draft();
    // entry_id is empty for a new entry. If saving fails, the reason is reported and the window
    // stays open with the fields as typed.
    const auto saved = journal::save_entry(ctx_.db_path, book_id, entry_id, draft);
    if (!saved) {
        report(*ctx_.dialogs, this, saved.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          entry_id ? QStringLiteral("仕訳が正常に更新されました。")
                                   : QStringLiteral("仕訳が正常に保存されました。"));
    // Runs before close(), while this window and its members are still there. An empty callback is
    // allowed.
    if (on_save_callback) on_save_callback();
    // Makes the saved state the snapshot, so closeEvent() finds no changes and lets the window go
    // without the question.
    opened_with_ = current_draft();
    close();
}

// Compares contents, not edits: text typed and then put back counts as no change.
bool JournalEntryWindow::has_changes() const {
    return current_draft() != opened_with_;
}

void JournalEntryWindow::closeEvent(QCloseEvent* event) {
    // The question is reached only when has_changes() is true. Ignoring the event keeps the window
    // open and so also keeps it from being deleted.
    if (has_changes() &&
        !ctx_.dialogs->ask_yes_no(this, QStringLiteral("確認"),
                                  QStringLiteral("変更を破棄して閉じますか？"), false)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// Leaves the tab order and the balance label as they were, so the caller must bring both up to
// date. fill_from() does so through the rows it adds; for a loaded entry, _load_entry_data() and
// the constructor do.
void JournalEntryWindow::remove_all_rows() {
    for (JournalEntryRow* row : debit_rows)
        row->destroy();
    for (JournalEntryRow* row : credit_rows)
        row->destroy();
    debit_rows.clear();
    credit_rows.clear();
}
