/*
 * Shows one book's statements for a chosen period in four tabs and exports the visible one as CSV
 * or PDF. The presets only fill the date pickers; the show button reads the sums into shown_, and
 * refresh_tables builds the four tables and the chart from it. Toggling a comparison works on
 * shown_ too and goes back to the database only when the year before has not been read. Both
 * exports refuse to run until shown_ is filled. Windows are kept one per database and book, so
 * opening the same book again raises the existing one.
 */
#include "statements/ui/statements_window.h"

#include "bookkeeping/file_name.h"

#include "bookkeeping/date_text.h"
#include "pdf/report_rows.h"
#include "pdf/ui/pdf_export.h"
#include "statements/period.h"
#include "statements/statement_csv.h"
#include "statements/statement_settings.h"
#include "statements/statements.h"
#include "statements/ui/monthly_chart.h"
#include "statements/ui/statement_pdf_writer.h"
#include "statements/ui/statement_table_model.h"
#include "storage/paths.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"
#include "widgets/grid_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Columns sized to the view: the label column twice as wide as a figure's, figures never narrower
// than a large amount needs, scrolling sideways when they do not fit (the monthly table).
class ColumnFit : public QObject {
  public:
    // The view must already have its model, because the modelReset connection is made to the model
    // set at this moment. The view owns this object, so both go together.
    explicit ColumnFit(QTableView* view) : QObject(view), view_(view) {
        view->viewport()->installEventFilter(this);
        connect(view->model(), &QAbstractItemModel::modelReset, this, &ColumnFit::apply);
    }

    // Watches the viewport, whose width is what the columns can really use. The event is passed on
    // afterwards, so the viewport still handles it.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) apply();
        return QObject::eventFilter(watched, event);
    }

    void apply() {
        const int columns = view_->model()->columnCount();
        // A cleared model has no columns, and there is no section 0 to resize.
        if (columns == 0) return;
        const int width = view_->viewport()->width();
        // The label counts as two units, hence columns + 1. Three columns in 1000 pixels give a
        // unit of 250, so 500, 250 and 250. Fourteen columns in 980 pixels would give 65, so the
        // minimum of 110 applies and the grid scrolls.
        const int unit = std::max(width / (columns + 1), 110);
        auto* header = view_->horizontalHeader();
        header->resizeSection(0, 2 * unit);
        for (int c = 1; c < columns; ++c)
            header->resizeSection(c, unit);
        // The last column takes what is left, so a fitting table has no ragged edge.
        const int used = unit * (columns + 1);
        // Integer division leaves a remainder: two columns in 1000 pixels give a unit of 333 and
        // use 999, so the last one becomes 334. When the minimum width has made the columns
        // overflow, nothing is left to hand out.
        if (used < width) header->resizeSection(columns - 1, unit + width - used);
    }

  private:
    QTableView* view_;
};

// The open windows by database and book.
QHash<QString, QPointer<StatementsWindow>>& open_windows() {
    static QHash<QString, QPointer<StatementsWindow>> windows;
    return windows;
}

// Indexed by the tab's position without a range check, so the titles must stay in the order in
// which build_tabs adds the tabs and in step with the tab constants.
QString tab_title(int tab) {
    static const char16_t* const TITLES[] = {u"合計残高試算表", u"損益計算書", u"貸借対照表",
                                             u"月次推移表"};
    return QString::fromUtf16(TITLES[tab]);
}

}  // namespace

