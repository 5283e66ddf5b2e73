/*
 * Finds templates in a list already in memory, by folding the typed text and each name alike and
 * returning indexes into that list, and renders one template as preview text.
 */
#include "templates/template_list.h"

#include "bookkeeping/text_fold.h"

#include <QStringList>

namespace templates {

std::vector<std::size_t> matching_templates(const std::vector<EntryTemplate>& list,
                                            const QString& typed) {
    const QString needle = bookkeeping::fold(typed.trimmed());
    std::vector<std::size_t> starting;
    std::vector<std::size_t> containing;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString name = bookkeeping::fold(list[i].name);
        // Blank input folds to an empty needle, which names begin with, so the whole list comes
        // back in its own order.
        if (name.startsWith(needle)) {
            starting.push_back(i);
        } else if (name.contains(needle)) {
            containing.push_back(i);
        }
    }
    // Typing "rent" against "Office rent", "Rent" gives 1, 0.
    starting.insert(starting.end(), containing.begin(), containing.end());
    return starting;
}

namespace {

// Lines ("Cash", "100") and ("Bank", "") become "Cash 100 / Bank".
QString side_text(const QString& prefix, const std::vector<journal::DraftLine>& lines) {
    QStringList parts;
    for (const auto& line : lines)
        parts << (line.amount.isEmpty() ? line.account
                                        : line.account + QLatin1Char(' ') + line.amount);
    return prefix + parts.join(QStringLiteral(" / "));
}

}  // namespace

QString template_summary(const TemplateContent& content) {
    return content.description + QLatin1Char('\n') +
           side_text(QStringLiteral("(借) "), content.debit_lines) + QLatin1Char('\n') +
           side_text(QStringLiteral("(貸) "), content.credit_lines);
}

}  // namespace templates
