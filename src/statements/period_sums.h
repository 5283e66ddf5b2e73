#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "reports/exact_sum.h"
#include "statements/period.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace statements {

struct StatementAccount {
    std::int64_t code = 0;
    QString name;
    QString category;
    QString subcategory;  // empty when it has none
};

// An account's debit lines and credit lines summed apart, in the exact form SQL gives the sums.
struct SideSums {
    reports::SplitSum debit;
    reports::SplitSum credit;

    void add(const SideSums& other) {
        debit.add(other.debit);
        credit.add(other.credit);
    }
};

// One account's lines in one month of the period (month 0 is the period's first).
struct MonthCell {
    int account = 0;  // index into PeriodSums::accounts
    int month = 0;
    SideSums sums;
};

// What every statement is computed from: the book's accounts and, over lines of type "debit" or
// "credit" only, the sums of each account per month of the period and before it. The lines before
// the period come in two parts, split at the first day of the fiscal year that contains the
// period's start: the earlier years, whose profit the statements carry as 繰越利益, and that
// year's lines before the start.
struct PeriodSums {
    Period period;
    QString year_start;   // the first day of the fiscal year that contains the period's start
    int first_month = 0;  // month_number of the period's start
    int month_count = 0;
    std::vector<StatementAccount> accounts;  // in code order
    std::vector<SideSums> earlier_years;     // per account: the lines dated before year_start
    std::vector<SideSums> year_to_start;     // per account: from year_start to the day before
    std::vector<MonthCell> cells;            // by account, then month; cells with no lines left out
};

enum class WithBefore { no, yes };
// Whether the period's sums are kept month by month (the monthly table) or as one sum each,
// counted as the period's first month, which is cheaper to group.
enum class ByMonth { no, yes };

// The book's accounts and its lines' sums over the period, and before it when asked, for a fiscal
// year that begins on the first day of year_first_month (1-12); read on one connection in one
// read transaction, from the month sums where they serve. A line on an account that is not the
// book's moves nothing, as in the trial balance. No book gives no accounts.
// Failure: "データベースエラー".
bookkeeping::Result<PeriodSums> read_period_sums(const QString& db_path, OptionalBookId book_id,
                                                 const Period& period, WithBefore with_before,
                                                 int year_first_month);

// The same for several periods (a period and the year before it), all in one read transaction so
// that they agree. None when keep_going stopped it. Failure: "データベースエラー".
bookkeeping::Result<std::optional<std::vector<PeriodSums>>> read_periods(
    const QString& db_path, OptionalBookId book_id, const std::vector<Period>& periods,
    WithBefore with_before, int year_first_month, const bookkeeping::Progress& keep_going,
    ByMonth by_month = ByMonth::yes);

}  // namespace statements
