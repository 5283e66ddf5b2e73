#pragma once

#include "bookkeeping/ids.h"
#include "statements/period_sums.h"
#include "widgets/view_context.h"

#include <QDialog>

#include <optional>
#include <vector>

class DatePicker;
class MonthlyChart;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;
class StatementTableModel;

// 決算書・推移表 of one book: a period shared by four tabs (合計残高試算表, 損益計算書, 貸借対照表,
// 月次推移表), each exported as CSV or PDF. The sums are read once per 表示 behind a progress box
// with 中止; switching tabs or the comparison only regroups them.
class StatementsWindow : public QDialog {
    Q_OBJECT
  public:
    StatementsWindow(QWidget* parent, BookId book, const ViewContext& ctx);

    BookId book() const { return book_; }

    void show_statements();
    void apply_preset(int index);
    void change_first_month(int index);
    void export_csv();
    void export_pdf();

    enum Tab { trial_balance_tab, income_tab, balance_tab, monthly_tab };

    DatePicker* start_date_picker = nullptr;
    DatePicker* end_date_picker = nullptr;
    QComboBox* preset_box = nullptr;
    QComboBox* first_month_box = nullptr;
    QPushButton* show_button = nullptr;
    QLabel* period_caption = nullptr;
    QTabWidget* tabs = nullptr;
    QTableView* trial_balance_table = nullptr;
    QTableView* income_table = nullptr;
    QTableView* balance_table = nullptr;
    QTableView* monthly_table = nullptr;
    StatementTableModel* trial_balance_model = nullptr;
    StatementTableModel* income_model = nullptr;
    StatementTableModel* balance_model = nullptr;
    StatementTableModel* monthly_model = nullptr;
    QCheckBox* income_compare_box = nullptr;
    QCheckBox* balance_compare_box = nullptr;
    MonthlyChart* monthly_chart = nullptr;
    QPushButton* csv_button = nullptr;
    QPushButton* pdf_button = nullptr;
    QPushButton* close_button = nullptr;

  private:
    QWidget* build_period_row();
    QWidget* build_table_tab(QTableView*& table, StatementTableModel*& model, const QString& name,
                             QCheckBox** compare_box);
    QWidget* build_monthly_tab();
    void build_tabs(QVBoxLayout* layout);
    void build_buttons(QVBoxLayout* layout);
    void wire_keys();
    void add_table_menu(QTableView* table);
    void load_first_month();
    // Reads the sums of period (and of the year before, when compare); false when it failed or
    // was stopped, leaving what is shown as it was.
    bool read(const statements::Period& period, bool compare);
    void comparison_toggled();
    void refresh_tables();
    StatementTableModel* current_model() const;
    QString book_name() const;
    // The book and the period (and the year compared with, where the tab compares), as the
    // exports head the statement.
    QStringList info_lines() const;

    BookId book_;
    ViewContext ctx_;
    // The sums last read: this period's, then the year before's when a comparison asked for them.
    std::optional<std::vector<statements::PeriodSums>> shown_;
};
