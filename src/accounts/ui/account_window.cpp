/*
 * Puts one account's four fields on screen as text and hands the text back to the account store.
 * The constructor builds heading, form and button from top to bottom, wires the keys once those
 * widgets exist, and last fills the fields if an account id was given. The window checks nothing
 * itself: accounts::save_account judges the typed text. Only a successful save runs the callback
 * and closes the window, so refused input stays on screen to be corrected.
 */
#include "accounts/ui/account_window.h"

#include "accounts/accounts.h"
#include "bookkeeping/categories.h"
#include "widgets/dialogs.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* make_entry(QWidget* parent, const QString& name) {
    auto* entry = new QLineEdit(parent);
    entry->setObjectName(name);
    return entry;
}

}  // namespace

AccountWindow::AccountWindow(QWidget* master, OptionalBookId book_id_,
                             std::function<void()> on_save_callback_,
                             std::optional<AccountId> account_id_, const ViewContext& ctx)
    : QDialog(master),
      account_id(account_id_),
      book_id(book_id_),
      on_save_callback(std::move(on_save_callback_)),
      ctx_(ctx) {
    // The dialog deletes itself once closed, so it has to be created with new, and whoever keeps a
    // pointer to it needs one that notices the deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(account_id ? QStringLiteral("勘定科目編集")
                              : QStringLiteral("新規勘定科目作成"));
    resize(450, 380);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);

    build_heading(layout);
    build_form(layout);
    build_save_button(layout);
    wire_keys();

    connect(save_button, &QPushButton::clicked, this, &AccountWindow::save_account);

    // Comes last because it writes into the widgets that build_form creates. Without an id the
    // fields stay blank and saving inserts a new account.
    if (account_id) _load_account_data();
}

void AccountWindow::build_heading(QVBoxLayout* layout) {
    auto* heading = new QLabel(QStringLiteral("勘定科目の情報を入力してください"), this);
    heading->setObjectName(QStringLiteral("heading_label"));
    heading->setAlignment(Qt::AlignCenter);
    theme::set_font_size(heading, 16);
    layout->addWidget(heading);
    layout->addSpacing(10);
}

void AccountWindow::build_form(QVBoxLayout* layout) {
    auto* form = new QFrame(this);
    form->setObjectName(QStringLiteral("form"));
    theme::style_transparent(form);
    auto* grid = new QGridLayout(form);
    // Every label and field keeps 10 pixels on each side; the form itself 20 and 5 more.
    grid->setContentsMargins(30, 15, 30, 15);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(20);
    grid->setColumnStretch(1, 1);

    code_entry = make_entry(form, QStringLiteral("code_entry"));
    name_entry = make_entry(form, QStringLiteral("name_entry"));
    category_combo = new QComboBox(form);
    category_combo->setObjectName(QStringLiteral("category_combo"));
    category_combo->setEditable(true);
    // Typed text is what gets stored; it must not become a sixth choice.
    category_combo->setInsertPolicy(QComboBox::NoInsert);
    // Inline completion would turn a typed "費" into "費用" behind the user's back.
    category_combo->setCompleter(nullptr);
    category_combo->addItems(bookkeeping::categories());
    // Filling an empty combo box selects its first entry. Resetting the index makes a new account
    // start without a category instead of with the first one in the list.
    category_combo->setCurrentIndex(-1);
    category_combo->setEditText(QString());
    subcategory_entry = make_entry(form, QStringLiteral("subcategory_entry"));

    const std::pair<const char16_t*, QWidget*> rows[] = {
        {u"勘定科目コード:", code_entry},
        {u"勘定科目名:", name_entry},
        {u"カテゴリ:", category_combo},
        {u"サブカテゴリ:", subcategory_entry},
    };
    int row = 0;
    for (const auto& [label_text, field] : rows) {
        auto* label = new QLabel(QString::fromUtf16(label_text), form);
        label->setBuddy(field);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(field, row, 1);
        ++row;
    }
    // After the loop row is 4, one past the last field. That empty row takes the spare height,
    // which keeps the four fields together at the top.
    grid->setRowStretch(row, 1);
    layout->addWidget(form, 1);
}

void AccountWindow::build_save_button(QVBoxLayout* layout) {
    save_button = new QPushButton(QStringLiteral("保存"), this);
    save_button->setObjectName(QStringLiteral("save_button"));
    save_button->setMinimumWidth(140);
    layout->addSpacing(20);
    layout->addWidget(save_button, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
}

void AccountWindow::wire_keys() {
    // Enter anywhere in the form saves; Escape closes (QDialog's own handling).
    save_button->setDefault(true);
    // Each call places its second widget right after its first, so the pairs must form one
    // unbroken chain in this order.
    setTabOrder(code_entry, name_entry);
    setTabOrder(name_entry, category_combo);
    setTabOrder(category_combo, subcategory_entry);
    setTabOrder(subcategory_entry, save_button);
    code_entry->setFocus();
}

// Needs account_id to be set, which the constructor checks before calling.
void AccountWindow::_load_account_data() {
    const auto loaded = accounts::load_account(ctx_.db_path, *account_id);
    if (!loaded) {
        report(*ctx_.dialogs, this, loaded.failure());
        return;
    }
    // The read worked but there is no such account: the fields stay blank and no message appears.
    if (!*loaded) return;
    const accounts::AccountFields& fields = **loaded;
    code_entry->setText(fields.code);
    name_entry->setText(fields.name);
    // Only a whole match selects an entry. A stored "費" does not pick "費用" but goes into the edit
    // text below, so saving again keeps it as it was.
    const int choice = category_combo->findText(fields.category, Qt::MatchExactly);
    if (choice >= 0) {
        category_combo->setCurrentIndex(choice);
    } else {
        category_combo->setEditText(fields.category);
    }
    subcategory_entry->setText(fields.subcategory);
}

void AccountWindow::save_account() {
    // For an editable combo box currentText is the text in its edit line, so a category outside
    // the list is passed on as typed.
    const accounts::AccountFields typed{code_entry->text(), name_entry->text(),
                                        category_combo->currentText(), subcategory_entry->text()};
    const auto saved = accounts::save_account(ctx_.db_path, book_id, account_id, typed);
    if (!saved) {
        report(*ctx_.dialogs, this, saved.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, saved->title, saved->text);
    // The callback may be empty. It runs after the data is stored, so an opener that reads the
    // list again sees the change; close comes last because it sets off the deletion of this
    // object.
    if (on_save_callback) on_save_callback();
    close();
}
