// The statements read through the date index, month by month, against the plain definition: every
// line of the book summed per account by a query without tricks, over a generated book with odd
// lines added (another type, a freely typed category, an unbalanced entry, back-dated entries).
#include "statements/statements.h"

#include "generator.h"
#include "reports/month_sums.h"
#include "storage/database.h"
#include "support/core_fixture.h"
#include "support/core_plain_sums.h"

#include <gtest/gtest.h>

#include <map>

using statements::PeriodSums;
using statements::StatementTable;
using statements::WithBefore;
using testing_support::describe;
using testing_support::plain_sums;

namespace {

void expect_plain_statements(const QString& path, BookId book, const statements::Period& period,
                             int first_month) {
    auto fast = statements::read_period_sums(path, book, period, WithBefore::yes, first_month);
    ASSERT_TRUE(fast.ok());
    const auto plain = plain_sums(path, book, period, first_month);
    const auto previous_period = statements::year_before(period);
    auto fast_previous =
        statements::read_period_sums(path, book, previous_period, WithBefore::yes, first_month);
    ASSERT_TRUE(fast_previous.ok());
    const auto plain_previous = plain_sums(path, book, previous_period, first_month);
    EXPECT_EQ(describe(statements::trial_balance_sheet(*fast)),
              describe(statements::trial_balance_sheet(plain)));
    EXPECT_EQ(describe(statements::income_statement(*fast, &*fast_previous)),
              describe(statements::income_statement(plain, &plain_previous)));
    EXPECT_EQ(describe(statements::balance_sheet(*fast, &*fast_previous)),
              describe(statements::balance_sheet(plain, &plain_previous)));
    EXPECT_EQ(describe(statements::monthly_trend(*fast).table),
              describe(statements::monthly_trend(plain).table));
    // Without the lines before the period, the period's own statements are the same.
    auto period_only =
        statements::read_period_sums(path, book, period, WithBefore::no, first_month);
    ASSERT_TRUE(period_only.ok());
    EXPECT_EQ(describe(statements::income_statement(*period_only)),
              describe(statements::income_statement(plain)));
    // Without the months, every statement but the monthly one is the same.
    auto whole = statements::read_periods(path, book, {period, previous_period}, WithBefore::yes,
                                          first_month, {}, statements::ByMonth::no);
    ASSERT_TRUE(whole.ok() && *whole);
    const auto& sums = **whole;
    EXPECT_EQ(describe(statements::trial_balance_sheet(sums[0])),
              describe(statements::trial_balance_sheet(plain)));
    EXPECT_EQ(describe(statements::income_statement(sums[0], &sums[1])),
              describe(statements::income_statement(plain, &plain_previous)));
    EXPECT_EQ(describe(statements::balance_sheet(sums[0], &sums[1])),
              describe(statements::balance_sheet(plain, &plain_previous)));
}

TEST(StatementsDifferential, FastReadGivesThePlainDefinitionsFigures) {
    testing_support::TempDatabase db;
    bench_support::GeneratorOptions options;
    options.entries = 3000;
    options.first_year = 2020;
    options.years = 4;
    const BookId book = bench_support::generate_book(db.path(), options);
    // Subcategories from the usual set on some generated accounts, so that stages are exercised.
    db.exec("UPDATE accounts SET subcategory = '営業外収益' WHERE code BETWEEN 420 AND 425");
    db.exec("UPDATE accounts SET subcategory = '特別損失' WHERE code BETWEEN 530 AND 535");
    db.exec("UPDATE accounts SET category = '雑' WHERE code = 540");
    db.exec("UPDATE journal_details SET type = 'memo' WHERE id % 97 = 0");
    db.exec("DELETE FROM journal_details WHERE id % 89 = 0");
    db.exec(
        QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                       " SELECT id, (SELECT MIN(id) FROM accounts), 'debit', 9223372036854775807"
                       " FROM journal_entries WHERE id % 500 = 0"));

