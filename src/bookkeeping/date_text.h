#pragma once

#include "bookkeeping/result.h"

#include <QDate>
#include <QString>

#include <optional>

namespace bookkeeping {

// Dates are stored and compared as "yyyy-MM-dd" text; one width and order make text order date
// order.
QString to_date_text(const QDate& date);
QDate from_date_text(const QString& text);  // invalid QDate when the text is no such date

// A date field's text, trimmed, as date text; none when it is blank. Text that is no date is
// refused with an "入力エラー" warning saying not_a_date, each view's own words, and never taken
// for a blank field.
Result<std::optional<QString>> read_date_field(const QString& text, const QString& not_a_date);

inline const QString EARLIEST_DATE_TEXT = QStringLiteral("0000-01-01");
inline const QString LATEST_DATE_TEXT = QStringLiteral("9999-12-31");

}  // namespace bookkeeping
