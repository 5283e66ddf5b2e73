/*
 * Lets the user pick an account and a period, shows that ledger in a grid and exports it as CSV or
 * PDF. The selections are checked into a request; showing opens the ledger's first lines behind a
 * progress box and hands them to the table model, which reads further pages itself. The request
 * behind the grid is remembered apart from the selections, so a reload or a PDF export follows
 * what is shown even after the pickers were changed, while the CSV export reads the selections
 * afresh. When the model reports that the database changed, the ledger is begun again and the
 * user's position restored.
 */
#include "reports/ui/ledger_frame.h"

#include "accounts/accounts.h"
#include "bookkeeping/date_text.h"
#include "pdf/ui/pdf_export.h"
#include "reports/ledger_csv.h"
#include "reports/ui/ledger_table_model.h"
#include "widgets/account_completion.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"
#include "widgets/grid_table.h"
#include "widgets/theme.h"
#include "widgets/view_layout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QLabel* make_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    return label;
}

}  // namespace

// The order of the calls matters: the two build steps create the widgets and the model that
// fill_accounts and wire_signals then use through the member pointers.
LedgerFrame::LedgerFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), ctx_(ctx) {
    theme::style_transparent(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setColumnStretch(0, 1);
    // The results row takes all spare height; the title and the settings keep their own.
    layout->setRowStretch(2, 1);

    layout->addWidget(view_layout::title_bar(this, QStringLiteral("総勘定元帳")), 0, 0);
    layout->addWidget(view_layout::with_margins(build_settings(), QMargins(20, 10, 20, 10)), 1, 0);
    layout->addWidget(view_layout::with_margins(build_results(), QMargins(20, 10, 20, 10)), 2, 0);
    fill_accounts();
    wire_signals();
}

QFrame* LedgerFrame::build_settings() {
    auto* settings = new QFrame(this);
    settings->setObjectName(QStringLiteral("settings_panel"));
    theme::style_panel(settings);
    auto* settings_layout = new QVBoxLayout(settings);
    settings_layout->setContentsMargins(0, 0, 0, 0);
    settings_layout->setSpacing(0);

    auto* input_row = new QHBoxLayout();
    input_row->setContentsMargins(10, 10, 5, 15);
    input_row->setSpacing(0);
    input_row->addWidget(make_label(QStringLiteral("勘定科目:"), settings));
    input_row->addSpacing(10);
    account_selector = new QComboBox(settings);
    account_selector->setObjectName(QStringLiteral("account_selector"));
    // fill_accounts later calls setEditText, which has an effect only on an editable combo box.
    offer_accounts_by_code_or_name(account_selector);
    account_selector->setFixedWidth(200);
    input_row->addWidget(account_selector);
    input_row->addSpacing(25);
    const auto period =
        view_layout::add_period_pickers(input_row, settings, DateFont{16, QStringLiteral("Arial")});
    start_date_picker = period.start;
    end_date_picker = period.end;
    input_row->addStretch(1);
    settings_layout->addLayout(input_row);

    auto* button_row = new QHBoxLayout();
    button_row->setContentsMargins(0, 0, 10, 10);
    button_row->setSpacing(10);
    // The stretch comes before the buttons and so pushes them to the right edge.
    button_row->addStretch(1);
    show_button = new QPushButton(QStringLiteral("表示"), settings);
    show_button->setObjectName(QStringLiteral("show_button"));
    export_button = new QPushButton(QStringLiteral("CSVエクスポート"), settings);
    export_button->setObjectName(QStringLiteral("export_button"));
    for (auto* button : {show_button, export_button}) {
        button->setMinimumWidth(140);
        button_row->addWidget(button);
    }
    settings_layout->addLayout(button_row);
    return settings;
}

QWidget* LedgerFrame::build_results() {
    const auto panel =
        view_layout::table_panel(this, QStringLiteral("result"), QStringLiteral("取引履歴"));
    result_caption = panel.caption;
    theme::set_font_size(result_caption, 16);
    ledger_table = panel.table;
    ledger_table->setObjectName(QStringLiteral("ledger_table"));
    ledger_model = new LedgerTableModel(this);
    ledger_model->setObjectName(QStringLiteral("ledger_model"));
    ledger_table->setModel(ledger_model);
    // One figure for each of the model's five columns.
    grid::setup_grid_table(ledger_table, {2, 5, 2, 2, 2});
    // Empty until the first "表示".
    ledger_table->horizontalHeader()->hide();
    return panel.frame;
}

void LedgerFrame::fill_accounts() {
    const QStringList labels = load_accounts_from_db();
    // The list is empty both when the book has no accounts and when loading failed, the latter
    // already reported. Either way there is nothing to ask for, so the selector and both buttons
    // are disabled.
    if (labels.isEmpty()) {
        account_selector->setEditText(QStringLiteral("勘定科目なし"));
        account_selector->setEnabled(false);
        show_button->setEnabled(false);
        export_button->setEnabled(false);
    } else {
        account_selector->addItems(labels);
        account_selector->setCurrentIndex(0);
    }
}

void LedgerFrame::wire_signals() {
    connect(show_button, &QPushButton::clicked, this, &LedgerFrame::show_ledger);
    connect(export_button, &QPushButton::clicked, this, &LedgerFrame::export_to_csv);
    // The model sends this signal queued, so reload_ledger may reset the model here without
    // cutting into the fetch that noticed the change.
    connect(ledger_model, &LedgerTableModel::ledger_changed, this, &LedgerFrame::reload_ledger);
    connect(ledger_model, &LedgerTableModel::fetch_failed, this,
            [this](const bookkeeping::Failure& failure) { report(*ctx_.dialogs, this, failure); });
    pdf::add_pdf_entry_points(this, [this] { export_to_pdf(); });
}

QStringList LedgerFrame::load_accounts_from_db() {
    // A failure is shown to the user and then looks like an empty list to the caller.
    auto labels = accounts::load_account_labels(ctx_.db_path, book_id);
    if (!labels) {
        report(*ctx_.dialogs, this, labels.failure());
        return {};
    }
    return *labels;
}

std::optional<reports::LedgerRequest> LedgerFrame::read_request() {
    // Returning nullopt from here lets each check below report its failure and leave in one
    // statement.
    const auto refuse = [this](const bookkeeping::Failure& failure) {
        report(*ctx_.dialogs, this, failure);
        return std::nullopt;
    };
    reports::LedgerRequest request;
    request.book_id = book_id;
    // The text shown when the book has no accounts names none.
    const QString account = account_selector->currentText();
    // The placeholder is compared as text, so it must stay the same as the one fill_accounts sets.
    if (account.isEmpty() || account == QStringLiteral("勘定科目なし"))
        return refuse(reports::no_account_chosen());
    request.account = account;
    // A picker left blank is an open end of the period.
    const auto start = bookkeeping::read_date_field(
        start_date_picker->text(), QStringLiteral("開始日が正しい日付ではありません。YYYY-MM-DD "
                                                  "の形式で入力してください。"));
    if (!start) return refuse(start.failure());
    request.start_date = *start;
    const auto end = bookkeeping::read_date_field(
        end_date_picker->text(), QStringLiteral("終了日が正しい日付ではありません。YYYY-MM-DD "
                                                "の形式で入力してください。"));
    if (!end) return refuse(end.failure());
    request.end_date = *end;
    return request;
}

// Works from the selections as they are now, not from shown_request_, so the result can differ
// from the grid when the user changed a picker since the last "表示".
std::optional<reports::Ledger> LedgerFrame::_get_ledger_data() {
    const auto request = read_request();
    if (!request) return std::nullopt;
    return read_whole_ledger(*request);
}

std::optional<reports::Ledger> LedgerFrame::read_whole_ledger(
    const reports::LedgerRequest& request) {
    auto ledger = run_busy_for(*ctx_.dialogs, this, QStringLiteral("総勘定元帳を作成しています..."),
                               Stoppable::yes, [&](const bookkeeping::Progress& progress) {
                                   return reports::read_ledger(ctx_.db_path, request, progress);
                               });
    // An empty outer value ends without a message; a failure inside it is reported here, so
    // callers need only return when they get none.
    if (!ledger) return std::nullopt;
    if (!*ledger) {
        report(*ctx_.dialogs, this, ledger->failure());
        return std::nullopt;
    }
    return std::move(**ledger);
}

bool LedgerFrame::begin_ledger(const reports::LedgerRequest& request) {
    // Quick from the month sums; reading the whole book when they are stale takes a while.
    auto opened =
        run_busy_for(*ctx_.dialogs, this, QStringLiteral("総勘定元帳を作成しています..."),
                     Stoppable::yes, [&](const bookkeeping::Progress& progress) {
                         return reports::open_ledger(ctx_.db_path, request, paging, progress);
                     });
    // There are three layers to open: the progress box's own optional, the result, and the
    // optional opening inside it. Only a failure in the result brings up a message; the two empty
    // cases return quietly.
    if (!opened) return false;
    if (!*opened) {
        report(*ctx_.dialogs, this, opened->failure());
        return false;
    }
    if (!**opened) return false;
    ledger_model->set_opening(ctx_.db_path, std::move(***opened));
    // Set only once the model holds the opening, so a request that failed or was stopped is not
    // remembered as shown.
    shown_request_ = request;
    return true;
}

void LedgerFrame::show_ledger() {
    // The old ledger goes first: if the selections are refused or the read is stopped, the grid
    // stays empty with its header hidden instead of showing lines that no longer belong to the
    // selections.
    ledger_model->clear();
    shown_request_.reset();
    ledger_table->horizontalHeader()->hide();
    const auto request = read_request();
    if (!request || !begin_ledger(*request)) return;
    ledger_table->horizontalHeader()->show();
    ledger_table->scrollToTop();
}

void LedgerFrame::reload_ledger() {
    if (!shown_request_) return;
    // The row count, the current cell and the top row are taken before clear(), because the reset
    // removes the rows they refer to. The count includes the carry-forward row: if 301 rows were
    // shown and the new opening brings 101, fetch_to(301) reads on from there.
    const int rows = ledger_model->rowCount();
    const QModelIndex current = ledger_table->currentIndex();
    const int top = ledger_table->rowAt(0);
    // A copy, since shown_request_ is reset before begin_ledger uses the request.
    const auto request = *shown_request_;
    ledger_model->clear();
    shown_request_.reset();
    if (!begin_ledger(request)) {
        ledger_table->horizontalHeader()->hide();
        return;
    }
    // Another write meanwhile leaves the rows read so far, which follow on from each other.
    ledger_model->fetch_to(rows);
    // The position is restored by row number, not by line: a line added further up shifts what
    // stands there. If the ledger became shorter and the row is gone, no cell is selected.
    if (current.isValid() && current.row() < ledger_model->rowCount())
        ledger_table->setCurrentIndex(ledger_model->index(current.row(), current.column()));
    // rowAt gives -1 when no row lies at the top, and row 0 needs no scrolling in a fresh grid.
    // This comes after setCurrentIndex, which can scroll by itself to bring the current cell into
    // view and would otherwise undo the position.
    if (top > 0 && top < ledger_model->rowCount())
        ledger_table->scrollTo(ledger_model->index(top, 0), QAbstractItemView::PositionAtTop);
}

void LedgerFrame::export_to_pdf() {
    // complete() is also true when no ledger is set, so the export may be handed an empty optional
    // here.
    if (ledger_model->complete() || !shown_request_) {
        pdf::export_ledger_pdf(this, ctx_, book_id, ledger_model->ledger());
        return;
    }
    // The pages print every line of the ledger shown, read whole.
    auto whole = read_whole_ledger(*shown_request_);
    if (!whole) return;
    pdf::export_ledger_pdf(this, ctx_, book_id, whole);
}

void LedgerFrame::export_to_csv() {
    // Read before the file is chosen, because the dialog's title names the account found in the
    // ledger.
    const auto ledger = _get_ledger_data();
    if (!ledger) return;
    const auto path = ctx_.dialogs->save_file(
        this, QStringLiteral("%1 総勘定元帳をCSVエクスポート").arg(ledger->account_name),
        csv_file_types(), QStringLiteral(".csv"));
    // No path means that no file was chosen, and nothing is written.
    if (!path) return;
    const auto written =
        run_busy_for(*ctx_.dialogs, this, QStringLiteral("CSVを出力しています..."), Stoppable::yes,
                     [&](const bookkeeping::Progress& progress) {
                         return reports::export_ledger_csv(ctx_.db_path, *path, *ledger, progress);
                     });
    if (!written) return;
    if (!*written) {
        report(*ctx_.dialogs, this, written->failure());
        return;
    }
    // A stopped export ends here, without the success message below.
    if (!**written) return;
    ctx_.dialogs->message(
        this, MessageKind::information, QStringLiteral("成功"),
        QStringLiteral("総勘定元帳データが正常にエクスポートされました:\n") + *path);
}
