/*
 * Sets up typing in a combo box with a completer over the box's own items.
 */
#include "widgets/account_completion.h"

#include <QComboBox>
#include <QCompleter>

void offer_accounts_by_code_or_name(QComboBox* combo) {
    // Must come first: setCompleter() needs the line edit this creates.
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    auto* completer = new QCompleter(combo->model(), combo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    combo->setCompleter(completer);
}
