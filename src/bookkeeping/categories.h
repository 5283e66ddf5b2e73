#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace bookkeeping {

// The five account categories in their fixed order (trial balance groups, editor choices).
const QStringList& categories();

// 1-based position of a category in that order, or none for freely typed text.
std::optional<int> category_order(const QString& category);

// Assets and expenses are debit-normal; every other text, even an unknown one, is credit-normal.
bool is_debit_balance_account(const QString& category);

}  // namespace bookkeeping
