#pragma once

#include "bookkeeping/result.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace statements {

// A closed range of dates as stored ("yyyy-MM-dd").
struct Period {
    QString start;
    QString end;

    friend bool operator==(const Period&, const Period&) = default;
};

// The period a statement may cover: at most this many months, one column each in the monthly
// table.
inline constexpr int MAX_MONTHS = 1200;

// The presets in the order the window lists them: 当期, 前期, 当月, 前月, 第1四半期..第4四半期.
enum class Preset { this_year, last_year, this_month, last_month, q1, q2, q3, q4 };
const QStringList& preset_names();

// The preset's period for a fiscal year that begins on the first day of first_month (1-12); the
// current fiscal year is the one that contains today, and the quarters are its own.
Period preset_period(Preset preset, int first_month, const QDate& today);

// The period typed into the two date fields, trimmed. Failures ("入力エラー"): a field empty or no
// date, 期首 after 期末, a period longer than MAX_MONTHS months, or one whose year before falls
// before 0002-01-01.
bookkeeping::Result<Period> read_period(const QString& start_text, const QString& end_text);

// The first day of the fiscal year that contains the date ("yyyy-MM-dd"), for a fiscal year that
// begins on the first day of first_month (1-12).
QString fiscal_year_start(const QString& date, int first_month);

// The same period one year earlier. A date on the last day of its month moves to the last day of
// that month a year earlier, so a fiscal year ending on 28 February 2025 compares with one ending
// on 29 February 2024.
Period year_before(const Period& period);

// Months counted from year 0, so that months compare and subtract as integers.
int month_number(const QDate& date);
// The month number of "yyyy-MM-dd" text.
int month_number(const QString& date_text);
// "2024年4月".
QString month_label(int month_number);

}  // namespace statements
