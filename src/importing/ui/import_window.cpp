/*
 * Builds the import window and carries a file from bytes to written entries. The bytes are decoded
 * and split into records, the mapping widgets say which columns mean what, and rebuild turns both
 * into a plan: first a screenful made at once, then fuller plans from a background task. Widget
 * changes go through a short timer to rebuild, and the user's checks and accounts are carried from
 * plan to plan. filling_ silences widget signals while code fills them, and building_ and the
 * timer tell whether the shown rows are current. Importing needs an idle window, takes a snapshot
 * first, then writes and closes.
 */
#include "importing/ui/import_window.h"

#include "backup/ui/snapshot_before.h"
#include "bookkeeping/account_label.h"
#include "books/books.h"
#include "importing/balance_check.h"
#include "importing/import_preparation.h"
#include "importing/import_write.h"
#include "importing/journal_file.h"
#include "importing/ui/import_rows_model.h"
#include "importing/ui/records_preview_model.h"
#include "widgets/account_completion.h"
#include "widgets/dialogs.h"
#include "widgets/grid_table.h"
#include "widgets/theme.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

using importing::AmountColumns;
using importing::StatementLayout;
using importing::TextEncoding;

QLabel* form_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Returns the widget it names, so that creation, naming and assignment to a member fit in one
// expression.
template <class W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The counter account typed or chosen with the editor's completion by code or name.
class CounterAccountDelegate : public QStyledItemDelegate {
  public:
    // The labels are copied once, which suffices because the window's account list is loaded
    // before it opens and is not changed here.
    CounterAccountDelegate(QStringList labels, QObject* parent)
        : QStyledItemDelegate(parent), labels_(std::move(labels)) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("counter_editor"));
        combo->addItems(labels_);
        offer_accounts_by_code_or_name(combo);
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        // The cast relies on createEditor above, which makes nothing but combo boxes.
        static_cast<QComboBox*>(editor)->setCurrentText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        // Passes the text as typed, not an index, so a text that matches no label still reaches
        // the plan.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

  private:
    QStringList labels_;
};

// Caps the choices made for each column combo and the description list, so that a file split into
// a great many fields does not flood them.
constexpr int MAX_COLUMNS_OFFERED = 64;
// Rows read before the window returns to the user: more than a screen holds.
constexpr int FIRST_SCREEN_ROWS = 100;

}  // namespace

// Does all that can fail for want of a usable file or account list before a window exists; each
// failure is reported on master and gives null. The window deletes itself when closed, so a caller
// that keeps the pointer must notice its end.
ImportWindow* ImportWindow::open(QWidget* master, BookId book_id, const QString& file_path,
                                 std::function<void()> on_imported, const ViewContext& ctx) {
    auto bytes = importing::read_file_bytes(file_path);
    if (!bytes) {
        report(*ctx.dialogs, master, bytes.failure());
        return nullptr;
    }
    // Checked once here so that a file of no use gives no window.
    const auto decoded = importing::decode_text(*bytes, TextEncoding::automatic);
    if (!decoded) {
        report(*ctx.dialogs, master, decoded.failure());
        return nullptr;
    }
    const QChar delimiter = importing::guess_delimiter(decoded->text);
    auto records = importing::read_records(decoded->text, delimiter);
    if (!records) {
        report(*ctx.dialogs, master, records.failure());
        return nullptr;
    }
    // One record can be a heading at most; at least one more is needed for there to be anything to
    // import.
    if (records->size() < 2) {
        report(*ctx.dialogs, master,
               bookkeeping::warning(QStringLiteral("インポートエラー"),
                                    QStringLiteral("ファイルに見出しのほかの行がありません。")));
        return nullptr;
    }
    auto accounts = importing::load_book_accounts(ctx.db_path, book_id);
    if (!accounts) {
        report(*ctx.dialogs, master, accounts.failure());
        return nullptr;
    }
    // Bytes, records and accounts are moved in. The bytes are kept because choosing another
    // encoding later decodes them afresh, without reading the file again.
    auto* window = new ImportWindow(master, book_id, file_path, std::move(*bytes),
                                    {std::move(*records), delimiter}, std::move(*accounts),
                                    std::move(on_imported), ctx);
    window->show();
    return window;
}

