#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The editor of one account, or of a new one. A top-level window owned by the view that opens
// it; that view makes it modal and shows it. Closing it discards the input; it is destroyed when
// it closes.
class AccountWindow : public QDialog {
    Q_OBJECT
  public:
    AccountWindow(QWidget* master, OptionalBookId book_id, std::function<void()> on_save_callback,
                  std::optional<AccountId> account_id, const ViewContext& ctx);

    void save_account();

    std::optional<AccountId> account_id;
    OptionalBookId book_id;
    std::function<void()> on_save_callback;

    QLineEdit* code_entry = nullptr;
    QLineEdit* name_entry = nullptr;
    QComboBox* category_combo = nullptr;
    QLineEdit* subcategory_entry = nullptr;
    QPushButton* save_button = nullptr;

  private:
    void build_heading(QVBoxLayout* layout);
    void build_form(QVBoxLayout* layout);
    void build_save_button(QVBoxLayout* layout);
    // Enter saves, Escape closes, and the tab order.
    void wire_keys();
    void _load_account_data();

    ViewContext ctx_;
};