// Builds the widgets first, then fills them. No statement is read here; the tables stay empty
// until the show button is pressed.
StatementsWindow::StatementsWindow(QWidget* parent, BookId book, const ViewContext& ctx)
    : QDialog(parent), book_(book), ctx_(ctx) {
    setObjectName(QStringLiteral("StatementsWindow"));
    setWindowTitle(QStringLiteral("決算書・推移表"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(980, 680);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(build_period_row());

    period_caption = new QLabel(QStringLiteral("期間を選んで「表示」を押してください。"), this);
    period_caption->setObjectName(QStringLiteral("period_caption"));
    layout->addWidget(period_caption);

    build_tabs(layout);
    build_buttons(layout);
    wire_keys();

    // The first month has to be in its box before the preset is applied, because apply_preset
    // reads it from there. Preset 0 matches the entry the preset box starts on.
    load_first_month();
    apply_preset(0);
}

// The order of the addTab calls fixes each tab's index, and tab_title, current_model and the
// exports compare that index with the tab constants. Adding or moving a tab means changing all of
// these together.
void StatementsWindow::build_tabs(QVBoxLayout* layout) {
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    tabs->addTab(build_table_tab(trial_balance_table, trial_balance_model,
                                 QStringLiteral("trial_balance"), nullptr),
                 tab_title(trial_balance_tab));
    tabs->addTab(
        build_table_tab(income_table, income_model, QStringLiteral("income"), &income_compare_box),
        tab_title(income_tab));
    tabs->addTab(build_table_tab(balance_table, balance_model, QStringLiteral("balance"),
                                 &balance_compare_box),
                 tab_title(balance_tab));
    tabs->addTab(build_monthly_tab(), tab_title(monthly_tab));
    layout->addWidget(tabs, 1);
}

void StatementsWindow::build_buttons(QVBoxLayout* layout) {
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    csv_button = new QPushButton(QStringLiteral("CSVに出力..."), this);
    csv_button->setObjectName(QStringLiteral("csv_button"));
    pdf_button = new QPushButton(QStringLiteral("PDFに出力..."), this);
    pdf_button->setObjectName(QStringLiteral("pdf_button"));
    close_button = new QPushButton(QStringLiteral("閉じる"), this);
    close_button->setObjectName(QStringLiteral("close_button"));
    for (auto* button : {csv_button, pdf_button, close_button}) {
        button->setMinimumWidth(120);
        // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would
        // then take Enter away from the show button.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(csv_button, &QPushButton::clicked, this, &StatementsWindow::export_csv);
    connect(pdf_button, &QPushButton::clicked, this, &StatementsWindow::export_pdf);
    // The window deletes itself on close, and QDialog::reject honours that just as closing by the
    // title bar does.
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Print writes the PDF. Enter presses the show button, the default one, and Escape closes:
// QDialog's own keys.
void StatementsWindow::wire_keys() {
    auto* print = new QShortcut(QKeySequence::Print, this);
    connect(print, &QShortcut::activated, this, &StatementsWindow::export_pdf);
}

QWidget* StatementsWindow::build_period_row() {
    auto* row_widget = new QWidget(this);
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("期首:"), row_widget));
    start_date_picker =
        make_date_picker(row_widget, QStringLiteral("start_date_picker"), PickerWidth::fits_date);
    row->addWidget(start_date_picker);
    row->addWidget(new QLabel(QStringLiteral("期末:"), row_widget));
    end_date_picker =
        make_date_picker(row_widget, QStringLiteral("end_date_picker"), PickerWidth::fits_date);
    row->addWidget(end_date_picker);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("期間:"), row_widget));
    preset_box = new QComboBox(row_widget);
    preset_box->setObjectName(QStringLiteral("preset_box"));
    preset_box->addItems(statements::preset_names());
    row->addWidget(preset_box);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("期首月:"), row_widget));
    first_month_box = new QComboBox(row_widget);
    first_month_box->setObjectName(QStringLiteral("first_month_box"));
    for (int month = 1; month <= 12; ++month)
        first_month_box->addItem(QStringLiteral("%1月").arg(month));
    row->addWidget(first_month_box);
    row->addSpacing(12);
    show_button = new QPushButton(QStringLiteral("表示"), row_widget);
    show_button->setObjectName(QStringLiteral("show_button"));
    show_button->setMinimumWidth(110);
    show_button->setDefault(true);
    row->addWidget(show_button);
    row->addStretch(1);
    // The activated signal comes from the user's choice alone, not from setCurrentIndex. That lets
    // load_first_month set its box without saving the month again or moving the dates.
    connect(preset_box, &QComboBox::activated, this, &StatementsWindow::apply_preset);
    connect(first_month_box, &QComboBox::activated, this, &StatementsWindow::change_first_month);
    connect(show_button, &QPushButton::clicked, this, &StatementsWindow::show_statements);
    return row_widget;
}

