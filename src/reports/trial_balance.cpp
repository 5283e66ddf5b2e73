#include "reports/trial_balance.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/categories.h"
#include "bookkeeping/line_side.h"
#include "reports/month_sums.h"
#include "storage/database.h"
#include "storage/stop_on_request.h"

#include <QHash>

#include <array>

namespace reports {

namespace {

bookkeeping::Failure overflow() {
    return bookkeeping::error(
        QStringLiteral("エラー"),
        QStringLiteral("金額の合計が扱える範囲を超えるため、試算表を作成できません。"));
}

// Every line of the book read once in table order, each entry found by its primary key.
// NOT INDEXED and CROSS JOIN pin that plan: the planner's own choice walks the account_id index in
// random order, or drives from the entries and rescans the lines.
constexpr const char* SUMS_SQL =
    "SELECT d.account_id, d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295)"
    " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e ON e.id = d.entry_id"
    " WHERE e.book_id = ? AND e.entry_date <= ?"
    " GROUP BY d.account_id, d.type";

// Every account of the book in code order, with its lines up to the end date summed by side.
std::vector<AccountSums> read_account_sums(SQLite::Database& db, BookId book,
                                           const QString& end_date) {
    std::vector<AccountSums> accounts;
    QHash<std::int64_t, std::size_t> position;
    // Before anything else is read, so the sums are checked against the state read after.
    const auto cached = MonthSumsCache::instance().current(db);
    SQLite::Statement account_query(
        db, "SELECT id, name, category FROM accounts WHERE book_id = ? ORDER BY code");
    account_query.bind(1, raw(book));
    while (account_query.executeStep()) {
        position.insert(account_query.getColumn(0).getInt64(), accounts.size());
        accounts.push_back({storage::text_or_empty(account_query.getColumn(1)),
                            storage::text_or_empty(account_query.getColumn(2)),
                            {},
                            {}});
    }
    const std::string end = storage::utf8(end_date);
    if (cached && cached->book(book).usable() && is_plain_date(end)) {
        // Whole months from the sums, the end date's own month from its lines.
        const std::string end_month = month_text(end);
        const auto add = [&](std::int64_t account, const MonthCell& cell) {
            const auto found = position.constFind(account);
            if (found == position.constEnd()) return;
            accounts[*found].debit.add(cell.debit);
            accounts[*found].credit.add(cell.credit);
        };
        for (const auto& [account, months] : cached->book(book).accounts) {
            MonthCell before;
            add_months(before, months, std::string(), end_month);
            add(account, before);
        }
        for (const auto& [account, cell] :
             read_range_sums(db, book, end_month, end, Upper::included))
            add(account, cell);
        return accounts;
    }
    SQLite::Statement sum_query(db, SUMS_SQL);
    sum_query.bind(1, raw(book));
    sum_query.bind(2, storage::utf8(end_date));
    while (sum_query.executeStep()) {
        const auto found = position.constFind(sum_query.getColumn(0).getInt64());
        if (found == position.constEnd()) continue;
        const bookkeeping::LineSide side =
            bookkeeping::side_of(storage::bytes_of(sum_query.getColumn(1)));
        const SplitSum sum{sum_query.getColumn(2).getInt64(), sum_query.getColumn(3).getInt64()};
        if (side == bookkeeping::LineSide::debit)
            accounts[*found].debit.add(sum);
        else if (side == bookkeeping::LineSide::credit)
            accounts[*found].credit.add(sum);
    }
    return accounts;
}

// Adds amount to total; false when the sum leaves the 64-bit range.
bool add_to(std::int64_t& total, std::int64_t amount) {
    const auto sum = bookkeeping::checked_add(total, amount);
    if (sum) total = *sum;
    return sum.has_value();
}

}  // namespace

bookkeeping::Result<TrialBalance> group_trial_balance(const std::vector<AccountSums>& accounts) {
    const QStringList& categories = bookkeeping::categories();
    std::array<TrialBalanceGroup, 5> groups;
    for (int i = 0; i < 5; ++i)
        groups[static_cast<size_t>(i)].category = categories[i];
    for (const auto& account : accounts) {
        const auto order = bookkeeping::category_order(account.category);
        if (!order) continue;
        const bool debit_normal = bookkeeping::is_debit_balance_account(account.category);
        SplitSum net = debit_normal ? account.debit : account.credit;
        net.subtract(debit_normal ? account.credit : account.debit);
        const auto balance = net.value();
        if (!balance) return overflow();
        if (*balance == 0) continue;
        auto& group = groups[static_cast<size_t>(*order - 1)];
        TrialBalanceRow row{account.name, debit_normal ? *balance : 0, debit_normal ? 0 : *balance};
        if (!add_to(group.total_debit, row.debit) || !add_to(group.total_credit, row.credit))
            return overflow();
        group.rows.push_back(std::move(row));
    }
    TrialBalance report;
    for (auto& group : groups) {
        if (group.rows.empty()) continue;
        if (!add_to(report.grand_debit, group.total_debit) ||
            !add_to(report.grand_credit, group.total_credit))
            return overflow();
        report.groups.push_back(std::move(group));
    }
    return report;
}

bookkeeping::Result<TrialBalance> generate_trial_balance(const QString& db_path,
                                                         OptionalBookId book_id,
                                                         const QString& end_date) {
    auto report = generate_trial_balance(db_path, book_id, end_date, {});
    if (!report) return report.failure();
    return std::move(**report);
}

bookkeeping::Result<std::optional<TrialBalance>> generate_trial_balance(
    const QString& db_path, OptionalBookId book_id, const QString& end_date,
    const bookkeeping::Progress& keep_going) {
    if (!book_id) {
        TrialBalance empty;
        empty.end_date = end_date;
        return std::optional(std::move(empty));
    }
    std::vector<AccountSums> accounts;
    try {
        SQLite::Database db = storage::open_database(db_path);
        const storage::StopOnRequest stopper(db.getHandle(), keep_going);
        try {
            // One snapshot for the accounts and their sums, even if another copy writes.
            SQLite::Transaction snapshot(db);
            accounts = read_account_sums(db, *book_id, end_date);
        } catch (const std::exception&) {
            if (stopper.stopped()) return std::optional<TrialBalance>();
            throw;
        }
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("試算表の作成に失敗しました: ") + storage::engine_message(e));
    }
    auto report = group_trial_balance(accounts);
    if (!report) return report.failure();
    report->end_date = end_date;
    return std::optional(std::move(*report));
}

}  // namespace reports
