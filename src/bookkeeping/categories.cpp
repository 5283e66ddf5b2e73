/*
 * Holds the five category names in one list whose order gives their positions. Matching is exact,
 * and the debit test repeats two names as its own literals, so a renamed category must change in
 * both places.
 */
#include "bookkeeping/categories.h"

namespace bookkeeping {

const QStringList& categories() {
    static const QStringList list{QStringLiteral("資産"), QStringLiteral("負債"),
                                  QStringLiteral("純資産"), QStringLiteral("収益"),
                                  QStringLiteral("費用")};
    return list;
}

std::optional<int> category_order(const QString& category) {
    const auto index = categories().indexOf(category);
    if (index < 0) return std::nullopt;
    return static_cast<int>(index) + 1;
}

bool is_debit_balance_account(const QString& category) {
    return category == QStringLiteral("資産") || category == QStringLiteral("費用");
}

}  // namespace bookkeeping
