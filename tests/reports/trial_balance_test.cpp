/*
 * Checks the trial balance first as pure grouping, fed with hand-made account sums, and then as a
 * whole report read from a temporary database. Reports are flattened to lines of text, so an
 * expectation lists groups, rows and totals in the order they should appear. Much of the attention
 * goes to the 64-bit limit: sides may pass it as long as the balance fits, while a balance, group
 * total or grand total beyond it must give an error. The last test passes a callback that can stop
 * the reading midway.
 */
#include "reports/trial_balance.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using reports::TrialBalance;
using testing_support::BookTest;

namespace {

// Groups, rows and totals as text, so a whole report compares in one line.
QStringList describe(const TrialBalance& report) {
    QStringList out;
    for (const auto& group : report.groups) {
        out << QStringLiteral("【%1】").arg(group.category);
        for (const auto& row : group.rows)
            out << QStringLiteral("%1 %2 %3").arg(row.debit).arg(row.name).arg(row.credit);
        out << QStringLiteral("小計 %1 %2").arg(group.total_debit).arg(group.total_credit);
    }
    out << QStringLiteral("合計 %1 %2").arg(report.grand_debit).arg(report.grand_credit);
    return out;
}

// Calls the form without a callback, whose result holds the report directly. With a callback, as
// in the last test, the result holds an optional report instead.
bookkeeping::Result<TrialBalance> as_of(const QString& db_path, OptionalBookId book,
                                        const QString& end) {
    return reports::generate_trial_balance(db_path, book, end);
}

constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

// A sum in the form the query gives it.
reports::SplitSum split(std::int64_t value) {
    // The high part is the value shifted down by 32 bits and the low part is the rest, so the sum
    // is high * 2^32 + low. For example, 500 becomes {0, 500}, and MAX becomes {2147483647,
    // 4294967295}.
    return {value >> 32, value & 0xFFFFFFFF};
}

// Grouping needs no database: accounts in code order with their sums go in, the report comes out.
TEST(TrialBalanceGrouping, RowsGroupsAndTotals) {
    using reports::AccountSums;
    // Doubles each half by itself, with no carry from low to high, as adding two rows would. The
    // low half, 8589934590, no longer fits in 32 bits, so grouping has to cope with that when it
    // puts the halves together.
    const reports::SplitSum twice_max{(MAX >> 32) * 2, (MAX & 0xFFFFFFFF) * 2};
    // Each account is a name, a category, its debit sum and its credit sum. In the second case
    // cash is 500 - 200 = 300 in the debit column and sales are 310 - 10 = 300 in the credit
    // column. In the last case each group total fits, but MAX from the assets plus 1 from the
    // expenses passes the limit in the grand debit total.
    struct Case {
        std::vector<AccountSums> accounts;
        QStringList expected;  // describe() of the report, or the failure's text
        const char* why;
    } cases[] = {
        {{}, {"合計 0 0"}, "no accounts"},
        {{{"現金", "資産", split(500), split(200)}, {"売上", "収益", split(10), split(310)}},
         {"【資産】", "300 現金 0", "小計 300 0", "【収益】", "0 売上 300", "小計 0 300",
          "合計 300 300"},
         "each balance against its normal side, in the column of that side"},
        {{{"現金", "資産", split(100), split(400)}, {"売上", "収益", split(50), split(0)}},
         {"【資産】", "-300 現金 0", "小計 -300 0", "【収益】", "0 売上 -50", "小計 0 -50",
          "合計 -300 -50"},
         "a balance against the normal side stays in its column, negative"},
        {{{"費用a", "費用", split(1), split(0)},
          {"現金", "資産", split(2), split(0)},
          {"資本金", "純資産", split(0), split(3)},
          {"買掛金", "負債", split(0), split(4)},
          {"費用b", "費用", split(5), split(0)}},
         {"【資産】", "2 現金 0", "小計 2 0", "【負債】", "0 買掛金 4", "小計 0 4", "【純資産】",
          "0 資本金 3", "小計 0 3", "【費用】", "1 費用a 0", "5 費用b 0", "小計 6 0", "合計 8 7"},
         "groups in category order, rows in the order given"},
        {{{"普通預金", "資産", split(70), split(70)},
          {"仮勘定", "その他", split(9), split(0)},
          {"現金", "資産", split(1), split(0)}},
         {"【資産】", "1 現金 0", "小計 1 0", "合計 1 0"},
         "zero balances and freely typed categories are left out"},
        {{{"現金", "資産", twice_max, split(MAX)}},
         {"【資産】", QStringLiteral("%1 現金 0").arg(MAX), QStringLiteral("小計 %1 0").arg(MAX),
          QStringLiteral("合計 %1 0").arg(MAX)},
         "sides beyond 64 bits that net to a balance that fits"},
        {{{"現金", "資産", twice_max, split(0)}},
         {"金額の合計が扱える範囲を超えるため、試算表を作成できません。"},
         "a balance beyond 64 bits"},
        {{{"現金", "資産", split(MAX), split(0)}, {"預金", "資産", split(1), split(0)}},
         {"金額の合計が扱える範囲を超えるため、試算表を作成できません。"},
         "a group total beyond 64 bits"},
        {{{"現金", "資産", split(MAX), split(0)}, {"家賃", "費用", split(1), split(0)}},
         {"金額の合計が扱える範囲を超えるため、試算表を作成できません。"},
         "a grand total beyond 64 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto report = reports::group_trial_balance(c.accounts);
        // A refused report is compared by its message, the single expected line. If a case that
        // should be refused yields a report, it reaches the comparison below and fails there,
        // because its lines differ from the message.
        if (!report) {
            EXPECT_EQ(report.failure().title, QStringLiteral("エラー"));
            EXPECT_EQ(QStringList{report.failure().text}, c.expected);
            continue;
        }
        EXPECT_EQ(describe(*report), c.expected);
    }
}

// Adds nothing to BookTest, which supplies db and book; it only gives these tests a suite name of
// their own.
class TrialBalanceTest : public BookTest {};

TEST_F(TrialBalanceTest, GroupsSubtotalsAndTotalsAsOfTheEndDate) {
    // The single entry is dated 2024-04-01 and the two cases end on that day and the day before,
    // so only the handling of the limit itself can tell them apart.
    db.post(book, "2024-04-01", QStringLiteral("元入れ"),
            {{"debit", 101, 1000}, {"credit", 301, 1000}});
    struct Case {
        const char* end;
        QStringList expected;
        const char* why;
    } cases[] = {
        {"2024-04-01",
         {"【資産】", "1000 現金 0", "小計 1000 0", "【純資産】", "0 資本金 1000", "小計 0 1000",
          "合計 1000 1000"},
         "an entry on the end date counts"},
        {"2024-03-31", {"合計 0 0"}, "an entry after the end date does not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto report = as_of(db.path(), book, c.end);
        ASSERT_TRUE(report.ok()) << report.failure().text.toStdString();
        // The report carries the date it was asked for, even when it has no rows.
        EXPECT_EQ(report->end_date, QString::fromUtf8(c.end));
        EXPECT_EQ(describe(*report), c.expected);
        // Holds for the empty report too, since both totals are zero.
        EXPECT_TRUE(report->balanced());
    }
}

TEST_F(TrialBalanceTest, CategoryOrderCodeOrderAndBalancesAgainstTheNormalSide) {
    // This category is not one of those the report groups by, so the account's lines are read but
    // appear nowhere in it.
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category, subcategory) "
                           "VALUES (%1, 999, '仮勘定', 'その他', '')")
                .arg(raw(book)));
    // The account with the higher code is posted first, so the expected order, 521 before 525, can
    // only come from sorting by code. Cash is only credited, which gives the -500 below.
    db.post(book, "2024-01-01", QStringLiteral("a"),
            {{"debit", 525, 300}, {"debit", 521, 200}, {"credit", 101, 500}});
    db.post(book, "2024-01-02", QStringLiteral("b"), {{"debit", 102, 900}, {"credit", 401, 900}});
    // Equal debit and credit leave a zero balance, so account 111 has no row.
    db.post(book, "2024-01-03", QStringLiteral("c"), {{"debit", 111, 40}, {"credit", 111, 40}});
    db.post(book, "2024-01-04", QStringLiteral("d"), {{"debit", 999, 70}, {"credit", 201, 70}});
    // Another book's lines never count.
    const BookId other = db.create_book(QStringLiteral("別"));
    db.post(other, "2024-01-01", QStringLiteral("x"), {{"debit", 101, 5}, {"credit", 401, 5}});