// Creates a page with a grid and hands the table and model back through the reference parameters.
// A null compare_box means the statement has no comparison with the year before, and the page gets
// no check box.
QWidget* StatementsWindow::build_table_tab(QTableView*& table, StatementTableModel*& model,
                                           const QString& name, QCheckBox** compare_box) {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    if (compare_box) {
        *compare_box = new QCheckBox(QStringLiteral("前期比較"), page);
        (*compare_box)->setObjectName(name + QStringLiteral("_compare_box"));
        connect(*compare_box, &QCheckBox::toggled, this, &StatementsWindow::comparison_toggled);
        column->addWidget(*compare_box);
    }
    table = new QTableView(page);
    table->setObjectName(name + QStringLiteral("_table"));
    // The model is a child of its table, so it needs no deletion of its own.
    model = new StatementTableModel(table);
    model->setObjectName(name + QStringLiteral("_model"));
    table->setModel(model);
    grid::setup_grid_table(table, {});
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Has to follow setModel, since ColumnFit connects to the model it finds on the view.
    new ColumnFit(table);
    add_table_menu(table);
    column->addWidget(table, 1);
    return page;
}

// Puts the grid above the chart with a movable divider; extra height is shared 3 to 2 between
// them.
QWidget* StatementsWindow::build_monthly_tab() {
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("monthly_splitter"));
    auto* page = build_table_tab(monthly_table, monthly_model, QStringLiteral("monthly"), nullptr);
    splitter->addWidget(page);
    monthly_chart = new MonthlyChart(splitter);
    monthly_chart->setObjectName(QStringLiteral("monthly_chart"));
    splitter->addWidget(monthly_chart);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    return splitter;
}

void StatementsWindow::add_table_menu(QTableView* table) {
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, [this, table](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("CSVに出力..."), this, &StatementsWindow::export_csv);
        menu.addAction(QStringLiteral("PDFに出力..."), this, &StatementsWindow::export_pdf);
        // The requested position is in viewport coordinates for a scrolling view, so it is mapped
        // from the viewport; mapping from the table would put the menu off by the header's size.
        menu.exec(table->viewport()->mapToGlobal(at));
    });
}

// Selects the book's stored first month. A failed read is reported and the default month is used,
// so the window stays usable.
void StatementsWindow::load_first_month() {
    const auto read = statements::read_first_month(
        statements::settings_path(ctx_.db_path), book_,
        [this](const bookkeeping::Failure& f) { report(*ctx_.dialogs, this, f); });
    if (!read) report(*ctx_.dialogs, this, read.failure());
    const int month = read ? *read : statements::DEFAULT_FIRST_MONTH;
    // Months count from 1 and the box's entries from 0: April, month 4, is index 3. Code that
    // reads the box adds the 1 back.
    first_month_box->setCurrentIndex(month - 1);
}

// Fills both date pickers from the preset, the first month and today's date. The statements on
// screen do not change until they are shown again.
void StatementsWindow::apply_preset(int index) {
    // The index is cast to a Preset below, so anything outside the list of names, such as the -1
    // of an empty selection, must stop here.
    if (index < 0 || index >= statements::preset_names().size()) return;
    const auto period =
        statements::preset_period(static_cast<statements::Preset>(index),
                                  first_month_box->currentIndex() + 1, QDate::currentDate());
    start_date_picker->set_date_text(period.start);
    end_date_picker->set_date_text(period.end);
}

void StatementsWindow::change_first_month(int index) {
    const auto saved = statements::save_first_month(
        statements::settings_path(ctx_.db_path), book_, index + 1,
        [this](const bookkeeping::Failure& f) { report(*ctx_.dialogs, this, f); });
    if (!saved) {
        report(*ctx_.dialogs, this, saved.failure());
        // The box already shows the user's choice, so it is set back to the month that is stored,
        // and the dates are left alone.
        load_first_month();
        return;
    }
    // The period depends on the first month, so the selected preset is worked out again, replacing
    // dates typed by hand.
    apply_preset(preset_box->currentIndex());
}

// Reads the sums for the period, and for the year before if asked, into shown_. Returns true only
// when shown_ was replaced; after a failure or a stop the previous statements remain and can still
// be shown and exported.
bool StatementsWindow::read(const statements::Period& period, bool compare) {
    // The period is copied here because comparison_toggled passes a reference into shown_, which
    // is overwritten at the end. The chosen period comes first and the year before second;
    // refresh_tables and export_pdf rely on that order.
    std::vector<statements::Period> periods{period};
    if (compare) periods.push_back(statements::year_before(period));
    // Three outcomes are told apart: a failure, a success without a value, and the sums. It starts
    // as a success without a value, which ends quietly if the work never sets it.
    bookkeeping::Result<std::optional<std::vector<statements::PeriodSums>>> result =
        std::optional<std::vector<statements::PeriodSums>>();
    ctx_.dialogs->run_busy(
        this, QStringLiteral("決算書を作成しています..."), Stoppable::yes, [&](BusyProgress& busy) {
            result =
                statements::read_periods(ctx_.db_path, book_, periods, statements::WithBefore::yes,
                                         first_month_box->currentIndex() + 1,
                                         [&busy](std::int64_t done, std::int64_t total) {
                                             // The answer of advance goes back to the reader,
                                             // which is how a stop requested in the busy dialog
                                             // reaches it.
                                             return busy.advance(done, total);
                                         });
        });
    if (!result) {
        report(*ctx_.dialogs, this, result.failure());
        return false;
    }
    // No value and no failure means there is nothing to report, so only the caller learns of it.
    if (!*result) return false;
    shown_ = std::move(**result);
    return true;
}