// The steps depend on each other: panels need the accounts, the column choices need the widgets
// and the loaded layouts, and signals are connected last so that the first filling starts no
// rebuild.
ImportWindow::ImportWindow(QWidget* master, BookId book_id_, const QString& file_path,
                           QByteArray bytes, FirstRead first_read,
                           std::vector<importing::BookAccount> accounts,
                           std::function<void()> on_imported, const ViewContext& ctx)
    : QWidget(master, Qt::Window),
      book_id(book_id_),
      file_path_(file_path),
      bytes_(std::move(bytes)),
      accounts_(std::move(accounts)),
      on_imported_(std::move(on_imported)),
      ctx_(ctx) {
    setObjectName(QStringLiteral("ImportWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("CSV取り込み"));
    resize(1000, 760);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 15, 20, 15);
    column->setSpacing(10);
    column->addWidget(build_file_panel());
    mapping_panel_ = build_mapping_panel();
    column->addWidget(mapping_panel_);
    column->addWidget(build_preview_table());
    // Built before the bulk row, which connects to this table's selection model, although the
    // layout places the table below it.
    build_rows_table();
    column->addLayout(build_bulk_counter());
    column->addWidget(rows_table, 1);
    build_buttons(column);
    wire_keys();
    // Must come before layout_for below, which searches the layouts loaded here.
    load_settings();

    filling_ = true;
    // The file as open() read it: a large one is not decoded and split twice.
    if (first_read.delimiter == u'\t') delimiter_combo->setCurrentIndex(1);
    show_records(std::move(first_read.records));
    // A layout remembered for this kind of file wins over guessing. Its second part is the account
    // text used with it, applied just when the book still has that account.
    const auto remembered = importing::layout_for(known_layouts_, records_);
    fill_column_choices(remembered ? remembered->first : importing::guess_layout(records_));
    if (remembered && importing::account_by_text(accounts_, remembered->second))
        account_combo->setCurrentText(remembered->second);
    filling_ = false;
    connect_changes();
    // The window and the file's first records paint first; the rows, which read the book,
    // follow at once.
    if (!records_.empty()) status_label->setText(QStringLiteral("行を読み込んでいます..."));
    // Set ahead of the timer so that idle() is already false in the gap before rebuild runs. With
    // this as the context object, the call is dropped if the window is gone by then.
    building_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

QTableView* ImportWindow::build_preview_table() {
    preview_table = named(new QTableView(this), "preview_table");
    // The member is used through static_cast to this type in read_records and show_records, so
    // another model class here would break those casts.
    preview_model_ = new RecordsPreviewModel(preview_table);
    preview_table->setModel(preview_model_);
    preview_table->verticalHeader()->setDefaultSectionSize(grid::grid_row_height(preview_table));
    preview_table->setMaximumHeight(160);
    return preview_table;
}

void ImportWindow::build_buttons(QVBoxLayout* column) {
    auto* buttons = new QHBoxLayout();
    status_label = named(new QLabel(this), "status_label");
    status_label->setWordWrap(true);
    buttons->addWidget(status_label, 1);
    rule_button = named(new QPushButton(QStringLiteral("ルールにする"), this), "rule_button");
    import_button = named(new QPushButton(QStringLiteral("取り込み"), this), "import_button");
    close_button = named(new QPushButton(QStringLiteral("閉じる"), this), "close_button");
    for (auto* b : {rule_button, import_button, close_button})
        buttons->addWidget(b);
    column->addLayout(buttons);
    connect(rule_button, &QPushButton::clicked, this, [this] { make_rule(); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_rows(); });
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
}

void ImportWindow::wire_keys() {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Goes through close() like the button, so closeEvent still asks before choices are thrown
    // away.
    connect(escape, &QShortcut::activated, this, &QWidget::close);
}

// The book's rules and the layouts remembered for it.
void ImportWindow::load_settings() {
    // Nothing here stops the window: on a failure the user is told, and the rules or layouts
    // concerned stay empty. Rules and layouts are loaded independently, so one failing does not
    // cost the other.
    const QString settings = importing::import_settings_path(ctx_.db_path);
    const auto notice = [this](const bookkeeping::Failure& f) { settings_notice(f); };
    const auto book = books::book_key(ctx_.db_path, book_id);
    if (!book) {
        report(*ctx_.dialogs, this, book.failure());
        return;
    }
    if (auto rules = importing::list_rules(settings, *book, notice))
        rules_ = std::move(*rules);
    else
        report(*ctx_.dialogs, this, rules.failure());
    if (auto known = importing::list_layouts(settings, *book, notice))
        known_layouts_ = std::move(*known);
    else
        report(*ctx_.dialogs, this, known.failure());
}

QFrame* ImportWindow::build_file_panel() {
    auto* panel = named(new QFrame(this), "file_panel");
    theme::style_panel(panel);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    auto* file_label = named(new QLabel(QFileInfo(file_path_).fileName(), panel), "file_label");
    // A label left to detect the format itself would render a name containing tags as rich text.
    file_label->setTextFormat(Qt::PlainText);
    grid->addWidget(form_label(QStringLiteral("ファイル:"), panel), 0, 0);
    grid->addWidget(file_label, 0, 1, 1, 7);
    encoding_combo = named(new QComboBox(panel), "encoding_combo");
    // The enum value travels as item data, which read_records casts back, so the order of the
    // items is free to change.
    for (const auto e : {TextEncoding::automatic, TextEncoding::utf8, TextEncoding::cp932})
        encoding_combo->addItem(importing::encoding_name(e), static_cast<int>(e));
    delimiter_combo = named(new QComboBox(panel), "delimiter_combo");
    // Here the order does matter: the constructor and read_records select the tab by index 1, and
    // treat index 0 as the comma.
    delimiter_combo->addItem(QStringLiteral("カンマ"), QStringLiteral(","));
    delimiter_combo->addItem(QStringLiteral("タブ"), QStringLiteral("\t"));
    first_row_spin = named(new QSpinBox(panel), "first_row_spin");
    first_row_spin->setRange(1, 99999999);
    last_row_spin = named(new QSpinBox(panel), "last_row_spin");
    // 0 stands for no limit and, being the minimum, is the value shown as 最後まで. first_screen and
    // remember_layout test for last_row above 0 accordingly.
    last_row_spin->setRange(0, 99999999);
    last_row_spin->setSpecialValueText(QStringLiteral("最後まで"));
    grid->addWidget(form_label(QStringLiteral("文字コード:"), panel), 1, 0);
    grid->addWidget(encoding_combo, 1, 1);
    grid->addWidget(form_label(QStringLiteral("区切り:"), panel), 1, 2);
    grid->addWidget(delimiter_combo, 1, 3);
    grid->addWidget(form_label(QStringLiteral("最初のデータ行:"), panel), 1, 4);
    grid->addWidget(first_row_spin, 1, 5);
    grid->addWidget(form_label(QStringLiteral("最後のデータ行:"), panel), 1, 6);
    grid->addWidget(last_row_spin, 1, 7);
    account_combo = named(new QComboBox(panel), "account_combo");
    account_combo->addItems(importing::account_labels(accounts_));
    offer_accounts_by_code_or_name(account_combo);
    // Preselects the account found by the text 102 when the book has one. Otherwise the field
    // starts empty for the user to fill, and a remembered layout may still replace it later in the
    // constructor.
    if (const auto bank = importing::account_by_text(accounts_, QStringLiteral("102")))
        account_combo->setCurrentText(bookkeeping::account_label(bank->code, bank->name));
    else
        account_combo->setCurrentText(QString());
    grid->addWidget(form_label(QStringLiteral("口座の勘定科目:"), panel), 2, 0);
    grid->addWidget(account_combo, 2, 1, 1, 3);
    const auto name = books::book_name(ctx_.db_path, book_id);
    // A name that cannot be read is reported, and the window goes on with an empty label.
    if (!name) report(*ctx_.dialogs, this, name.failure());
    book_label = named(new QLabel(name ? *name : QString(), panel), "book_label");
    book_label->setTextFormat(Qt::PlainText);
    grid->addWidget(form_label(QStringLiteral("取り込み先の帳簿:"), panel), 2, 4);
    grid->addWidget(book_label, 2, 5, 1, 3);
    grid->setColumnStretch(8, 1);
    return panel;
}

QFrame* ImportWindow::build_mapping_panel() {
    auto* panel = named(new QFrame(this), "mapping_panel");
    theme::style_panel(panel);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(10);
    date_combo = named(new QComboBox(panel), "date_combo");
    description_list = named(new QListWidget(panel), "description_list");
    description_list->setFlow(QListView::LeftToRight);
    description_list->setMaximumHeight(48);
    amount_kind_combo = named(new QComboBox(panel), "amount_kind_combo");
    // The item order must follow AmountColumns: show_layout casts the enum to an index and
    // layout_from_widgets casts it back. enable_mapping also compares with the indexes 0, 1 and 2.
    amount_kind_combo->addItem(QStringLiteral("入金と出金の列"));
    amount_kind_combo->addItem(QStringLiteral("符号付きの金額の列"));
    amount_kind_combo->addItem(QStringLiteral("金額と入出金の区分の列"));
    in_combo = named(new QComboBox(panel), "in_combo");
    out_combo = named(new QComboBox(panel), "out_combo");
    amount_combo = named(new QComboBox(panel), "amount_combo");
    direction_combo = named(new QComboBox(panel), "direction_combo");
    in_text_edit = named(new QLineEdit(panel), "in_text_edit");
    out_text_edit = named(new QLineEdit(panel), "out_text_edit");
    sign_combo = named(new QComboBox(panel), "sign_combo");
    // Index 0 means that positive amounts are money in; show_layout and layout_from_widgets both
    // count on it.
    sign_combo->addItem(QStringLiteral("プラスは入金"));
    sign_combo->addItem(QStringLiteral("プラスは出金（カードの明細など）"));
    grid->addWidget(form_label(QStringLiteral("日付の列:"), panel), 0, 0);
    grid->addWidget(date_combo, 0, 1);
    grid->addWidget(form_label(QStringLiteral("摘要の列:"), panel), 0, 2);
    grid->addWidget(description_list, 0, 3, 1, 5);
    grid->addWidget(form_label(QStringLiteral("金額:"), panel), 1, 0);
    grid->addWidget(amount_kind_combo, 1, 1);
    grid->addWidget(form_label(QStringLiteral("入金の列:"), panel), 1, 2);
    grid->addWidget(in_combo, 1, 3);
    grid->addWidget(form_label(QStringLiteral("出金の列:"), panel), 1, 4);
    grid->addWidget(out_combo, 1, 5);
    grid->addWidget(form_label(QStringLiteral("金額の列:"), panel), 2, 0);
    grid->addWidget(amount_combo, 2, 1);
    grid->addWidget(sign_combo, 2, 2, 1, 2);
    grid->addWidget(form_label(QStringLiteral("区分の列:"), panel), 3, 0);
    grid->addWidget(direction_combo, 3, 1);
    grid->addWidget(form_label(QStringLiteral("入金の文字:"), panel), 3, 2);
    grid->addWidget(in_text_edit, 3, 3);
    grid->addWidget(form_label(QStringLiteral("出金の文字:"), panel), 3, 4);
    grid->addWidget(out_text_edit, 3, 5);
    grid->setColumnStretch(7, 1);
    return panel;
}

void ImportWindow::build_rows_table() {
    rows_table = named(new QTableView(this), "rows_table");
    rows_model = named(new ImportRowsModel(rows_table), "rows_model");
    rows_table->setModel(rows_model);
    grid::setup_grid_table(rows_table, {2, 5, 2, 2, 3, 5});
    // Unlike the report grids, rows are chosen and the counter account is edited.
    rows_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows_table->setEditTriggers(QAbstractItemView::DoubleClicked |
                                QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    // The grid's style sheet leaves check boxes drawn alike whether checked or not.
    rows_table->setStyleSheet(
        rows_table->styleSheet() +
        QStringLiteral(
            "QTableView::indicator { width: 12px; height: 12px; border: 1px solid #555555;"
            " background-color: white; }"
            "QTableView::indicator:checked { background-color: #1E6FD9; }"));
    // The view does not take ownership of a column's delegate, so the table is made its parent to
    // have it deleted along with the table.
    rows_table->setItemDelegateForColumn(
        ImportRowsModel::COUNTER_OR_AMOUNT,
        new CounterAccountDelegate(importing::account_labels(accounts_), rows_table));
    // The single path to the status line and import button after a change of rows: model edits,
    // new plans and clearing all emit rows_changed.
    connect(rows_model, &ImportRowsModel::rows_changed, this, [this] { show_counts(); });
}

QLayout* ImportWindow::build_bulk_counter() {
    auto* row = new QHBoxLayout();
    bulk_counter_combo = named(new QComboBox(this), "bulk_counter_combo");
    bulk_counter_combo->addItems(importing::account_labels(accounts_));
    offer_accounts_by_code_or_name(bulk_counter_combo);
    bulk_counter_combo->setCurrentText(QString());
    bulk_counter_combo->setMinimumWidth(220);
    bulk_counter_button =
        named(new QPushButton(QStringLiteral("選んだ行に設定"), this), "bulk_counter_button");
    bulk_counter_button->setEnabled(false);
    auto* label = form_label(QStringLiteral("選んだ行の相手勘定:"), this);
    label->setBuddy(bulk_counter_combo);
    row->addWidget(label);
    row->addWidget(bulk_counter_combo);
    row->addWidget(bulk_counter_button);
    row->addStretch(1);
    connect(bulk_counter_button, &QPushButton::clicked, this,
            [this] { set_counter_of_selected(); });
    // setModel gives the view a new selection model, so this connection holds only because the
    // table already has its model and keeps it.
    connect(rows_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { enable_bulk_counter(); });
    return row;
}

void ImportWindow::connect_changes() {
    rebuild_timer_ = new QTimer(this);
    rebuild_timer_->setSingleShot(true);
    // Each further change restarts the 200 ms, so typing a word in a text field leads to one
    // rebuild after the last key, not one for each letter.
    rebuild_timer_->setInterval(200);
    connect(rebuild_timer_, &QTimer::timeout, this, [this] { rebuild(); });
    // Another delimiter makes other columns: they are guessed again, as when the file opened.
    const auto reread = [this](bool guess_again) {
        if (filling_) return;
        // Refilling the combos fires their change signals; the flag keeps those from scheduling
        // rebuilds and from entering this function again when read_records switches the delimiter.
        filling_ = true;
        if (read_records()) {
            const auto remembered =
                guess_again ? importing::layout_for(known_layouts_, records_) : std::nullopt;
            // An encoding change keeps the mapping the user made. It is read from the widgets
            // before the call begins, since fill_column_choices clears those widgets.
            fill_column_choices(remembered    ? remembered->first
                                : guess_again ? importing::guess_layout(records_)
                                              : layout_from_widgets());
        }
        filling_ = false;
        // Also needed after a failed read: rebuild then finds no records and empties the grid,
        // while the failure text stays in the status line.
        schedule_rebuild();
    };
    connect(encoding_combo, &QComboBox::currentIndexChanged, this, [reread] { reread(false); });
    connect(delimiter_combo, &QComboBox::currentIndexChanged, this, [reread] { reread(true); });
    // The amount columns follow the header's words for the kind chosen.
    connect(amount_kind_combo, &QComboBox::currentIndexChanged, this, [this](int kind) {
        if (filling_ || kind < 0) return;
        // show_layout is silent, but the kind combo is connected to schedule_rebuild below as
        // well, so the new columns still lead to a rebuild.
        show_layout(importing::guess_amount_columns(records_, layout_from_widgets(),
                                                    static_cast<AmountColumns>(kind)));
    });
    for (auto* combo : {date_combo, amount_kind_combo, in_combo, out_combo, amount_combo,
                        direction_combo, sign_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { schedule_rebuild(); });
    // Listens to the text and not the index, because rebuild looks the account up by the text in
    // the field.
    connect(account_combo, &QComboBox::currentTextChanged, this, [this] { schedule_rebuild(); });
    for (auto* spin : {first_row_spin, last_row_spin})
        connect(spin, &QSpinBox::valueChanged, this, [this] { schedule_rebuild(); });
    for (auto* edit : {in_text_edit, out_text_edit})
        connect(edit, &QLineEdit::textChanged, this, [this] { schedule_rebuild(); });
    connect(description_list, &QListWidget::itemChanged, this, [this] { schedule_rebuild(); });
}

void ImportWindow::schedule_rebuild() {
    // The timer does not exist until connect_changes has run, so changes before that are ignored.
    if (filling_ || !rebuild_timer_) return;
    // The rows shown are those of the mapping before: nothing is imported from them.
    rebuild_timer_->start();
    import_button->setEnabled(false);
}

void ImportWindow::settings_notice(const bookkeeping::Failure& failure) {
    report(*ctx_.dialogs, this, failure);
}

// Reads the kept bytes again with the encoding and delimiter chosen. On failure the records and
// the preview are emptied and the reason goes to the status line, so no rows of an earlier reading
// can be taken for the new one.
bool ImportWindow::read_records() {
    const auto encoding = static_cast<TextEncoding>(encoding_combo->currentData().toInt());
    const auto decoded = importing::decode_text(bytes_, encoding);
    if (!decoded) {
        records_.clear();
        status_label->setText(decoded.failure().text);
        static_cast<RecordsPreviewModel*>(preview_model_)->set_records(records_);
        return false;
    }
    // Switches from comma to tab just when no records are held, as after an encoding that failed
    // to decode. With records present the user's choice of delimiter stands.
    if (filling_ && delimiter_combo->currentIndex() == 0 &&
        importing::guess_delimiter(decoded->text) == u'\t' && records_.empty())
        delimiter_combo->setCurrentIndex(1);
    const QChar delimiter = delimiter_combo->currentData().toString().front();
    auto records = importing::read_records(decoded->text, delimiter);
    if (!records) {
        records_.clear();
        status_label->setText(records.failure().text);
        static_cast<RecordsPreviewModel*>(preview_model_)->set_records(records_);
        return false;
    }
    show_records(std::move(*records));
    return true;
}

void ImportWindow::show_records(std::vector<importing::CsvRecord> records) {
    records_ = std::move(records);
    // Decided anew for each reading, since another encoding or delimiter can make the heading
    // recognisable or not. A journal CSV needs neither a mapping nor an account, so both are put
    // out of use.
    journal_file_ = importing::is_journal_csv(records_);
    mapping_panel_->setVisible(!journal_file_);
    account_combo->setEnabled(!journal_file_);
    static_cast<RecordsPreviewModel*>(preview_model_)->set_records(records_);
}

void ImportWindow::fill_column_choices(const StatementLayout& kept) {
    int columns = 0;
    // The widest record decides how many columns there are, because lines above the data often
    // have fewer fields than the data.
    for (const auto& r : records_)
        columns = std::max(columns, static_cast<int>(r.fields.size()));
    columns = std::min(columns, MAX_COLUMNS_OFFERED);
    QStringList names;
    const QString header = importing::layout_header(records_, kept);
    const QStringList header_fields = header.isEmpty() ? QStringList() : header.split(u'\t');
    for (int c = 0; c < columns; ++c) {
        const QString title = c < header_fields.size() ? header_fields[c].trimmed() : QString();
        // With five columns and the heading 日付, 摘要, the names are 1列目: 日付, 2列目: 摘要, and then 3列目
        // to 5列目 without a title. Titles are cut to 20 characters.
        names << (title.isEmpty() ? QStringLiteral("%1列目").arg(c + 1)
                                  : QStringLiteral("%1列目: %2").arg(c + 1).arg(title.left(20)));
    }
    for (auto* combo : {date_combo, in_combo, out_combo, amount_combo, direction_combo}) {
        combo->clear();
        combo->addItems(names);
    }
    description_list->clear();
    for (const QString& name : names) {
        auto* item = new QListWidgetItem(name, description_list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // Clearing the widgets lost their choices, and an index can be set only once its item exists,
    // so the layout is shown last.
    show_layout(kept);
}

void ImportWindow::show_layout(const StatementLayout& layout) {
    // The earlier value is restored, not false: fill_column_choices calls this while its own
    // caller is still filling.
    const bool was_filling = filling_;
    filling_ = true;
    first_row_spin->setValue(layout.first_row);
    last_row_spin->setValue(layout.last_row);
    date_combo->setCurrentIndex(layout.date_column);
    for (int c = 0; c < description_list->count(); ++c) {
        const bool on =
            std::find(layout.description_columns.begin(), layout.description_columns.end(), c) !=
            layout.description_columns.end();
        description_list->item(c)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    amount_kind_combo->setCurrentIndex(static_cast<int>(layout.amount_columns));
    in_combo->setCurrentIndex(layout.in_column);
    out_combo->setCurrentIndex(layout.out_column);
    amount_combo->setCurrentIndex(layout.amount_column);
    direction_combo->setCurrentIndex(layout.direction_column);
    in_text_edit->setText(layout.in_text);
    out_text_edit->setText(layout.out_text);
    sign_combo->setCurrentIndex(layout.positive_is_in ? 0 : 1);
    filling_ = was_filling;
}

// The reverse of show_layout; a field added to one needs its counterpart in the other, or it is
// lost whenever the encoding or the amount kind changes.
StatementLayout ImportWindow::layout_from_widgets() const {
    StatementLayout l;
    l.first_row = first_row_spin->value();
    l.last_row = last_row_spin->value();
    const auto at = [](const QComboBox* combo, int fallback) {
        // An index of -1 means nothing is chosen, and the default of StatementLayout stays in
        // place.
        return combo->currentIndex() >= 0 ? combo->currentIndex() : fallback;
    };
    l.date_column = at(date_combo, l.date_column);
    // An empty list means no columns were offered and keeps the default. A list with nothing
    // ticked gives no description columns at all.
    if (description_list->count() > 0) {
        l.description_columns.clear();
        for (int c = 0; c < description_list->count(); ++c) {
            if (description_list->item(c)->checkState() == Qt::Checked)
                l.description_columns.push_back(c);
        }
    }
    l.amount_columns = static_cast<AmountColumns>(std::max(amount_kind_combo->currentIndex(), 0));
    l.in_column = at(in_combo, l.in_column);
    l.out_column = at(out_combo, l.out_column);
    l.amount_column = at(amount_combo, l.amount_column);
    l.direction_column = at(direction_combo, l.direction_column);
    l.in_text = in_text_edit->text();
    l.out_text = out_text_edit->text();
    l.positive_is_in = sign_combo->currentIndex() != 1;
    return l;
}

// Kind 0 uses separate in and out columns, kind 1 one signed column with the meaning of plus, and
// kind 2 an amount with a direction column and its two words. Widgets the kind does not use are
// disabled but keep their values, which still go into the layout.
void ImportWindow::enable_mapping() {
    const bool statement = !journal_file_;
    in_combo->setEnabled(statement && amount_kind_combo->currentIndex() == 0);
    out_combo->setEnabled(statement && amount_kind_combo->currentIndex() == 0);
    amount_combo->setEnabled(statement && amount_kind_combo->currentIndex() != 0);
    sign_combo->setEnabled(statement && amount_kind_combo->currentIndex() == 1);
    for (QWidget* w : std::initializer_list<QWidget*>{direction_combo, in_text_edit, out_text_edit})
        w->setEnabled(statement && amount_kind_combo->currentIndex() == 2);
    rule_button->setEnabled(statement);
}

// Starts over from the current records and widgets. The old planning is stopped first so that it
// cannot report into the new grid, and the choices are taken out before the plan that holds them
// is replaced.
void ImportWindow::rebuild() {
    if (rebuild_timer_) rebuild_timer_->stop();
    stop_planning();
    enable_mapping();
    const std::vector<importing::RowChoice> choices = rows_model->plan().choices();
    carried_ = {};
    if (records_.empty()) {
        // The choices wait in the empty plan, so they can return once a readable encoding or an
        // account is chosen.
        rows_model->clear(choices);
        return;
    }
    std::optional<AccountId> account;
    if (!journal_file_) {
        const auto chosen = importing::account_by_text(accounts_, account_combo->currentText());
        if (!chosen) {
            rows_model->clear(choices);
            status_label->setText(QStringLiteral("口座の勘定科目を選んでください。"));
            return;
        }
        account = chosen->id;
    }
    // Made on the calling thread from at most FIRST_SCREEN_ROWS lines, so the user sees rows at
    // once while start_planning goes through the whole file.
    importing::ImportPlan first = first_screen(account);
    // Those kept are counted again once every row is here; those dropped are gone for good.
    carried_.dropped = first.carry(choices).dropped;
    rows_model->set_plan(std::move(first));
    start_planning(account);
}

importing::ImportPlan ImportWindow::first_screen(std::optional<AccountId> account) const {
    // A journal CSV's entries gather lines from anywhere in the file: none is known early.
    if (!account) return importing::ImportPlan::pending_journal({}, accounts_, false);
    StatementLayout layout = layout_from_widgets();
    // With first_row 2 the last line is 2 + 100 - 1 = 101. A chosen last row of 50 is kept, while
    // 500 or 0, meaning no limit, becomes 101.
    const int last = layout.first_row + FIRST_SCREEN_ROWS - 1;
    layout.last_row = layout.last_row > 0 ? std::min(layout.last_row, last) : last;
    return importing::ImportPlan::pending_statement(
        importing::read_statement_rows(records_, layout), accounts_, *account, rules_, false);
}

void ImportWindow::start_planning(std::optional<AccountId> account) {
    // Drops futures that have ended, so that repeated rebuilds do not make the list grow; stopped
    // ones still running stay for the destructor to wait on.
    std::erase_if(plannings_, [](const QFuture<PlanStep>& f) { return f.isFinished(); });
    // The rules copied into the task below already include those made earlier.
    rules_since_start_.clear();
    building_ = true;
    auto* watcher = new QFutureWatcher<PlanStep>(this);
    planning_ = watcher;
    // Results arrive through the event loop, so one from a stopped planning can still come in
    // after a new one has begun. Comparing the watcher with planning_ discards it.
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this, [this, watcher](int index) {
        if (watcher == planning_) plan_told(watcher->resultAt(index));
    });
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // A stopped watcher must not mark the newer planning as done, but it still deletes itself.
        if (watcher == planning_) building_ = false;
        watcher->deleteLater();
    });
    // The task gets copies of all it uses and no pointer to the window, because the user may
    // change the widgets or rules meanwhile. The future is set after the connections, so that no
    // result is announced before anyone listens.
    watcher->setFuture(QtConcurrent::run([db_path = ctx_.db_path, book = book_id,
                                          records = records_, layout = layout_from_widgets(),
                                          account, rules = rules_](QPromise<PlanStep>& promise) {
        const auto tell = [&promise](importing::ImportPlan plan) {
            if (promise.isCanceled()) return false;
            // resultAt hands out a copy of the step; behind a shared pointer that copies a pointer
            // and not all the rows.
            promise.addResult(PlanStep(std::make_shared<importing::ImportPlan>(std::move(plan))));
            return true;
        };
        // rebuild leaves the account empty for a journal CSV alone, so its presence picks the kind
        // of planning.
        auto plan = account ? importing::plan_statement(db_path, book, records, layout, *account,
                                                        rules, tell)
                            : importing::plan_journal(db_path, book, records, tell);
        if (promise.isCanceled()) return;
        promise.addResult(plan ? PlanStep(std::make_shared<importing::ImportPlan>(std::move(*plan)))
                               : PlanStep(plan.failure()));
    }));
    plannings_.push_back(watcher->future());
}

void ImportWindow::stop_planning() {
    // Cancelling only asks the task to end, and it may run on for a while. Clearing planning_ is
    // what makes its remaining results count for nothing.
    if (planning_) planning_->future().cancel();
    planning_ = nullptr;
    building_ = false;
}

// Takes one step of the current planning, either a fuller plan or a failure. What the user did
// since the task began is put on the new plan before it replaces the shown one: first the rules,
// then the choices.
void ImportWindow::plan_told(const PlanStep& step) {
    if (!step) {
        // A planning stopped says nothing.
        if (step.failure().text.isEmpty()) return;
        // Clearing first does no harm to the message: show_counts leaves the status text alone
        // when there is no plan.
        rows_model->clear(rows_model->plan().choices());
        status_label->setText(step.failure().text);
        return;
    }
    // This empties the plan that the stored result points to, so a result can be taken just once.
    importing::ImportPlan plan = std::move(**step);
    for (const importing::ImportRule& rule : rules_since_start_)
        plan.apply_rule(rule);
    const auto carried = plan.carry(rows_model->plan().choices());
    // Counts at the one step where the plan first has all rows; later steps would count the same
    // choices again. If the first screen dropped 1 choice and this step keeps 3 and drops 1, the
    // status line reports 3 kept and 2 dropped.
    if (plan.every_row() && !rows_model->plan().every_row()) {
        carried_.kept = carried.kept;
        carried_.dropped += carried.dropped;
    }
    // carried_ has to be up to date by now, since this emits rows_changed and show_counts reads
    // it.
    rows_model->update_plan(std::move(plan));
}

// Both parts are needed: during the timer's wait no planning may be running, yet the rows still
// belong to the mapping before.
bool ImportWindow::idle() const {
    return !building_ && !(rebuild_timer_ && rebuild_timer_->isActive());
}

ImportWindow::~ImportWindow() {
    // The plannings hold only copies; they end first so that none outlives the window's book.
    for (QFuture<PlanStep>& f : plannings_) {
        f.cancel();
        // Cancelling does not interrupt running code, so closing the window waits here until each
        // task returns.
        f.waitForFinished();
    }
}

void ImportWindow::closeEvent(QCloseEvent* event) {
    // An import sets imported_ before it closes the window, so the question comes up just for
    // choices that would be lost.
    if (!imported_ && rows_model->plan().has_choices() &&
        !ctx_.dialogs->ask_yes_no(this, QStringLiteral("確認"),
                                  QStringLiteral("チェックと相手勘定の変更を破棄して閉じますか？"),
                                  false)) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void ImportWindow::enable_bulk_counter() {
    const bool statement = rows_model->plan().kind() == importing::ImportPlan::Kind::statement;
    // The empty plan left by clear is of the statement kind too, hence the separate test for
    // has_plan.
    bulk_counter_button->setEnabled(rows_model->has_plan() && statement &&
                                    rows_table->selectionModel()->hasSelection());
}

void ImportWindow::show_counts() {
    enable_bulk_counter();
    if (!rows_model->has_plan()) {
        import_button->setEnabled(false);
        return;
    }
    const importing::ImportPlan& plan = rows_model->plan();
    // Until the plan is settled its counts would be provisional, so a progress text stands in
    // their place and importing stays off.
    if (!plan.settled()) {
        import_button->setEnabled(false);
        status_label->setText(
            plan.every_row()
                ? QStringLiteral(
                      "全 %1 行を読みました。相手勘定の候補と重複を帳簿で確かめています...")
                      .arg(rows_model->rowCount())
                : QStringLiteral("行を読み込んでいます..."));
        return;
    }
    const auto c = plan.counts();
    QString text = QStringLiteral("全 %1 行（取込 %2、重複の可能性 %3、エラー %4）、チェック %5 行")
                       .arg(rows_model->rowCount())
                       .arg(c.import)
                       .arg(c.duplicate)
                       .arg(c.error)
                       .arg(c.checked);
    // Four outcomes: kept and dropped, kept alone, dropped alone, or neither, which adds nothing.
    // In the first the dropped count goes in brackets after the kept one.
    if (carried_.kept > 0) {
        text += QStringLiteral("。手で選んだ %1 行分を引き継ぎました").arg(carried_.kept);
        if (carried_.dropped > 0)
            text += QStringLiteral("（%1 行分は行が変わったため引き継げませんでした）")
                        .arg(carried_.dropped);
    } else if (carried_.dropped > 0) {
        text += QStringLiteral("。手で選んだ %1 行分は行が変わったため引き継げませんでした")
                    .arg(carried_.dropped);
    }
    // Gathers the balance check of each row into one remark, added when there is something to say.
    importing::BalanceSummary balance;
    for (const importing::ImportRow& row : plan.rows())
        balance.add(row.balance_check);
    if (const QString said = importing::balance_summary_text(balance); !said.isEmpty())
        text += QStringLiteral("。") + said;
    status_label->setText(text);
    // While the timer runs, an edit or a late step of the old planning can still bring control
    // here; without this test it would turn the button back on after schedule_rebuild turned it
    // off.
    import_button->setEnabled(c.checked > 0 && !(rebuild_timer_ && rebuild_timer_->isActive()));
}

void ImportWindow::set_counter_of_selected() {
    if (!rows_model->has_plan() ||
        rows_model->plan().kind() != importing::ImportPlan::Kind::statement)
        return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : rows_table->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    if (rows.empty()) return;
    const QString text = bulk_counter_combo->currentText().trimmed();
    // Checked once before any row is touched, so an unknown account changes none of the selected
    // rows.
    if (!importing::account_by_text(accounts_, text)) {
        ctx_.dialogs->message(
            this, MessageKind::warning, QStringLiteral("入力エラー"),
            text.isEmpty() ? QStringLiteral("選んだ行に設定する相手勘定を選んでください。")
                           : QStringLiteral("相手勘定「%1」はこの帳簿にありません。").arg(text));
        return;
    }
    // The selection gives its rows in no fixed order; sorting sets them from top to bottom.
    std::sort(rows.begin(), rows.end());
    rows_model->set_counter(rows, text);
}

void ImportWindow::make_rule() {
    // Uses the row holding the cursor, not the selection, so one rule is made even when several
    // rows are selected.
    const QModelIndex current = rows_table->currentIndex();
    if (!rows_model->has_plan() || !current.isValid() ||
        rows_model->plan().kind() != importing::ImportPlan::Kind::statement)
        return;
    const importing::ImportRow& row =
        rows_model->plan().rows()[static_cast<std::size_t>(current.row())];
    if (!row.counter || row.description.trimmed().isEmpty()) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("入力エラー"),
                              QStringLiteral("ルールにする行の摘要と相手勘定を入れてください。"));
        return;
    }
    // The rule holds its own copies of the texts, since apply_rule below changes the rows that row
    // refers to.
    const importing::ImportRule rule{row.description.trimmed(), row.counter_text};
    const auto book = books::book_key(ctx_.db_path, book_id);
    // A book key that could not be read becomes the failed status, so both failures are reported
    // in one place. Nothing in memory changes until the rule is saved.
    const auto saved =
        book ? importing::save_rule(importing::import_settings_path(ctx_.db_path), *book, rule,
                                    [this](const bookkeeping::Failure& f) { settings_notice(f); })
             : bookkeeping::Status(book.failure());
    if (!saved) {
        report(*ctx_.dialogs, this, saved.failure());
        return;
    }
    const auto same =
        std::find_if(rules_.begin(), rules_.end(),
                     [&](const importing::ImportRule& r) { return r.text == rule.text; });
    // A rule is identified by its text: making one again for the same description replaces its
    // account instead of adding a second rule.
    if (same != rules_.end())
        same->account = rule.account;
    else
        rules_.push_back(rule);
    rows_model->apply_rule(rule);
    // The planning under way has the rules as they were.
    if (building_) rules_since_start_.push_back(rule);
}

// Stores the mapping under the file's heading, together with the account text, for load_settings
// to bring back. Without a heading there is nothing to find it by, and a journal CSV has no
// mapping.
void ImportWindow::remember_layout() {
    if (journal_file_) return;
    const StatementLayout layout = layout_from_widgets();
    const QString header = importing::layout_header(records_, layout);
    if (header.isEmpty()) return;
    importing::RememberedLayout remembered{layout, 0, account_combo->currentText()};
    // A fixed last row suits just a file of this length, so the distance from the end is stored:
    // 120 records with last row 118 leave 2. A last row past the end gives 0, not a negative
    // number.
    if (layout.last_row > 0)
        remembered.rows_left_at_end =
            std::max(static_cast<int>(records_.size()) - layout.last_row, 0);
    remembered.layout.last_row = 0;
    const auto book = books::book_key(ctx_.db_path, book_id);
    const auto saved =
        book ? importing::save_layout(importing::import_settings_path(ctx_.db_path), *book, header,
                                      remembered,
                                      [this](const bookkeeping::Failure& f) { settings_notice(f); })
             : bookkeeping::Status(book.failure());
    // The entries are in; a layout not remembered only means mapping it again next time.
    if (!saved) ctx_.dialogs->diagnostic(QStringLiteral("DBエラー: ") + saved.failure().text);
}

void ImportWindow::import_rows() {
    // The button can still be enabled while a planning finishes its work, so idle() is asked here
    // too; the click then does nothing.
    if (!rows_model->has_plan() || !idle()) return;
    const auto entries = rows_model->plan().entries();
    if (!entries) {
        report(*ctx_.dialogs, this, entries.failure());
        return;
    }
    // Comes after the entries are known to be usable and before the book is written. If it returns
    // false, the book is left untouched.
    if (!snapshot_before(this, ctx_, backup::Reason::before_import)) return;
    bookkeeping::Result<importing::ImportOutcome> written = importing::ImportOutcome{};
    // The callback fills written and reads entries by reference, so run_busy must not return
    // before the work is done.
    ctx_.dialogs->run_busy(
        this, QStringLiteral("仕訳を取り込んでいます..."), Stoppable::yes, [&](BusyProgress& busy) {
            written = importing::write_entries(ctx_.db_path, book_id, *entries,
                                               [&busy](std::int64_t done, std::int64_t total) {
                                                   // The result of advance goes back to the writer,
                                                   // which is how a stop asked for in the busy dialog
                                                   // reaches it.
                                                   return busy.advance(done, total);
                                               });
        });
    if (!written) {
        report(*ctx_.dialogs, this, written.failure());
        return;
    }
    // A stop is a successful result with a flag, so it has to be told apart before the success
    // steps. The window stays open with the rows and choices as they were.
    if (written->stopped) {
        ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("中止"),
                              QStringLiteral("取り込みを中止しました。帳簿は変わっていません。"));
        return;
    }
    remember_layout();
    // Set before close(), or closeEvent would ask about discarding choices that have just been
    // imported.
    imported_ = true;
    // Runs before the message, so whatever the caller refreshes is already current while the user
    // reads it.
    if (on_imported_) on_imported_();
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("%1件の仕訳を取り込みました。").arg(written->written));
    // Closing leads to the window's deletion, so this stays the last step.
    close();
}