    const auto report = as_of(db.path(), book, "2024-12-31");
    ASSERT_TRUE(report.ok());
    // Assets are -500 + 900 = 400, and with expenses of 500 the debit total is 900. Liabilities of
    // 70 and revenue of 900 make 970 on the credit side. The gap of 70 is the amount debited to
    // account 999.
    EXPECT_EQ(describe(*report), (QStringList{
                                     "【資産】",
                                     "-500 現金 0",
                                     "900 普通預金 0",
                                     "小計 400 0",
                                     "【負債】",
                                     "0 買掛金 70",
                                     "小計 0 70",
                                     "【収益】",
                                     "0 売上 900",
                                     "小計 0 900",
                                     "【費用】",
                                     "200 消耗品費 0",
                                     "300 地代家賃 0",
                                     "小計 500 0",
                                     "合計 900 970",
                                 }));
    // The freely typed category is left out of every total, so they disagree.
    EXPECT_FALSE(report->balanced());
}

TEST_F(TrialBalanceTest, WithoutABookNothingIsRead) {
    // The path names a file this test never creates. A successful, empty report shows that a
    // missing book is answered without needing any data, and the end date is still filled in.
    const auto no_book =
        as_of(db.dir() + QStringLiteral("/nothing-here.db"), std::nullopt, "2024-06-30");
    ASSERT_TRUE(no_book.ok());
    EXPECT_EQ(no_book->end_date, QStringLiteral("2024-06-30"));
    EXPECT_EQ(describe(*no_book), QStringList{"合計 0 0"});
}

