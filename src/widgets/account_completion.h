#pragma once

class QComboBox;

// Makes an editable account selector keep exactly what the user types: Enter inserts nothing and
// completion only offers, in a popup, labels whose code or any part of the name matches. Qt's
// default inline completion would silently turn a bare "10" into "101 - 現金".
void offer_accounts_by_code_or_name(QComboBox* combo);
