#pragma once

#include <QDate>
#include <QString>

namespace bookkeeping {

// Dates are stored and compared as "yyyy-MM-dd" text; one width and order make text order date
// order.
QString to_date_text(const QDate& date);
QDate from_date_text(const QString& text);  // invalid QDate when the text is no such date

inline const QString EARLIEST_DATE_TEXT = QStringLiteral("0000-01-01");
inline const QString LATEST_DATE_TEXT = QStringLiteral("9999-12-31");

}  // namespace bookkeeping