TEST_F(TrialBalanceTest, DatabaseErrorAndOverflow) {
    // Debits beyond 64 bits that net to a balance that fits are exact.
    db.post(book, "2024-01-01", QStringLiteral("a"), {{"debit", 101, MAX}, {"credit", 401, 1}});
    // Account 101 now has debits of MAX + 9 against a credit of 9. The debit side alone would
    // overflow, but the balance is exactly MAX.
    db.post(book, "2024-01-02", QStringLiteral("b"), {{"debit", 101, 9}, {"credit", 101, 9}});
    const auto fits = as_of(db.path(), book, "2024-01-02");
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits->groups.front().rows.front().debit, MAX);

    // One more unit on account 102 leaves each balance within range but takes the asset group's
    // total to MAX + 1, so the whole report is refused.
    db.post(book, "2024-01-03", QStringLiteral("c"), {{"debit", 102, 1}, {"credit", 401, 1}});
    const auto total = as_of(db.path(), book, "2024-01-03");
    ASSERT_FALSE(total.ok());
    EXPECT_EQ(total.failure(),
              bookkeeping::error(
                  QStringLiteral("エラー"),
                  QStringLiteral("金額の合計が扱える範囲を超えるため、試算表を作成できません。")));

    // Comes last because nothing can be read once the table is gone. The expected message ends
    // with SQLite's own error text.
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    const auto broken = as_of(db.path(), book, "2024-01-03");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.failure(),
              bookkeeping::error(QStringLiteral("データベースエラー"),
                                 QStringLiteral("試算表の作成に失敗しました: no such table: "
                                                "journal_details")));
}

}  // namespace

TEST_F(TrialBalanceTest, StopsWhenAskedWhileTheBookIsRead) {
    // Enough lines for SQLite to ask more than once.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n"
                           " WHERE i < 3000) INSERT INTO journal_entries (book_id, entry_date)"
                           " SELECT %1, '2024-04-01' FROM n")
                .arg(raw(book)));
    // Gives each entry a debit and a credit of 1, which makes 6000 lines. It selects from all
    // entries in the database, so the total checked at the end relies on there being no others.
    db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                           " SELECT id, %1, 'debit', 1 FROM journal_entries UNION ALL"
                           " SELECT id, %2, 'credit', 1 FROM journal_entries")
                .arg(raw(db.account_id(book, 101)))
                .arg(raw(db.account_id(book, 301))));
    int asked = 0;
    // Returning false asks for a stop. That is not a failure: the result is ok but holds no
    // report, and the counter shows that the callback was really consulted.
    const auto stopped = reports::generate_trial_balance(db.path(), book, "2024-12-31",
                                                         [&asked](std::int64_t, std::int64_t) {
                                                             ++asked;
                                                             return false;
                                                         });
    ASSERT_TRUE(stopped.ok());
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(stopped->has_value());
    // A callback that keeps returning true must not alter the outcome: the full report arrives,
    // with 3000 debits of 1 in its total.
    const auto whole = reports::generate_trial_balance(
        db.path(), book, "2024-12-31", [](std::int64_t, std::int64_t) { return true; });
    ASSERT_TRUE(whole.ok() && whole->has_value());
    EXPECT_EQ((*whole)->grand_debit, 3000);
}
