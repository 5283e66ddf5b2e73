#pragma once

#include "statements/period_sums.h"
#include "statements/statement_table.h"

#include <vector>

// The statements as pure functions of the sums read for them: the same sums always give the same
// rows, exactly, whatever the size of the amounts.
namespace statements {

// 合計残高試算表: per account of the five categories in code order, 前期繰越, 借方, 貸方 and 残高,
// accounts whose four figures are all 0 left out; per category a heading and a 小計; then 合計
// of 借方 and 貸方, red when they differ. 前期繰越 carries every earlier line for 資産, 負債 and
// 純資産, and only the fiscal year's lines before the period for 収益 and 費用; the profit of the
// years before is a 繰越利益 row at the end of 純資産, left out when 0. Needs the sums before the
// period.
StatementTable trial_balance_sheet(const PeriodSums& sums);

// 損益計算書 (報告式) of the period: the 収益 and 費用 accounts grouped by subcategory, with the
// staged profits where the usual subcategories are used, ending in 当期純利益 (収益合計 −
// 費用合計). With a previous period (the same accounts), columns 当期, 前期 and 増減.
StatementTable income_statement(const PeriodSums& current, const PeriodSums* previous = nullptr);

// 貸借対照表 as of the period's end, balancing without closing entries through 繰越利益 (the profit
// of the years before the fiscal year that contains the period's start) and 当期純利益 (from that
// year's first day to the period's end; 当期純損失 with the amount of a loss); a red 貸借差額 and
// the accounts of other categories when it does not balance. Needs the sums before the period.
StatementTable balance_sheet(const PeriodSums& current, const PeriodSums* previous = nullptr);

// 月次推移表: a column per month of the period and 合計; the 収益 and 費用 accounts, 収益合計,
// 費用合計 and 当期純利益; and those three per month for the chart.
struct MonthlyTrend {
    StatementTable table;
    std::vector<QString> months;  // "2024年4月"
    std::vector<Money> revenue;
    std::vector<Money> expense;
    std::vector<Money> net;
};
MonthlyTrend monthly_trend(const PeriodSums& sums);

}  // namespace statements
