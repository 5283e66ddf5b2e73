#pragma once

#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

// Makes `*` (or the full-width "＊" an input method commits) typed into an amount field fill the
// field with amount(), asked at that moment; when it gives none, the key does nothing. The key
// never lands in the field either way, and the fill can be undone like typing.
void install_difference_key(QLineEdit* field, std::function<std::optional<QString>()> amount);
