/*
 * Builds the trial balance view and fills it on request. The constructor stacks a title, a
 * settings row and a result table in one grid, then wires the button and the menus to them. A
 * click on the button empties the table, checks the end date, computes the report behind a busy
 * box and hands it to the table model, after which spans and row heights are set from the model's
 * row kinds. The model holds the only copy of the report that the view keeps, and the PDF output
 * reads it from there.
 */
#include "reports/ui/trial_balance_frame.h"

#include "bookkeeping/date_text.h"
#include "pdf/ui/pdf_export.h"
#include "reports/trial_balance.h"
#include "reports/ui/trial_balance_table_model.h"
#include "widgets/date_picker.h"
#include "widgets/dialogs.h"
#include "widgets/entry_points.h"
#include "widgets/grid_table.h"
#include "widgets/theme.h"
#include "widgets/view_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

TrialBalanceFrame::TrialBalanceFrame(QWidget* master, OptionalBookId book_id_,
                                     const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), ctx_(ctx) {
    theme::style_transparent(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setColumnStretch(0, 1);
    // Row 2 holds the result table and takes all spare height; the title and settings rows above
    // it keep theirs.
    layout->setRowStretch(2, 1);

    layout->addWidget(view_layout::title_bar(this, QStringLiteral("試算表")), 0, 0);

    // Both builders must run before the connections below, since they create the button, table and
    // model that those use.
    build_settings(layout);
    build_result_table(layout);

    connect(generate_button, &QPushButton::clicked, this,
            &TrialBalanceFrame::generate_trial_balance);
    // Print writes the PDF; its menu item joins the result table's right-click menu.
    pdf::add_pdf_entry_points(this, [this] {
        // The report is fetched when the output is requested, not when it is wired up, so it is
        // the latest one, or an empty optional if none has been made or the last attempt failed.
        pdf::export_trial_balance_pdf(this, ctx_, book_id, trial_balance_model->report());
    });
    add_statements_entry_point();
}

void TrialBalanceFrame::build_settings(QGridLayout* layout) {
    auto* settings = new QFrame(this);
    settings->setObjectName(QStringLiteral("settings_panel"));
    theme::style_panel(settings);
    auto* row = new QHBoxLayout(settings);
    row->setContentsMargins(10, 10, 20, 10);
    row->setSpacing(0);
    const auto period = view_layout::add_period_pickers(row, settings, DateFont{16, {}});
    start_date_picker = period.start;
    end_date_picker = period.end;
    row->addSpacing(25);
    generate_button = new QPushButton(QStringLiteral("作成"), settings);
    generate_button->setObjectName(QStringLiteral("generate_button"));
    generate_button->setMinimumWidth(140);
    row->addWidget(generate_button);
    row->addStretch(1);
    layout->addWidget(view_layout::with_margins(settings, QMargins(20, 10, 20, 10)), 1, 0);
}

void TrialBalanceFrame::build_result_table(QGridLayout* layout) {
    const auto panel =
        view_layout::table_panel(this, QStringLiteral("result"), QStringLiteral("合計残高試算表"));
    result_caption = panel.caption;
    theme::set_font_size(result_caption, 18);
    trial_balance_table = panel.table;
    trial_balance_table->setObjectName(QStringLiteral("trial_balance_table"));
    // setModel does not take ownership, so the frame is made the model's parent and deletes it.
    trial_balance_model = new TrialBalanceTableModel(this);
    trial_balance_model->setObjectName(QStringLiteral("trial_balance_model"));
    trial_balance_table->setModel(trial_balance_model);
    grid::setup_grid_table(trial_balance_table, {2, 4, 2});
    // Empty until the first "作成".
    trial_balance_table->horizontalHeader()->hide();
    layout->addWidget(view_layout::with_margins(panel.frame, QMargins(20, 10, 20, 10)), 2, 0);
}

// Replaces the table's default context menu with one built afresh on each right-click. The
// statements action is created once and belongs to the table, so it outlives every menu that shows
// it.
void TrialBalanceFrame::add_statements_entry_point() {
    // The result table's menu: the view's own items, then the statements of the book.
    auto* statements = new QAction(QStringLiteral("決算書・推移表..."), trial_balance_table);
    statements->setObjectName(QStringLiteral("statements_action"));
    connect(statements, &QAction::triggered, this, [this] {
        // A context without entry points leaves the action visible but without effect.
        if (ctx_.entry_points) ctx_.entry_points->open_statements(this, book_id);
    });
    trial_balance_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(trial_balance_table, &QWidget::customContextMenuRequested, this,
            [this, statements](const QPoint& at) {
                auto* menu = new QMenu(this);
                menu->setObjectName(QStringLiteral("result_menu"));
                // popup returns at once, so the menu must live on the heap and delete itself when
                // closed. Its actions have other owners and survive it.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                // Looked up by object name at each click. If no such menu exists, only the
                // statements item appears.
                if (const auto* view_menu = findChild<QMenu*>(QStringLiteral("pdf_menu")))
                    menu->addActions(view_menu->actions());
                menu->addSeparator();
                menu->addAction(statements);
                // The requested position of a scroll area is in viewport coordinates; mapping it
                // from the table itself would shift the menu by the size of the headers.
                menu->popup(trial_balance_table->viewport()->mapToGlobal(at));
            });
}

// Clears the old result before checking anything, so each early return leaves an empty table and
// never an old balance beside a rejected date. Failures are shown in a dialog.
void TrialBalanceFrame::generate_trial_balance() {
    // Spans belong to the view, not the model, so clearing the model alone would leave merged
    // cells at row numbers where the next report may have account rows.
    trial_balance_table->clearSpans();
    trial_balance_model->clear();
    // The model reports three columns even without a report, so the header would otherwise stand
    // above an empty table.
    trial_balance_table->horizontalHeader()->hide();
    const auto end_date = bookkeeping::read_date_field(
        end_date_picker->text(), QStringLiteral("終了日が正しい日付ではありません。"
                                                "YYYY-MM-DD の形式で入力してください。"));
    if (!end_date) {
        ::report(*ctx_.dialogs, this, end_date.failure());
        return;
    }
    // The field was read without error but is blank: the outer result succeeded and the inner
    // optional is empty. Past this check, the double dereference below is valid.
    if (!*end_date) {
        ::report(*ctx_.dialogs, this,
                 bookkeeping::warning(QStringLiteral("入力エラー"),
                                      QStringLiteral("終了日を入力してください。")));
        return;
    }
    // Instant with the month sums kept; when they are stale the book is read behind a box that
    // keeps the window painting and can be stopped.
    bookkeeping::Result<std::optional<reports::TrialBalance>> report{
        std::optional<reports::TrialBalance>()};
    ctx_.dialogs->run_busy(
        this, QStringLiteral("試算表を作成しています..."), Stoppable::yes, [&](BusyProgress& busy) {
            // The progress counts are ignored and advance is called with zeros; its return value
            // goes back to the report code.
            report = reports::generate_trial_balance(
                ctx_.db_path, book_id, **end_date,
                [&busy](std::int64_t, std::int64_t) { return busy.advance(0, 0); });
        });
    if (!report) {
        ::report(*ctx_.dialogs, this, report.failure());
        return;
    }
    // No failure but no report either, which is also the value set before the run. The table stays
    // empty and no dialog appears.
    if (!*report) return;
    // The caption must take the date before the next line moves the report into the model.
    result_caption->setText(QStringLiteral("%1 時点の残高試算表").arg((*report)->end_date));
    trial_balance_model->set_report(std::move(**report));
    // Needs the new rows in the model, because it asks for the kind of each one.
    lay_out_rows();
    trial_balance_table->horizontalHeader()->show();
    trial_balance_table->scrollToTop();
}

// Walks the model's rows once. With one group of two accounts the rows are heading 0, accounts 1
// and 2, subtotal 3, gap 4 and grand total 5, so rows 0 and 4 are merged. If the grid row height
// were 24, the heading would get 30, the gap 10 and the others 24.
void TrialBalanceFrame::lay_out_rows() {
    using Kind = TrialBalanceTableModel::RowKind;
    auto* rows = trial_balance_table->verticalHeader();
    const int height = grid::grid_row_height(trial_balance_table);
    for (int r = 0; r < trial_balance_model->rowCount(); ++r) {
        switch (trial_balance_model->row_kind(r)) {
            case Kind::heading:
                // The span of 3 must match the model's column count. Only column 0 of a merged row
                // is drawn, which is where the model puts the heading text.
                trial_balance_table->setSpan(r, 0, 1, 3);
                rows->resizeSection(r, height + 6);
                break;
            case Kind::gap:
                // One cell, so no column lines cross the space above the grand total.
                trial_balance_table->setSpan(r, 0, 1, 3);
                rows->resizeSection(r, 10);
                break;
            default:
                rows->resizeSection(r, height);
                break;
        }
    }
}
