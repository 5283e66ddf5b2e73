/*
 * Checks statement rows against the balances they state: the change from one balance to the next
 * must equal the money in less the money out between them. walk makes one pass in a given
 * direction, and check_balances picks the direction from the dates or, failing that, by trying
 * both, then copies the verdicts into the rows.
 */
#include "importing/balance_check.h"

#include "bookkeeping/amounts.h"

namespace importing {

namespace {

// Kept apart from the rows so that two passes can be compared before any row is changed. differing
// counts rows, not spans.
struct Walk {
    std::vector<BalanceCheck> checks;
    std::vector<QString> reasons;
    int differing = 0;
};

QString with_sign(std::int64_t value) {
    return value > 0 ? QLatin1Char('+') + bookkeeping::format_grouped(value)
                     : bookkeeping::format_grouped(value);
}

QString disagreement(std::optional<std::int64_t> change, std::optional<std::int64_t> sum,
                     std::size_t rows) {
    const QString reason = QStringLiteral("残高の変化と金額が合いません");
    // Either is none when the checked arithmetic gave no result, so there are no figures to show.
    if (!change || !sum) return reason + QStringLiteral("。");
    if (rows == 1) {
        return reason + QStringLiteral("（残高の変化 %1、金額 %2）。")
                            .arg(with_sign(*change), with_sign(*sum));
    }
    // Rows without a balance of their own share the check of the next row that has one.
    return reason + QStringLiteral("（残高の変化 %1、残高のない行を含む%2行の金額の計 %3）。")
                        .arg(with_sign(*change))
                        .arg(rows)
                        .arg(with_sign(*sum));
}

// After a balance of 1000, a row paying out 300 without a balance and a row taking in 500 with
// balance 1200 form one span: change 200, sum 200, both agree.
Walk walk(const std::vector<StatementRow>& rows, bool newest_first) {
    const std::size_t n = rows.size();
    Walk w{std::vector<BalanceCheck>(n, BalanceCheck::none), std::vector<QString>(n), 0};
    // None until a balance has been seen, so rows up to and including the first one stated stay
    // unchecked.
    std::optional<std::int64_t> base;
    std::vector<std::size_t> span;
    std::optional<std::int64_t> sum = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = newest_first ? n - 1 - k : k;
        const StatementRow& row = rows[i];
        if (!row.error.isEmpty()) {
            // Its amount is unknown, but a balance it gives is still where the account stood.
            base = row.balance;
            // Rows gathered before the unreadable one stay unchecked too.
            span.clear();
            sum = 0;
            continue;
        }
        span.push_back(i);
        if (sum) sum = bookkeeping::checked_add(*sum, row.money_in - row.money_out);
        if (!row.balance) continue;
        if (base) {
            const auto change = bookkeeping::checked_sub(*row.balance, *base);
            const bool agrees = change && sum && *change == *sum;
            const QString reason = agrees ? QString() : disagreement(change, sum, span.size());
            for (const std::size_t j : span) {
                w.checks[j] = agrees ? BalanceCheck::agrees : BalanceCheck::differs;
                w.reasons[j] = reason;
            }
            if (!agrees) w.differing += static_cast<int>(span.size());
        }
        // Done after a disagreement as well, so one wrong row does not spoil the spans that
        // follow.
        base = row.balance;
        span.clear();
        sum = 0;
    }
    return w;
}

// -1 when the dates run oldest first, 1 newest first, 0 when they do not say.
int date_order(const std::vector<StatementRow>& rows) {
    const QString* first = nullptr;
    const QString* last = nullptr;
    for (const StatementRow& row : rows) {
        if (!row.error.isEmpty()) continue;
        if (!first) first = &row.date;
        last = &row.date;
    }
    if (!first || *first == *last) return 0;
    return *first < *last ? -1 : 1;
}

}  // namespace

void check_balances(std::vector<StatementRow>& rows) {
    const bool any_balance =
        std::any_of(rows.begin(), rows.end(), [](const StatementRow& r) { return r.balance; });
    if (!any_balance) return;
    const int order = date_order(rows);
    Walk chosen = walk(rows, order > 0);
    // A tie keeps top to bottom. For rows of one day, 100 out leaving 900 above 500 in leaving
    // 1000, downwards gives +100 against +500, upwards -100 against -100, so upwards wins.
    if (order == 0) {
        Walk reversed = walk(rows, true);
        if (reversed.differing < chosen.differing) chosen = std::move(reversed);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].error.isEmpty()) continue;
        rows[i].balance_check = chosen.checks[i];
        // The error set here would make a second call take the row for an unreadable one.
        if (chosen.checks[i] == BalanceCheck::differs) rows[i].error = chosen.reasons[i];
    }
}

void BalanceSummary::add(BalanceCheck check) {
    if (check == BalanceCheck::agrees) ++agreeing;
    if (check == BalanceCheck::differs) ++differing;
}

QString balance_summary_text(const BalanceSummary& summary) {
    // A single differing row decides the text; with nothing checked it is empty.
    if (summary.differing > 0)
        return QStringLiteral("残高の変化と金額が合わない行が%1行あります。")
            .arg(summary.differing);
    if (summary.agreeing > 0) return QStringLiteral("残高の変化とすべての金額が合っています。");
    return {};
}

}  // namespace importing
