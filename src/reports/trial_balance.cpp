#include "reports/trial_balance.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/categories.h"
#include "bookkeeping/date_text.h"
#include "reports/exact_sum.h"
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

// Every line of the book read once in table order, each entry found by its primary key.
// NOT INDEXED and CROSS JOIN pin that plan: the planner's own choice walks the account_id index in
// random order, or drives from the entries and rescans the lines.
constexpr const char* SUMS_SQL =
    "SELECT d.account_id, d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295)"
    " FROM journal_details d NOT INDEXED CROSS JOIN journal_entries e ON e.id = d.entry_id"
    " WHERE e.book_id = ? AND e.entry_date <= ?"
    " GROUP BY d.account_id, d.type";

struct Sums {
    SplitSum debit;
    SplitSum credit;
};

}  // namespace

bookkeeping::Result<TrialBalance> generate_trial_balance(const QString& db_path,
                                                         OptionalBookId book_id,
                                                         const QString& end_text,
                                                         const std::optional<QDate>& end_date) {
    if (end_text.trimmed().isEmpty())
        return bookkeeping::warning(QStringLiteral("入力エラー"),
                                    QStringLiteral("終了日を入力してください。"));
    if (!end_date || !end_date->isValid())
        return bookkeeping::warning(
            QStringLiteral("入力エラー"),
            QStringLiteral(
                "終了日が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"));

    TrialBalance report;
    report.end_date = bookkeeping::to_date_text(*end_date);
    if (!book_id) return report;

    struct Account {
        std::int64_t id;
        QString name;
        QString category;
    };
    std::vector<Account> accounts;
    QHash<std::int64_t, Sums> sums;
    try {
        SQLite::Database db = storage::open_database(db_path);
        SQLite::Transaction snapshot(db);
        SQLite::Statement account_query(
            db, "SELECT id, name, category FROM accounts WHERE book_id = ? ORDER BY code");
        account_query.bind(1, raw(*book_id));
        while (account_query.executeStep()) {
            accounts.push_back({account_query.getColumn(0).getInt64(),
                                storage::text_or_empty(account_query.getColumn(1)),
                                storage::text_or_empty(account_query.getColumn(2))});
        }
        SQLite::Statement sum_query(db, SUMS_SQL);
        sum_query.bind(1, raw(*book_id));
        sum_query.bind(2, storage::utf8(report.end_date));
        while (sum_query.executeStep()) {
            const std::string type = sum_query.getColumn(1).getString();
            const SplitSum sum{sum_query.getColumn(2).getInt64(),
                               sum_query.getColumn(3).getInt64()};
            auto& account_sums = sums[sum_query.getColumn(0).getInt64()];
            if (type == "debit")
                account_sums.debit.add(sum);
            else if (type == "credit")
                account_sums.credit.add(sum);
        }
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("試算表の作成に失敗しました: ") + storage::engine_message(e));
    }

    const QStringList& categories = bookkeeping::categories();
    std::array<TrialBalanceGroup, 5> groups;
    for (int i = 0; i < 5; ++i)
        groups[static_cast<size_t>(i)].category = categories[i];
    for (const auto& account : accounts) {
        const auto order = bookkeeping::category_order(account.category);
        if (!order) continue;
        const Sums account_sums = sums.value(account.id);
        const bool debit_normal = bookkeeping::is_debit_balance_account(account.category);
        SplitSum net = debit_normal ? account_sums.debit : account_sums.credit;
        net.subtract(debit_normal ? account_sums.credit : account_sums.debit);
        const auto balance = net.value();
        if (!balance) return overflow();
        if (*balance == 0) continue;
        auto& group = groups[static_cast<size_t>(*order - 1)];
        TrialBalanceRow row{account.name, debit_normal ? *balance : 0, debit_normal ? 0 : *balance};
        const auto total_debit = bookkeeping::checked_add(group.total_debit, row.debit);
        const auto total_credit = bookkeeping::checked_add(group.total_credit, row.credit);
        if (!total_debit || !total_credit) return overflow();
        group.total_debit = *total_debit;
        group.total_credit = *total_credit;
        group.rows.push_back(std::move(row));
    }
    for (auto& group : groups) {
        if (group.rows.empty()) continue;
        const auto grand_debit = bookkeeping::checked_add(report.grand_debit, group.total_debit);
        const auto grand_credit = bookkeeping::checked_add(report.grand_credit, group.total_credit);
        if (!grand_debit || !grand_credit) return overflow();
        report.grand_debit = *grand_debit;
        report.grand_credit = *grand_credit;
        report.groups.push_back(std::move(group));
    }
    return report;
}

}  // namespace reports
