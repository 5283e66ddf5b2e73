#pragma once

#include "bookkeeping/ids.h"
#include "importing/book_accounts.h"
#include "importing/csv_reader.h"
#include "importing/import_store.h"
#include "importing/text_decoding.h"
#include "widgets/view_context.h"

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImportRowsModel;
class QAbstractTableModel;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QTimer;
class QVBoxLayout;
template <class T>
class QFutureWatcher;

// 「CSV取り込み」: a file's rows for the current book, the columns mapped over a preview of the
// file, every row below with what will be written, then 取り込み. A top-level window of its own;
// closing it destroys it. Everything it decides is computed by the importing core.
//
// The rows are planned on the thread pool from copies, so the window answers while a large file
// is read against the book: the first screen of rows is read at once, every row follows, then
// what the book says of them. What the user chose by hand is carried from each plan to the next.
class ImportWindow : public QWidget {
    Q_OBJECT
  public:
    // Reads the file; a file that cannot be read or decoded is reported and gives no window.
    static ImportWindow* open(QWidget* master, BookId book_id, const QString& file_path,
                              std::function<void()> on_imported, const ViewContext& ctx);
    ~ImportWindow() override;

    // Reads the widgets and makes the rows again, keeping the choices made by hand on rows that
    // are still the same; a failure shows in the status line.
    void rebuild();
    // Whether the rows shown are the whole plan for the widgets as they are.
    bool idle() const;
    // The account of 選んだ行の相手勘定 on every selected row.
    void set_counter_of_selected();
    // The chosen row's 摘要 and counter account as a rule of the book, applied to the other rows.
    void make_rule();
    // Writes every checked row after a snapshot, behind a progress box with 中止.
    void import_rows();

    BookId book_id;
    QComboBox* encoding_combo = nullptr;
    QComboBox* delimiter_combo = nullptr;
    QSpinBox* first_row_spin = nullptr;
    QSpinBox* last_row_spin = nullptr;
    QComboBox* date_combo = nullptr;
    QListWidget* description_list = nullptr;
    QComboBox* amount_kind_combo = nullptr;
    QComboBox* in_combo = nullptr;
    QComboBox* out_combo = nullptr;
    QComboBox* amount_combo = nullptr;
    QComboBox* direction_combo = nullptr;
    QLineEdit* in_text_edit = nullptr;
    QLineEdit* out_text_edit = nullptr;
    QComboBox* sign_combo = nullptr;
    QComboBox* account_combo = nullptr;
    QLabel* book_label = nullptr;
    QTableView* preview_table = nullptr;
    QTableView* rows_table = nullptr;
    ImportRowsModel* rows_model = nullptr;
    QComboBox* bulk_counter_combo = nullptr;
    QPushButton* bulk_counter_button = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* rule_button = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* close_button = nullptr;

  protected:
    // With choices made by hand, asks first.
    void closeEvent(QCloseEvent* event) override;

  private:
    using PlanStep = bookkeeping::Result<std::shared_ptr<importing::ImportPlan>>;

    struct FirstRead {
        std::vector<importing::CsvRecord> records;
        QChar delimiter;
    };
    ImportWindow(QWidget* master, BookId book_id, const QString& file_path, QByteArray bytes,
                 FirstRead first_read, std::vector<importing::BookAccount> accounts,
                 std::function<void()> on_imported, const ViewContext& ctx);

    QFrame* build_file_panel();
    QFrame* build_mapping_panel();
    QTableView* build_preview_table();
    void build_rows_table();
    QLayout* build_bulk_counter();
    void build_buttons(QVBoxLayout* column);
    // Escape closes.
    void wire_keys();
    void load_settings();
    void connect_changes();
    // Decodes and splits the file again with the chosen encoding and delimiter.
    bool read_records();
    void show_records(std::vector<importing::CsvRecord> records);
    // The column choices named by the layout's header, set as the layout says.
    void fill_column_choices(const importing::StatementLayout& layout);
    void show_layout(const importing::StatementLayout& layout);
    importing::StatementLayout layout_from_widgets() const;
    void show_counts();
    void enable_bulk_counter();
    void enable_mapping();
    // The plan of the first screen of rows, read here, before the rest.
    importing::ImportPlan first_screen(std::optional<AccountId> account) const;
    void start_planning(std::optional<AccountId> account);
    void stop_planning();
    void plan_told(const PlanStep& step);
    void remember_layout();
    void schedule_rebuild();
    void settings_notice(const bookkeeping::Failure& failure);

    QString file_path_;
    QByteArray bytes_;
    std::vector<importing::BookAccount> accounts_;
    std::function<void()> on_imported_;
    ViewContext ctx_;
    std::vector<importing::CsvRecord> records_;
    std::vector<importing::ImportRule> rules_;
    std::vector<importing::KnownLayout> known_layouts_;
    bool journal_file_ = false;
    bool filling_ = false;  // widgets set by the program, not the user
    QAbstractTableModel* preview_model_ = nullptr;
    QFrame* mapping_panel_ = nullptr;
    QTimer* rebuild_timer_ = nullptr;
    QPointer<QFutureWatcher<PlanStep>> planning_;
    std::vector<QFuture<PlanStep>> plannings_;  // waited for before the window goes
    bool building_ = false;
    std::vector<importing::ImportRule> rules_since_start_;
    importing::ImportPlan::Carried carried_;
    bool imported_ = false;
};
