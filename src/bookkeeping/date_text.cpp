/*
 * Writes and reads dates as ten-character text; read_date_field runs typed text through both
 * directions.
 */
#include "bookkeeping/date_text.h"

namespace bookkeeping {

QString to_date_text(const QDate& date) {
    // Built by hand: toString() would need a locale-independent pattern and pads oddly
    // outside 1..9999.
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate from_date_text(const QString& text) {
    // The length is tested first, so the fixed indexes stay in range.
    if (text.size() != 10 || text[4] != QLatin1Char('-') || text[7] != QLatin1Char('-')) return {};
    // Checked character by character because toInt() also takes a sign, as in "+1".
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9')) return {};
    }
    // QDate refuses days that do not exist: "2023-02-30" passes the checks above and comes out
    // invalid.
    return QDate(text.left(4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
}

Result<std::optional<QString>> read_date_field(const QString& text, const QString& not_a_date) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::optional<QString>();
    const QDate date = from_date_text(trimmed);
    if (!date.isValid()) return warning(QStringLiteral("入力エラー"), not_a_date);
    return std::optional<QString>(to_date_text(date));
}

}  // namespace bookkeeping
