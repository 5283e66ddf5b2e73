#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "reports/exact_sum.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

struct TrialBalanceRow {
    QString name;
    std::int64_t debit = 0;
    std::int64_t credit = 0;

    friend bool operator==(const TrialBalanceRow&, const TrialBalanceRow&) = default;
};

// One category with at least one account whose balance is not zero.
struct TrialBalanceGroup {
    QString category;
    std::vector<TrialBalanceRow> rows;  // in code order
    std::int64_t total_debit = 0;
    std::int64_t total_credit = 0;
};

struct TrialBalance {
    QString end_date;
    std::vector<TrialBalanceGroup> groups;  // in category order
    std::int64_t grand_debit = 0;
    std::int64_t grand_credit = 0;

    bool balanced() const { return grand_debit == grand_credit; }
};

// Balances of every account of the book from its first line up to and including the end date
// ("yyyy-MM-dd"), grouped by category; accounts of a freely typed category and zero balances are
// left out. One grouped pass over the book's lines, never a query per account. No book gives an
// empty report. Failures: "エラー" (a total beyond the 64-bit range), "データベースエラー".
bookkeeping::Result<TrialBalance> generate_trial_balance(const QString& db_path,
                                                         OptionalBookId book_id,
                                                         const QString& end_date);

// The same, asking keep_going now and then while the book is read; none when it said to stop.
bookkeeping::Result<std::optional<TrialBalance>> generate_trial_balance(
    const QString& db_path, OptionalBookId book_id, const QString& end_date,
    const bookkeeping::Progress& keep_going);

// An account's lines summed by side, in the exact form SQL gives the sums.
struct AccountSums {
    QString name;
    QString category;
    SplitSum debit;
    SplitSum credit;
};

// The report's groups and totals (its end date left empty) from the accounts in code order: each
// balance taken against the account's normal side, zero balances and freely typed categories left
// out, the groups in category order. Failure: "エラー" when a balance or a total leaves the 64-bit
// range.
bookkeeping::Result<TrialBalance> group_trial_balance(const std::vector<AccountSums>& accounts);

}  // namespace reports
