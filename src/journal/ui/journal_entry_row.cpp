/*
 * Builds one editable line of the entry editor: an account box, an amount field and a remove
 * button. The row hands its content over as raw text and validates nothing; changes and removal
 * are only announced by signals, so whoever holds the rows must react to them.
 */
#include "journal/ui/journal_entry_row.h"

#include "widgets/account_completion.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

JournalEntryRow::JournalEntryRow(QWidget* parent, const QStringList& account_list)
    : QFrame(parent) {
    theme::style_transparent(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 2, 5, 2);
    grid->setHorizontalSpacing(5);
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 0);

    account_combo = new QComboBox(this);
    account_combo->setObjectName(QStringLiteral("account_combo"));
    offer_accounts_by_code_or_name(account_combo);
    account_combo->addItems(account_list);
    // Filling an empty combo box selects its first item, so the selection is cleared after
    // addItems; otherwise an untouched row would already name an account.
    account_combo->setCurrentIndex(-1);
    account_combo->setMinimumContentsLength(8);
    // The width follows the minimum of 8 characters rather than the longest account name, which
    // could otherwise stretch the row.
    account_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    grid->addWidget(account_combo, 0, 0);

    amount_entry = new QLineEdit(this);
    amount_entry->setObjectName(QStringLiteral("amount_entry"));
    amount_entry->setPlaceholderText(QStringLiteral("金額"));
    connect(amount_entry, &QLineEdit::textChanged, this, [this] { Q_EMIT amount_changed(); });
    grid->addWidget(amount_entry, 0, 1);

    remove_button = new QPushButton(QStringLiteral("削除"), this);
    remove_button->setObjectName(QStringLiteral("remove_button"));
    remove_button->setFixedWidth(50);
    theme::set_button_colors(remove_button, QStringLiteral("red"), QStringLiteral("darkred"));
    // Tab walks the accounts and amounts; the button stays reachable by pointer.
    remove_button->setFocusPolicy(Qt::ClickFocus);
    connect(remove_button, &QPushButton::clicked, this, [this] { Q_EMIT remove_requested(this); });
    grid->addWidget(remove_button, 0, 2);
}

std::pair<QString, QString> JournalEntryRow::get_data() const {
    return {account_combo->currentText(), amount_entry->text()};
}

void JournalEntryRow::set_data(const QString& account_str, const QString& amount) {
    account_combo->setEditText(account_str);
    // Setting a different text emits textChanged, so filling a row from code also raises
    // amount_changed.
    amount_entry->setText(amount);
}

// Hidden at once but deleted later from the event loop: a handler of remove_requested may call
// this while the row's own button is still delivering its click.
void JournalEntryRow::destroy() {
    hide();
    deleteLater();
}