    const statements::Period periods[] = {
        {"2020-01-01", "2020-12-31"}, {"2021-04-01", "2022-03-31"}, {"2022-02-15", "2023-03-14"},
        {"2023-12-01", "2023-12-31"}, {"2019-01-01", "2019-12-31"}, {"2020-01-01", "2023-12-31"},
    };
    // Fiscal years from January and from April: periods that begin their year and ones that
    // begin in the middle of it, so the lines before them part at a year's first day.
    for (const int first_month : {1, 4}) {
        for (const auto& period : periods) {
            SCOPED_TRACE(testing::Message() << first_month << " " << period.start.toStdString()
                                            << " .. " << period.end.toStdString());
            expect_plain_statements(db.path(), book, period, first_month);
        }
    }
    // The same through the month sums kept for the database.
    ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path()));
    for (const int first_month : {1, 4}) {
        for (const auto& period : periods) {
            SCOPED_TRACE(testing::Message()
                         << "kept " << first_month << " " << period.start.toStdString() << " .. "
                         << period.end.toStdString());
            expect_plain_statements(db.path(), book, period, first_month);
        }
    }
    reports::MonthSumsCache::instance().forget();
}

// The profit by one plain SQL sum, against the statement's bottom line.
TEST(StatementsDifferential, NetIncomeIsRevenueLessExpensesByPlainSql) {
    testing_support::TempDatabase db;
    bench_support::GeneratorOptions options;
    options.entries = 2000;
    options.first_year = 2020;
    options.years = 2;
    const BookId book = bench_support::generate_book(db.path(), options);
    const statements::Period period{"2020-07-01", "2021-06-30"};
    auto sums = statements::read_period_sums(db.path(), book, period, WithBefore::no, 1);
    ASSERT_TRUE(sums.ok());
    const std::int64_t expected = db.scalar(
        "SELECT SUM(CASE d.type WHEN 'credit' THEN d.amount ELSE -d.amount END)"
        " FROM journal_details d JOIN journal_entries e ON e.id = d.entry_id"
        " JOIN accounts a ON a.id = d.account_id"
        " WHERE a.category IN ('収益', '費用') AND e.entry_date BETWEEN '2020-07-01' AND "
        "'2021-06-30'");
    const auto table = statements::income_statement(*sums);
    const auto& bottom = table.rows.back();
    const bool loss = bottom.label == QStringLiteral("当期純損失");
    ASSERT_TRUE(bottom.cells[0].has_value());
    EXPECT_EQ((loss ? -*bottom.cells[0] : *bottom.cells[0]), statements::Money(expected));
    const auto trend = statements::monthly_trend(*sums);
    statements::Money by_month;
    for (const auto& month : trend.net)
        by_month += month;
    EXPECT_EQ(by_month, statements::Money(expected));
}

}  // namespace

namespace {

// 中止 while the sums are read: no sums and no failure, and asked more than once.
TEST(StatementsDifferential, ReadingStopsWhenAskedAndSaysSoWithoutAFailure) {
    testing_support::TempDatabase db;
    bench_support::GeneratorOptions options;
    options.entries = 3000;
    const BookId book = bench_support::generate_book(db.path(), options);
    int asked = 0;
    const auto stopped =
        statements::read_periods(db.path(), book, {{"2015-01-01", "2024-12-31"}}, WithBefore::yes,
                                 1, [&asked](std::int64_t, std::int64_t) { return ++asked < 2; });
    ASSERT_TRUE(stopped.ok());
    EXPECT_FALSE(stopped->has_value());
    EXPECT_EQ(asked, 2);
    int kept_going = 0;
    const auto whole =
        statements::read_periods(db.path(), book, {{"2015-01-01", "2024-12-31"}}, WithBefore::yes,
                                 1, [&kept_going](std::int64_t, std::int64_t) {
                                     ++kept_going;
                                     return true;
                                 });
    ASSERT_TRUE(whole.ok() && whole->has_value());
    EXPECT_GT(kept_going, 0);
}

}  // namespace
