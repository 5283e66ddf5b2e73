/*
 * Turns a book's lines into a trial balance in two steps: a read collects debit and credit sums
 * per account up to the end date, then a grouping step that needs no database nets them into rows,
 * category totals and grand totals. Sums stay in their split form until an account has been
 * netted, and the 64-bit additions after that are checked, so an amount that is too large ends in
 * the overflow failure instead of a wrapped total.
 */
#include "reports/trial_balance.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/categories.h"
#include "reports/book_reader.h"
#include "storage/database.h"

#include <QHash>

#include <array>

namespace reports {

namespace {

bookkeeping::Failure overflow() {
    return bookkeeping::error(
        QStringLiteral("エラー"),
        QStringLiteral("金額の合計が扱える範囲を超えるため、試算表を作成できません。"));
}

// Every account of the book in code order, with its lines up to the end date summed by side.
std::vector<AccountSums> read_account_sums(const BookReader& reader, const QString& end_date) {
    // The accounts are read first because their query gives the code order; the sums come keyed by
    // account id and find their place in the vector through position.
    std::vector<AccountSums> accounts;
    QHash<std::int64_t, std::size_t> position;
    SQLite::Statement account_query(
        reader.db(), "SELECT id, name, category FROM accounts WHERE book_id = ? ORDER BY code");
    account_query.bind(1, raw(reader.book()));
    while (account_query.executeStep()) {
        position.insert(account_query.getColumn(0).getInt64(), accounts.size());
        accounts.push_back({storage::text_or_empty(account_query.getColumn(1)),
                            storage::text_or_empty(account_query.getColumn(2)),
                            {},
                            {}});
    }
    for (const auto& [account, cell] : reader.sums({std::nullopt, storage::utf8(end_date)})) {
        const auto found = position.constFind(account);
        // A sum whose account is not among the book's accounts is dropped; an account without a
        // sum keeps its empty sides.
        if (found == position.constEnd()) continue;
        accounts[*found].debit.add(cell.debit);
        accounts[*found].credit.add(cell.credit);
    }
    return accounts;
}

// Adds amount to total; false when the sum leaves the 64-bit range.
bool add_to(std::int64_t& total, std::int64_t amount) {
    const auto sum = bookkeeping::checked_add(total, amount);
    // On overflow total keeps its old value.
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
        // The net is taken towards the normal side and may be negative: debit 200 and credit 500
        // on a debit-normal account give -300 in the debit column, not 300 in the credit column.
        SplitSum net = debit_normal ? account.debit : account.credit;
        net.subtract(debit_normal ? account.credit : account.debit);
        const auto balance = net.value();
        if (!balance) return overflow();
        // Skipped before its group is touched, so a category with zero balances alone has no rows
        // and is dropped below.
        if (*balance == 0) continue;
        // The order counts from 1: order 5 lands in groups[4].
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
    // The first dereference opens the result, the second the optional, which is empty only for a
    // stopped read; this relies on an empty callback not stopping it.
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
    const auto read = read_book<std::vector<AccountSums>>(
        db_path, *book_id, keep_going, QStringLiteral("試算表の作成に失敗しました: "),
        [&end_date](const BookReader& reader) {
            return std::optional(read_account_sums(reader, end_date));
        });
    if (!read) return read.failure();
    // A stopped read is passed on as an empty optional inside a successful result, so callers can
    // tell it from a failure.
    if (!*read) return std::optional<TrialBalance>();
    const std::vector<AccountSums>& accounts = **read;
    auto report = group_trial_balance(accounts);
    if (!report) return report.failure();
    report->end_date = end_date;
    return std::optional(std::move(*report));
}

}  // namespace reports