// Checks the two dates before any reading starts; a bad period is reported and leaves the current
// statements alone.
void StatementsWindow::show_statements() {
    const auto period = statements::read_period(start_date_picker->text(), end_date_picker->text());
    if (!period) {
        report(*ctx_.dialogs, this, period.failure());
        return;
    }
    // One box is enough to need the year before, as both tabs take it from the same shown_.
    const bool compare = income_compare_box->isChecked() || balance_compare_box->isChecked();
    if (read(*period, compare)) refresh_tables();
}

// Before the first show there is nothing to rebuild; the box's state is simply picked up by
// show_statements. Afterwards the period last shown is used, not the dates now in the pickers.
void StatementsWindow::comparison_toggled() {
    if (!shown_) return;
    const bool compare = income_compare_box->isChecked() || balance_compare_box->isChecked();
    // The year before is read only once a comparison first asks for it.
    if (compare && shown_->size() < 2 && !read(shown_->front().period, true)) {
        // The read did not succeed, so the boxes go back to match the statements still on screen.
        // Without the blockers each setChecked would emit toggled and enter this method again.
        QSignalBlocker income(income_compare_box);
        QSignalBlocker balance(balance_compare_box);
        income_compare_box->setChecked(false);
        balance_compare_box->setChecked(false);
        return;
    }
    refresh_tables();
}

// Rebuilds every tab from shown_, so the tabs cannot show different periods. The comparison boxes
// decide here whether the income statement and balance sheet receive the year before.
void StatementsWindow::refresh_tables() {
    if (!shown_) return;
    const auto& current = shown_->front();
    // Points into shown_, so it is valid only until the next read. It can be set while both boxes
    // are off, because a year before that was read once is kept; hence the check of each box
    // below.
    const statements::PeriodSums* previous = shown_->size() > 1 ? &(*shown_)[1] : nullptr;
    trial_balance_model->set_table(statements::trial_balance_sheet(current));
    income_model->set_table(statements::income_statement(
        current, income_compare_box->isChecked() ? previous : nullptr));
    balance_model->set_table(
        statements::balance_sheet(current, balance_compare_box->isChecked() ? previous : nullptr));
    // The monthly grid and the chart take their figures from the same trend, which keeps them in
    // agreement.
    const auto trend = statements::monthly_trend(current);
    monthly_model->set_table(trend.table);
    monthly_chart->set_trend(trend);
    QString caption = QStringLiteral("%1　期間: %2 〜 %3")
                          .arg(book_name(), current.period.start, current.period.end);
    if (previous)
        caption += QStringLiteral("　（前期: %1 〜 %2）")
                       .arg(previous->period.start, previous->period.end);
    period_caption->setText(caption);
}

// Reads the name afresh at each call. If that fails the result is an empty string without a
// message, and the caption and suggested file names go on without it.
QString StatementsWindow::book_name() const {
    const auto name = pdf::read_book_name(ctx_.db_path, book_);
    return name ? *name : QString();
}

// Finds the model behind the visible tab, so that an export covers what the user is looking at.
StatementTableModel* StatementsWindow::current_model() const {
    switch (tabs->currentIndex()) {
        case trial_balance_tab:
            return trial_balance_model;
        case income_tab:
            return income_model;
        case balance_tab:
            return balance_model;
        default:
            return monthly_model;
    }
}

