/*
 * Reads an amount written in a statement into a signed whole number. The text is normalized, the
 * yen word, parentheses, sign and yen mark are peeled off in turn, and what is left must match one
 * strict number pattern. Each way to fail has its own status.
 */
#include "importing/statement_amount.h"

#include "bookkeeping/whole_number.h"

#include <QRegularExpression>

namespace importing {

namespace {

using Status = StatementAmount::Status;

bool is_negative_mark(QChar c) {
    return c == u'-' || c == u'\u2212' || c == u'\u25B3' || c == u'\u25B2';
}

bool is_yen(QChar c) {
    return c == u'\u00A5' || c == u'\\';
}

}  // namespace

StatementAmount parse_statement_amount(const QString& text) {
    // Compatibility forms turn full-width digits, commas, parentheses, signs and ￥ into ASCII
    // and ¥; the ideographic space into a space.
    QString s = text.normalized(QString::NormalizationForm_KC).trimmed();
    if (s.isEmpty()) return {Status::empty, 0};
    if (s.size() > 64) return {Status::not_a_number, 0};
    // "1,000 円", "(1,000)円" and "(1,000円)" alike.
    const auto drop_yen_word = [&s] {
        if (!s.endsWith(u'円')) return;
        s.chop(1);
        s = s.trimmed();
    };
    drop_yen_word();
    bool negative = false;
    if (s.startsWith(u'(') && s.endsWith(u')')) {
        negative = true;
        s = s.sliced(1, s.size() - 2).trimmed();
        drop_yen_word();
    }
    bool yen = false;
    bool sign = negative;
    // Takes one yen mark and one sign in either order, so ¥-500 and -¥500 both give -500.
    // Parentheses already count as the sign, so (-500) is refused.
    for (;;) {
        if (s.isEmpty()) break;
        const QChar c = s.front();
        if (is_yen(c) && !yen) {
            yen = true;
        } else if ((is_negative_mark(c) || c == u'+') && !sign) {
            sign = true;
            negative = c != u'+';
        } else {
            break;
        }
        s = s.sliced(1).trimmed();
    }
    // Commas must split off groups of three throughout: 12,345 and 12345 match, 1,2345 does not.
    static const QRegularExpression shape(
        QStringLiteral(R"(^(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d+))?$)"));
    const auto m = shape.match(s);
    if (!m.hasMatch()) return {Status::not_a_number, 0};
    const QString decimals = m.captured(2);
    for (const QChar d : decimals) {
        if (d != u'0') return {Status::fraction, 0};
    }
    QString digits = m.captured(1);
    digits.remove(u',');
    // The sign goes on before parsing because the lowest 64-bit value has no positive counterpart.
    if (negative) digits.prepend(u'-');
    const auto whole = bookkeeping::parse_whole_number(digits);
    if (whole.status == bookkeeping::WholeNumber::Status::out_of_range)
        return {Status::out_of_range, 0};
    if (!whole.ok()) return {Status::not_a_number, 0};
    return {Status::ok, whole.value};
}

}  // namespace importing
