/*
 * Joins an account's code and name into one label and reads the code back, cutting at the first "
 * - ", so a name may itself contain that separator.
 */
#include "bookkeeping/account_label.h"

#include "bookkeeping/amounts.h"

namespace bookkeeping {

QString account_label(std::int64_t code, const QString& name) {
    return format_plain(code) + QStringLiteral(" - ") + name;
}

WholeNumber parse_label_code(const QString& label) {
    const auto separator = label.indexOf(QStringLiteral(" - "));
    return parse_whole_number(separator < 0 ? label : label.left(separator));
}

}  // namespace bookkeeping