// Writes the visible tab's table as it stands in the model, including a comparison if one is
// shown. Nothing is read again, so dates changed since the last show have no effect on the file.
void StatementsWindow::export_csv() {
    const QString title = tab_title(tabs->currentIndex());
    if (!shown_) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("エクスポートエラー"),
                              QStringLiteral("先に「表示」で決算書を作成してください。"));
        return;
    }
    const auto path = ctx_.dialogs->save_file(
        this, title + QStringLiteral("をCSVエクスポート"), csv_file_types(), QStringLiteral(".csv"),
        bookkeeping::report_file_name(book_name(), {title}, QStringLiteral(".csv")));
    // No path means no file was chosen, which ends the export without a message.
    if (!path) return;
    const auto written =
        statements::export_statement_csv(ctx_.db_path, *path, current_model()->table());
    if (!written) {
        report(*ctx_.dialogs, this, written.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          title + QStringLiteral("が正常にエクスポートされました:\n") + *path);
}

// Exports the visible tab, whether called from the button, the table's menu or the Print key. The
// table comes from the model, while the period lines and the chart come from shown_.
void StatementsWindow::export_pdf() {
    const int tab = tabs->currentIndex();
    const QString title = tab_title(tab);
    if (!shown_) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("エクスポートエラー"),
                              QStringLiteral("先に「表示」で決算書を作成してください。"));
        return;
    }
    const auto path = pdf::ask_pdf_path(
        this, ctx_, title + QStringLiteral("をPDFに出力"),
        bookkeeping::report_file_name(book_name(), {title}, QStringLiteral(".pdf")));
    if (!path) return;
    const auto& current = shown_->front();
    // The year before may still be in shown_ after its box was cleared, or be in use on the other
    // tab only. Its period is printed just when this tab's table has it.
    const bool compared =
        shown_->size() > 1 && ((tab == income_tab && income_compare_box->isChecked()) ||
                               (tab == balance_tab && balance_compare_box->isChecked()));
    statements::StatementPdf doc;
    doc.title = title;
    doc.info = statements::pdf_info(book_name(), current.period,
                                    compared ? std::optional((*shown_)[1].period) : std::nullopt);
    // The monthly table is printed across the page; the page direction also sets the width that
    // pdf_tables divides the columns over.
    doc.landscape = tab == monthly_tab;
    doc.tables =
        statements::pdf_tables(current_model()->table(), statements::pdf_table_width(doc.landscape),
                               doc.landscape ? 12 : 8);
    // Declared outside the condition because doc.chart keeps only a pointer, and the trend has to
    // live until the writing has ended.
    const auto trend = statements::monthly_trend(current);
    if (tab == monthly_tab) doc.chart = &trend;
    // Starting as stopped means that work which never sets a result ends without a success
    // message.
    bookkeeping::Result<pdf::Outcome> written = pdf::Outcome::stopped;
    ctx_.dialogs->run_busy(this, QStringLiteral("PDFを出力しています..."), Stoppable::yes,
                           [&](BusyProgress& busy) {
                               written = statements::write_statement_pdf(
                                   *path, doc, bookkeeping::to_date_text(QDate::currentDate()),
                                   [&busy](std::int64_t done, std::int64_t total) {
                                       return busy.advance(done, total);
                                   });
                           });
    if (!written) {
        report(*ctx_.dialogs, this, written.failure());
        return;
    }
    // A stopped export is neither an error nor a success, so no message follows.
    if (*written == pdf::Outcome::stopped) return;
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          title + QStringLiteral("をPDFに出力しました:\n") + *path);
}

// Opens the book's statements, or brings the window already open for them to the front with its
// period and tables as they were. Without a book there is only a warning.
void open_statements_window(QWidget* owner, OptionalBookId book, const ViewContext& ctx) {
    if (!book) {
        ctx.dialogs->message(owner, MessageKind::warning, QStringLiteral("エラー"),
                             QStringLiteral("表示対象の帳簿がありません。"));
        return;
    }
    auto& windows = open_windows();
    // Both parts are needed, since two databases can use the same book number.
    const QString key = ctx.db_path + QLatin1Char('|') + QString::number(raw(*book));
    // A closed window has been deleted and its QPointer reads as null, the same as a missing key,
    // so either case goes on to create a new window.
    if (auto existing = windows.value(key); existing) {
        existing->show();
        existing->raise();
        existing->activateWindow();
        return;
    }
    auto* window = new StatementsWindow(owner ? owner->window() : nullptr, *book, ctx);
    // Drops the entries of windows that have since been deleted, so the map does not grow with
    // every book opened.
    windows.removeIf([](const auto& entry) { return entry.value().isNull(); });
    windows.insert(key, window);
    window->show();
}
