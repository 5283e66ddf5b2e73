/*
 * Declares the panel that lists one book's accounts and lets the user add, edit or delete them,
 * reading the list anew after a change instead of patching rows.
 */
#pragma once

#include "bookkeeping/ids.h"
#include "widgets/view_context.h"
#include "widgets/window_slot.h"

#include <QFrame>
#include <QPointer>

#include <optional>

class AccountWindow;
class AccountsTableModel;
class QPushButton;
class QTableView;

// The chart of accounts of the current book, with the editor for new and existing accounts.
class AccountsFrame : public QFrame {
    Q_OBJECT
  public:
    AccountsFrame(QWidget* master, OptionalBookId book_id, const ViewContext& ctx);

    void refresh_accounts_list();
    void open_account_window(std::optional<AccountId> account_id);
    void delete_account(AccountId account_id);

    OptionalBookId book_id;
    WindowSlot<AccountWindow> account_window;

    QPushButton* new_account_button = nullptr;
    QTableView* accounts_table = nullptr;
    AccountsTableModel* accounts_model = nullptr;

  private:
    // Row must index the model's current rows. The buttons keep the account's id, not the row
    // number.
    QWidget* make_action_cell(int row);

    ViewContext ctx_;
};
