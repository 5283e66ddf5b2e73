/*
 * Reads a date in Western or Japanese era notation and returns it as the program's date text. The
 * input is normalized once, then tried against the Western patterns and after them the era ones.
 * Both paths build a QDate and end in text_of, so a day that does not exist gives no value.
 */
#include "importing/statement_date.h"

#include "bookkeeping/date_text.h"

#include <QDate>
#include <QRegularExpression>

#include <array>

namespace importing {

namespace {

struct Era {
    const char16_t* letter;
    const char16_t* name;
    QDate first;
    QDate last;
};

// Each era's first and last day; year 1 of an era is the year of its first day.
const std::array<Era, 5>& eras() {
    static const std::array<Era, 5> list = {{
        {u"M", u"明治", QDate(1868, 1, 25), QDate(1912, 7, 29)},
        {u"T", u"大正", QDate(1912, 7, 30), QDate(1926, 12, 24)},
        {u"S", u"昭和", QDate(1926, 12, 25), QDate(1989, 1, 7)},
        {u"H", u"平成", QDate(1989, 1, 8), QDate(2019, 4, 30)},
        {u"R", u"令和", QDate(2019, 5, 1), QDate(9999, 12, 31)},
    }};
    return list;
}

std::optional<QString> text_of(const QDate& date) {
    if (!date.isValid()) return std::nullopt;
    return bookkeeping::to_date_text(date);
}

std::optional<QString> western(const QString& s) {
    // The \2 demands the same separator twice: 2024/1-5 is refused. It also takes up a group, so
    // month and day are groups 3 and 4.
    static const QRegularExpression separated(
        QStringLiteral(R"(^(\d{4})([/.\-])(\d{1,2})\2(\d{1,2})$)"));
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
    static const QRegularExpression kanji(
        QStringLiteral(R"(^(\d{4})\s*年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日$)"));
    for (const auto* pattern : {&compact, &kanji}) {
        const auto m = pattern->match(s);
        if (m.hasMatch())
            return text_of(
                QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
    }
    const auto m = separated.match(s);
    if (!m.hasMatch()) return std::nullopt;
    return text_of(QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt()));
}

std::optional<QString> japanese_era(const QString& s) {
    static const QRegularExpression letters(
        QStringLiteral(R"(^([MTSHR])\s*(\d{1,2}|元)([/.\-])(\d{1,2})\3(\d{1,2})$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression names(QStringLiteral(
        R"(^(明治|大正|昭和|平成|令和)\s*(\d{1,2}|元)\s*年\s*(\d{1,2})\s*月\s*(\d{1,2})\s*日$)"));
    QString era_text;
    QString year_text;
    int month = 0;
    int day = 0;
    if (const auto m = letters.match(s); m.hasMatch()) {
        // The pattern ignores case but the comparison with the era table does not, hence the upper
        // case.
        era_text = m.captured(1).toUpper();
        year_text = m.captured(2);
        month = m.captured(4).toInt();
        day = m.captured(5).toInt();
    } else if (const auto n = names.match(s); n.hasMatch()) {
        era_text = n.captured(1);
        year_text = n.captured(2);
        month = n.captured(3).toInt();
        day = n.captured(4).toInt();
    } else {
        return std::nullopt;
    }
    for (const Era& era : eras()) {
        if (era_text != QStringView(era.letter) && era_text != QStringView(era.name)) continue;
        const int year = year_text == QStringLiteral("元") ? 1 : year_text.toInt();
        // Refuses year 0, which the pattern lets through.
        if (year < 1) return std::nullopt;
        // Year 1 is the era's first year, hence the minus one: H31/4/30 gives 1989 + 31 - 1 = 2019
        // and is that era's last day. H31/5/1 is a real date but falls after it, so it is refused.
        const QDate date(era.first.year() + year - 1, month, day);
        if (!date.isValid() || date < era.first || date > era.last) return std::nullopt;
        return text_of(date);
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> parse_statement_date(const QString& text) {
    // Compatibility forms give full-width digits and separators as ASCII, and ㋿ or ㍻ as names.
    const QString s = text.normalized(QString::NormalizationForm_KC).trimmed();
    // Measured after normalizing, which can lengthen the text, as when one era character becomes
    // two.
    if (s.isEmpty() || s.size() > 40) return std::nullopt;
    // The order is free: Western dates start with four digits and era dates never do.
    if (auto date = western(s)) return date;
    return japanese_era(s);
}

}  // namespace importing
