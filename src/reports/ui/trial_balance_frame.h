#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"

#include <QFrame>

class DatePicker;
class QGridLayout;
class QLabel;
class QPushButton;
class QTableView;
class TrialBalanceTableModel;

// The trial balance view: balances of every account up to the end date, grouped by category.
class TrialBalanceFrame : public QFrame {
    Q_OBJECT
  public:
    TrialBalanceFrame(QWidget* master, OptionalBookId book_id, const ViewContext& ctx);

    void generate_trial_balance();

    OptionalBookId book_id;
    DatePicker* start_date_picker = nullptr;
    DatePicker* end_date_picker = nullptr;
    QPushButton* generate_button = nullptr;
    QLabel* result_caption = nullptr;
    QTableView* trial_balance_table = nullptr;
    TrialBalanceTableModel* trial_balance_model = nullptr;

  private:
    void build_settings(QGridLayout* layout);
    void build_result_table(QGridLayout* layout);
    // Right-click on the result table: 「決算書・推移表...」 below the view's own items.
    void add_statements_entry_point();
    // Headings span the three columns and sit low in a taller row; the gap row keeps the grand
    // total apart. Few rows, so this loop is cheap.
    void lay_out_rows();

    ViewContext ctx_;
};
