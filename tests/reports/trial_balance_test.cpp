#include "reports/trial_balance.h"

#include "bookkeeping/date_text.h"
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

bookkeeping::Result<TrialBalance> as_of(const QString& db_path, OptionalBookId book,
                                        const QString& end) {
    const QDate date = bookkeeping::from_date_text(end);
    return reports::generate_trial_balance(db_path, book, end,
                                           date.isValid() ? std::optional(date) : std::nullopt);
}

class TrialBalanceTest : public BookTest {};

TEST_F(TrialBalanceTest, GroupsSubtotalsAndTotalsAsOfTheEndDate) {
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
        EXPECT_EQ(report->end_date, QString::fromUtf8(c.end));
        EXPECT_EQ(describe(*report), c.expected);
        EXPECT_TRUE(report->balanced());
    }
}

TEST_F(TrialBalanceTest, CategoryOrderCodeOrderAndBalancesAgainstTheNormalSide) {
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category, subcategory) "
                           "VALUES (%1, 999, '仮勘定', 'その他', '')")
                .arg(raw(book)));
    db.post(book, "2024-01-01", QStringLiteral("a"),
            {{"debit", 525, 300}, {"debit", 521, 200}, {"credit", 101, 500}});
    db.post(book, "2024-01-02", QStringLiteral("b"), {{"debit", 102, 900}, {"credit", 401, 900}});
    db.post(book, "2024-01-03", QStringLiteral("c"), {{"debit", 111, 40}, {"credit", 111, 40}});
    db.post(book, "2024-01-04", QStringLiteral("d"), {{"debit", 999, 70}, {"credit", 201, 70}});
    // Another book's lines never count.
    const BookId other = db.create_book(QStringLiteral("別"));
    db.post(other, "2024-01-01", QStringLiteral("x"), {{"debit", 101, 5}, {"credit", 401, 5}});

    const auto report = as_of(db.path(), book, "2024-12-31");
    ASSERT_TRUE(report.ok());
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

TEST_F(TrialBalanceTest, RefusedInputAndNoBookReadNothing) {
    const QString missing = db.dir() + QStringLiteral("/nothing-here.db");
    struct Case {
        const char* end;
        const char* expected;
        const char* why;
    } cases[] = {
        {"", "入力エラー|終了日を入力してください。", "an empty end picker"},
        {"2024-13-01",
         "入力エラー|終了日が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。",
         "a text that is no date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto report = as_of(missing, book, c.end);
        ASSERT_FALSE(report.ok());
        EXPECT_EQ(report.failure().kind, bookkeeping::FailureKind::warning);
        EXPECT_EQ(report.failure().title + "|" + report.failure().text,
                  QString::fromUtf8(c.expected));
    }
    const auto no_book = as_of(missing, std::nullopt, "2024-06-30");
    ASSERT_TRUE(no_book.ok());
    EXPECT_EQ(no_book->end_date, QStringLiteral("2024-06-30"));
    EXPECT_EQ(describe(*no_book), QStringList{"合計 0 0"});
}

TEST_F(TrialBalanceTest, DatabaseErrorAndOverflow) {
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    // Debits beyond 64 bits that net to a balance that fits are exact.
    db.post(book, "2024-01-01", QStringLiteral("a"), {{"debit", 101, MAX}, {"credit", 401, 1}});
    db.post(book, "2024-01-02", QStringLiteral("b"), {{"debit", 101, 9}, {"credit", 101, 9}});
    const auto fits = as_of(db.path(), book, "2024-01-02");
    ASSERT_TRUE(fits.ok());
    EXPECT_EQ(fits->groups.front().rows.front().debit, MAX);

    db.post(book, "2024-01-03", QStringLiteral("c"), {{"debit", 102, 1}, {"credit", 401, 1}});
    const auto total = as_of(db.path(), book, "2024-01-03");
    ASSERT_FALSE(total.ok());
    EXPECT_EQ(total.failure(),
              bookkeeping::error(
                  QStringLiteral("エラー"),
                  QStringLiteral("金額の合計が扱える範囲を超えるため、試算表を作成できません。")));

    db.exec(QStringLiteral("DROP TABLE journal_details"));
    const auto broken = as_of(db.path(), book, "2024-01-03");
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.failure(),
              bookkeeping::error(QStringLiteral("データベースエラー"),
                                 QStringLiteral("試算表の作成に失敗しました: no such table: "
                                                "journal_details")));
}

}  // namespace
