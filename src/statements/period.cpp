/*
 * Turns presets and typed dates into closed periods of stored date text, and does the fiscal year
 * and month arithmetic for them. The calculations run on QDate and go back to text at the end.
 * year_start_of picks the fiscal year for both the presets and fiscal_year_start. read_period
 * checks typed input step by step and returns the first failure it meets.
 */
#include "statements/period.h"

#include "bookkeeping/date_text.h"

namespace statements {

namespace {

bookkeeping::Failure input_error(const QString& text) {
    return bookkeeping::warning(QStringLiteral("入力エラー"), text);
}

QDate shift_year_back(const QDate& date) {
    const QDate moved = date.addYears(-1);
    // addYears already turns 2024-02-29 into 2023-02-28, but it leaves 2025-02-28 on 2024-02-28,
    // one day short of the month's end.
    if (date.day() == date.daysInMonth())
        return QDate(moved.year(), moved.month(), moved.daysInMonth());
    return moved;
}

QDate year_start_of(const QDate& date, int first_month) {
    // With first_month 4, 2024-03-31 belongs to the year from 2023-04-01, and 2024-04-01 opens the
    // next one.
    return QDate(date.month() >= first_month ? date.year() : date.year() - 1, first_month, 1);
}

}  // namespace

const QStringList& preset_names() {
    // The names stand in the order of the Preset values, so a change to one list needs the same
    // change in the other.
    static const QStringList names{QStringLiteral("当期"),      QStringLiteral("前期"),
                                   QStringLiteral("当月"),      QStringLiteral("前月"),
                                   QStringLiteral("第1四半期"), QStringLiteral("第2四半期"),
                                   QStringLiteral("第3四半期"), QStringLiteral("第4四半期")};
    return names;
}

Period preset_period(Preset preset, int first_month, const QDate& today) {
    const auto period = [](const QDate& first, int months) {
        // The end is the day before the next span begins, whatever the month lengths: 2024-04-01
        // with 3 months ends on 2024-06-30.
        return Period{bookkeeping::to_date_text(first),
                      bookkeeping::to_date_text(first.addMonths(months).addDays(-1))};
    };
    const QDate this_month(today.year(), today.month(), 1);
    const QDate year_start = year_start_of(today, first_month);
    switch (preset) {
        case Preset::this_year:
            return period(year_start, 12);
        case Preset::last_year:
            return period(year_start.addYears(-1), 12);
        case Preset::this_month:
            return period(this_month, 1);
        case Preset::last_month:
            return period(this_month.addMonths(-1), 1);
        case Preset::q1:
        case Preset::q2:
        case Preset::q3:
        case Preset::q4:
            break;
    }
    // Relies on q1 to q4 being consecutive in Preset. For q3 and a year from 2024-04-01 the offset
    // is 2 quarters, so the period runs from 2024-10-01 to 2024-12-31.
    const int quarter = static_cast<int>(preset) - static_cast<int>(Preset::q1);
    return period(year_start.addMonths(3 * quarter), 3);
}

bookkeeping::Result<Period> read_period(const QString& start_text, const QString& end_text) {
    // Blank fields are turned away first, so they get a message of their own, and the double
    // dereference below relies on a date in each field.
    if (start_text.trimmed().isEmpty() || end_text.trimmed().isEmpty())
        return input_error(QStringLiteral("期首と期末の日付を入力してください。"));
    const auto start_field = bookkeeping::read_date_field(
        start_text,
        QStringLiteral("期首が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"));
    if (!start_field) return start_field.failure();
    const auto end_field = bookkeeping::read_date_field(
        end_text,
        QStringLiteral("期末が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"));
    if (!end_field) return end_field.failure();
    const QDate start = bookkeeping::from_date_text(**start_field);
    const QDate end = bookkeeping::from_date_text(**end_field);
    if (start > end) return input_error(QStringLiteral("期首が期末より後になっています。"));
    // Counts calendar months touched, not days: 2000-01 to 2099-12 differ by 1199 and pass as 1200
    // months, while an end in 2100-01 is refused.
    if (month_number(end) - month_number(start) >= MAX_MONTHS)
        return input_error(QStringLiteral("期間は100年以内で指定してください。"));
    // The year before must still be a date as stored, with a year of four digits.
    if (start.year() < 2)
        return input_error(QStringLiteral("期首は0002-01-01以降の日付にしてください。"));
    return Period{bookkeeping::to_date_text(start), bookkeeping::to_date_text(end)};
}

QString fiscal_year_start(const QString& date, int first_month) {
    return bookkeeping::to_date_text(year_start_of(bookkeeping::from_date_text(date), first_month));
}

Period year_before(const Period& period) {
    return {bookkeeping::to_date_text(shift_year_back(bookkeeping::from_date_text(period.start))),
            bookkeeping::to_date_text(shift_year_back(bookkeeping::from_date_text(period.end)))};
}

int month_number(const QDate& date) {
    // January counts as 0, so April 2024 is 2024 * 12 + 3 = 24291.
    return date.year() * 12 + date.month() - 1;
}

int month_number(const QString& date_text) {
    return month_number(bookkeeping::from_date_text(date_text));
}

QString month_label(int month_number) {
    // Undoes month_number: 24291 / 12 gives 2024, and the remainder 3 plus 1 gives month 4.
    return QStringLiteral("%1年%2月").arg(month_number / 12).arg(month_number % 12 + 1);
}

}  // namespace statements
