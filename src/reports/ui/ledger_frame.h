#pragma once

#include "bookkeeping/ids.h"
#include "reports/ledger.h"
#include "reports/ui/ledger_table_model.h"
#include "widgets/view_context.h"

#include <QFrame>
#include <QStringList>

#include <optional>

class DatePicker;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

// The general ledger view: an account and a period; "表示" shows the ledger as a grid,
// "CSVエクスポート" writes the same ledger to a file.
class LedgerFrame : public QFrame {
    Q_OBJECT
  public:
    LedgerFrame(QWidget* master, OptionalBookId book_id, const ViewContext& ctx);

    void show_ledger();
    void export_to_csv();
    void export_to_pdf();
    // Shows the ledger shown again from its start, back to the row the user was on: for when the
    // database was written since it was begun.
    void reload_ledger();
    QStringList load_accounts_from_db();
    // The ledger for the current selections read whole behind a stoppable progress box, or none
    // after telling the user why or when stopped.
    std::optional<reports::Ledger> _get_ledger_data();

    OptionalBookId book_id;
    QComboBox* account_selector = nullptr;
    DatePicker* start_date_picker = nullptr;
    DatePicker* end_date_picker = nullptr;
    QPushButton* show_button = nullptr;
    QPushButton* export_button = nullptr;
    QLabel* result_caption = nullptr;
    QTableView* ledger_table = nullptr;
    LedgerTableModel* ledger_model = nullptr;
    // The first page is what the grid shows at once; tests make every account walk its pages.
    reports::LedgerPaging paging{LedgerTableModel::PAGE_SIZE,
                                 reports::LedgerPaging{}.whole_account_lines};

  private:
    QFrame* build_settings();
    QWidget* build_results();
    void fill_accounts();
    void wire_signals();
    // The request checked from the current selections, or none after telling the user why.
    std::optional<reports::LedgerRequest> read_request();
    // Begins the ledger behind a stoppable progress box; false when it failed (after telling the
    // user) or was stopped.
    bool begin_ledger(const reports::LedgerRequest& request);
    // The request's ledger read whole behind a stoppable progress box; none when it failed (after
    // telling the user) or was stopped.
    std::optional<reports::Ledger> read_whole_ledger(const reports::LedgerRequest& request);

    ViewContext ctx_;
    std::optional<reports::LedgerRequest> shown_request_;
};
