#include "accounts/ui/accounts_frame.h"

#include "accounts/accounts.h"
#include "accounts/ui/account_window.h"
#include "accounts/ui/accounts_table_model.h"
#include "widgets/dialogs.h"
#include "widgets/grid_table.h"
#include "widgets/theme.h"
#include "widgets/view_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace {

constexpr int ACTION_BUTTON_WIDTH = 40;
constexpr int ACTION_BUTTON_HEIGHT = 24;
constexpr int ACTION_CELL_VERTICAL_SPACING = 2;

// The default delegate fits a cell widget into the text rectangle, inside the grid's item
// padding, which would squeeze the buttons; the action cell takes the whole cell instead.
class ActionCellDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }
};

QPushButton* make_action_button(QWidget* parent, const QString& text, const QString& name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedSize(ACTION_BUTTON_WIDTH, ACTION_BUTTON_HEIGHT);
    return button;
}

// One sheet on the table for every row's buttons: a sheet per button is parsed per button and
// made building the view two and a half times slower. The theme's padding is meant for wide
// buttons; two characters need the whole 40 pixels. The delete button states its whole look, since
// this sheet outranks the application's.
const QString ACTION_BUTTON_SHEET = QStringLiteral(
    "QPushButton#edit_button, QPushButton#delete_button { padding: 0px; min-height: 0px; }"
    "QPushButton#delete_button { background-color: red; color: white; border: none;"
    " border-radius: 6px; }"
    "QPushButton#delete_button:hover { background-color: darkred; }"
    "QPushButton#delete_button:focus { border: 2px solid #14375e; }");

}  // namespace

AccountsFrame::AccountsFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), ctx_(ctx) {
    theme::style_transparent(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setColumnStretch(0, 1);
    layout->setRowStretch(1, 1);

    new_account_button = new QPushButton(QStringLiteral("＋ 新規勘定科目"), this);
    new_account_button->setObjectName(QStringLiteral("new_account_button"));
    new_account_button->setMinimumWidth(140);
    layout->addWidget(
        view_layout::title_bar(this, QStringLiteral("勘定科目設定"), {new_account_button}), 0, 0);

    const auto panel = view_layout::table_panel(this, QStringLiteral("accounts"),
                                                QStringLiteral("勘定科目リスト"));
    accounts_table = panel.table;
    accounts_table->setObjectName(QStringLiteral("accounts_table"));
    accounts_model = new AccountsTableModel(this);
    accounts_model->setObjectName(QStringLiteral("accounts_model"));
    accounts_table->setModel(accounts_model);
    grid::setup_grid_table(accounts_table, {1, 4, 2, 3, 2});
    accounts_table->setStyleSheet(accounts_table->styleSheet() + ACTION_BUTTON_SHEET);
    accounts_table->setItemDelegateForColumn(AccountsTableModel::ACTION_COLUMN,
                                             new ActionCellDelegate(accounts_table));
    // Rows must hold the action buttons with their spacing above and below, plus the grid line.
    accounts_table->verticalHeader()->setDefaultSectionSize(
        std::max(grid::grid_row_height(accounts_table),
                 ACTION_BUTTON_HEIGHT + 2 * ACTION_CELL_VERTICAL_SPACING + 1));
    layout->addWidget(view_layout::with_margins(panel.frame, QMargins(20, 10, 20, 10)), 1, 0);

    connect(new_account_button, &QPushButton::clicked, this,
            [this] { open_account_window(std::nullopt); });

    refresh_accounts_list();
}

void AccountsFrame::refresh_accounts_list() {
    auto rows = accounts::list_accounts(ctx_.db_path, book_id);
    if (!rows) {
        // Nothing was read, so not even the header is shown.
        accounts_model->set_rows({});
        accounts_table->horizontalHeader()->hide();
        report(*ctx_.dialogs, this, rows.failure());
        return;
    }
    accounts_model->set_rows(std::move(rows).value());
    accounts_table->horizontalHeader()->show();
    // Accounts are few: a widget per action cell is cheap here.
    for (int row = 0; row < accounts_model->rowCount(); ++row) {
        accounts_table->setIndexWidget(
            accounts_model->index(row, AccountsTableModel::ACTION_COLUMN), make_action_cell(row));
    }
}

QWidget* AccountsFrame::make_action_cell(int row) {
    const AccountId id = accounts_model->rows()[static_cast<size_t>(row)].id;
    // Transparent, so the row's own background from the model shows through.
    auto* cell = new QFrame();
    theme::style_transparent(cell);
    auto* cell_layout = new QHBoxLayout(cell);
    cell_layout->setContentsMargins(5, ACTION_CELL_VERTICAL_SPACING, 5,
                                    ACTION_CELL_VERTICAL_SPACING);
    cell_layout->setSpacing(5);
    cell_layout->addStretch(1);
    auto* edit = make_action_button(cell, QStringLiteral("編集"), QStringLiteral("edit_button"));
    auto* remove =
        make_action_button(cell, QStringLiteral("削除"), QStringLiteral("delete_button"));
    cell_layout->addWidget(edit);
    cell_layout->addWidget(remove);
    connect(edit, &QPushButton::clicked, this, [this, id] { open_account_window(id); });
    connect(remove, &QPushButton::clicked, this, [this, id] { delete_account(id); });
    return cell;
}

void AccountsFrame::open_account_window(std::optional<AccountId> account_id) {
    account_window.open(ctx_.book_windows, [this, account_id] {
        auto* window = new AccountWindow(
            this, book_id, [this] { refresh_accounts_list(); }, account_id, ctx_);
        window->setWindowModality(Qt::ApplicationModal);
        return window;
    });
}

void AccountsFrame::delete_account(AccountId account_id) {
    const auto deleted =
        accounts::delete_account(ctx_.db_path, account_id, [this](const accounts::Message& q) {
            return ctx_.dialogs->ask_yes_no(this, q.title, q.text, true);
        });
    if (!deleted) {
        report(*ctx_.dialogs, this, deleted.failure());
        return;
    }
    if (!*deleted) return;
    ctx_.dialogs->message(this, MessageKind::information, (*deleted)->title, (*deleted)->text);
    refresh_accounts_list();
}
