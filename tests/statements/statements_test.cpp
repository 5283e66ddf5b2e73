/*
 * Posts a handful of journal entries to a test book, reads them back once as period sums, and
 * compares the statements built from those sums as lists of text rows. The same sums feed the
 * trial balance, the income statement, the balance sheet and the monthly trend, so one set of
 * entries can be checked from several sides. Entries and accounts have to be in the database
 * before the sums are read, because the statements work from the sums alone. A second fixture adds
 * three fiscal years of entries for the rules on carried profit. The last test needs no book and
 * checks how exact sums are turned into text.
 */
#include "statements/statements.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

#include <limits>

using statements::Period;
using statements::StatementTable;
using statements::WithBefore;
using testing_support::BookTest;

namespace {

// Each row as "label cell cell ...", a blank cell as ".", a red row marked "!", indents as
// two spaces each, so a whole statement compares in one assertion.
QStringList describe(const StatementTable& table) {
    QStringList out;
    for (const auto& row : table.rows) {
        QString line = QString(row.indent * 2, QLatin1Char(' ')) + row.label;
        // A blank cell and a zero cell mean different things here: "." is a cell with no figure,
        // as on heading rows, and "0" is a figure that came to nothing.
        for (const auto& cell : row.cells)
            line += QLatin1Char(' ') + (cell ? cell->grouped() : QStringLiteral("."));
        if (row.red) line += QStringLiteral(" !");
        out << line;
    }
    return out;
}

// The largest amount a 64-bit entry line can hold, 2^63 - 1. Two of them added together already
// need more than 64 bits.
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

class StatementsTest : public BookTest {
  protected:
    // Writes the account straight into the table. The texts are placed between single quotes as
    // they are, so a name or category passed here must not contain a quote. The three strings go
    // through one arg() call, which fills their places in a single pass, so a "%1" inside one of
    // them would not be taken for a placeholder.
    void add_account(int code, const char* name, const char* category, const char* subcategory) {
        db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category, subcategory)"
                               " VALUES (%1, %2, '%3', '%4', '%5')")
                    .arg(raw(book))
                    .arg(code)
                    .arg(QString::fromUtf8(name), QString::fromUtf8(category),
                         QString::fromUtf8(subcategory)));
    }

    // The usual subcategories beyond the default chart's.
    void add_income_accounts() {
        // The last argument decides the stage of the income statement at which an account is
        // counted, and the category decides whether it adds or subtracts there.
        add_account(601, "受取利息", "収益", "営業外収益");
        add_account(611, "支払利息", "費用", "営業外費用");
        add_account(701, "固定資産売却益", "収益", "特別利益");
        add_account(711, "災害損失", "費用", "特別損失");
        add_account(801, "法人税等", "費用", "法人税等");
    }

    // Reads the sums of one period, both end dates included. The fiscal year starts in January
    // unless a test passes another first month, and that month decides which earlier income still
    // belongs to the period's year.
    statements::PeriodSums sums(const QString& start, const QString& end,
                                WithBefore with_before = WithBefore::yes, int first_month = 1) {
        auto read =
            statements::read_period_sums(db.path(), book, {start, end}, with_before, first_month);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.failure().text.toStdString());
        // A failed read has been recorded as a test failure above. Empty sums are returned so that
        // the test runs on to its other checks without reading a result that is not there.
        return read.ok() ? *read : statements::PeriodSums{};
    }
};

// One entry a day either side of each end of the period, and one on each end.
TEST_F(StatementsTest, TrialBalanceSheetCountsEachBoundaryDateOnItsSide) {
    // The amounts 1, 20, 300 and 4,000 use separate digits, so a wrong total shows at once which
    // entry landed on the wrong side of a boundary.
    db.post(book, "2024-03-31", "前日", {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-04-01", "期首", {{"debit", 101, 20}, {"credit", 401, 20}});
    db.post(book, "2025-03-31", "期末", {{"debit", 501, 300}, {"credit", 101, 300}});
    db.post(book, "2025-04-01", "翌日", {{"debit", 101, 4000}, {"credit", 401, 4000}});
    const auto s = sums("2024-04-01", "2025-03-31");
    // Cash opens with 1, gains 20, loses 300 and ends at 1 + 20 - 300 = -279, with no trace of the
    // 4,000 dated one day late. The sale of 1 stays on 売上 as its opening figure, because with a
    // January start 2024-03-31 lies in the same fiscal year as the period's first day.
    EXPECT_EQ(describe(statements::trial_balance_sheet(s)),
              (QStringList{"資産 . . . .", "  現金 1 20 300 -279", "小計 1 20 300 -279",
                           "収益 . . . .", "  売上 1 0 20 21", "小計 1 0 20 21", "費用 . . . .",
                           "  仕入 0 300 0 300", "小計 0 300 0 300", "合計 . 320 320 ."}));
    // Covers the period alone, so the earlier sale of 1 is left out: 20 - 300 = -280. A loss is
    // printed as a positive figure under a label that says loss.
    EXPECT_EQ(describe(statements::income_statement(s)),
              (QStringList{"売上高 .", "  売上 20", "売上高合計 20", "売上原価 .", "  仕入 300",
                           "売上原価合計 300", "売上総損失 280", "営業損失 280", "経常損失 280",
                           "税引前当期純損失 280", "当期純損失 280"}));
    // Here the result runs from the fiscal year's first day, 2024-01-01, so the sale of 1 counts:
    // 21 - 300 = -279. That is why this loss is 279 while the income statement shows 280. The loss
    // row is positive, but it enters 純資産合計 as a negative, which keeps both sides at -279.
    EXPECT_EQ(
        describe(statements::balance_sheet(s)),
        (QStringList{"資産の部 .", "  流動資産 .", "    現金 -279", "  流動資産合計 -279",
                     "資産合計 -279", "負債の部 .", "負債合計 0", "純資産の部 .", "  繰越利益 0",
                     "  当期純損失 279", "純資産合計 -279", "負債・純資産合計 -279"}));
}

TEST_F(StatementsTest, EmptyPeriodShowsWhatCameBeforeAndZeroStages) {
    // The only entry lies before the period, so every figure in the statements comes from opening
    // balances or is zero.
    db.post(book, "2023-05-10", std::nullopt, {{"debit", 102, 5000}, {"credit", 301, 5000}});
    const auto s = sums("2024-01-01", "2024-12-31");
    // Accounts with neither an opening balance nor a movement get no row, and a category without
    // such rows gets no heading either. That is why 収益 and 費用 are absent.
    EXPECT_EQ(describe(statements::trial_balance_sheet(s)),
              (QStringList{"資産 . . . .", "  普通預金 5,000 0 0 5,000", "小計 5,000 0 0 5,000",
                           "純資産 . . . .", "  資本金 5,000 0 0 5,000", "小計 5,000 0 0 5,000",
                           "合計 . 0 0 ."}));
    // The stage rows stay even when no account has a figure, while the groups between them
    // disappear.
    EXPECT_EQ(describe(statements::income_statement(s)),
              (QStringList{"売上総利益 0", "営業利益 0", "経常利益 0", "税引前当期純利益 0",
                           "当期純利益 0"}));
    const auto trend = statements::monthly_trend(s);
    // Each month of the period gets a column, including months without entries. Index 11 below is
    // therefore December.
    EXPECT_EQ(trend.months.size(), 12u);
    EXPECT_EQ(trend.table.rows.size(), 3u);  // 収益合計, 費用合計, 当期純利益, all zero
    EXPECT_TRUE(trend.net[11].is_zero());
}

// Thirteen columns: a period that starts and ends in the middle of a month.
TEST_F(StatementsTest, MonthlyTrendHasAColumnPerMonthOfAnyPeriod) {
    // The two entries of 9 fall one day outside the period, but in the same calendar months as its
    // first and last days. Sorting by month alone would turn the 100 into 109 and the 7 into 16.
    db.post(book, "2024-01-14", "期首前", {{"debit", 101, 9}, {"credit", 401, 9}});
    db.post(book, "2024-01-15", "初月", {{"debit", 101, 100}, {"credit", 401, 100}});
    db.post(book, "2024-07-31", "家賃", {{"debit", 525, 30}, {"credit", 101, 30}});
    db.post(book, "2025-01-15", "最終月", {{"debit", 101, 7}, {"credit", 401, 7}});
    db.post(book, "2025-01-16", "期末後", {{"debit", 101, 9}, {"credit", 401, 9}});
    const auto trend = statements::monthly_trend(sums("2024-01-15", "2025-01-15"));
    // January 2024 and January 2025 are both partly covered and must remain separate columns,
    // which gives 13 months rather than 12.
    ASSERT_EQ(trend.months.size(), 13u);
    EXPECT_EQ(trend.months.front(), "2024年1月");
    EXPECT_EQ(trend.months.back(), "2025年1月");
    // Thirteen months and the closing total. The column of account names is not counted in this
    // list.
    EXPECT_EQ(trend.table.columns.size(), 14);
    const QString z = QStringLiteral(" 0");
    // 100 in the first month, eleven empty months and 7 in the last make 13 cells, followed by the
    // total of 107.
    const QString sales = QStringLiteral("  売上 100") + z.repeated(11) + QStringLiteral(" 7 107");
    // Six zeros for January to June, 30 in July, six zeros up to January 2025, then the total of
    // 30.
    const QString rent = QStringLiteral("  地代家賃") + z.repeated(6) + QStringLiteral(" 30") +
                         z.repeated(6) + QStringLiteral(" 30");
    // Revenue less costs, month by month: 100 first, -30 in July, 7 last, and 100 - 30 + 7 = 77 in
    // total.
    const QString net = QStringLiteral("当期純利益 100") + z.repeated(5) + QStringLiteral(" -30") +
                        z.repeated(5) + QStringLiteral(" 7 77");
    // With a single account on each side, the total row repeats the account's figures and only the
    // label and its indent differ. The replacement is made on a copy because QString::replace
    // changes the string it is called on.
    EXPECT_EQ(
        describe(trend.table),
        (QStringList{
            sales, QString(sales).replace(QStringLiteral("  売上"), QStringLiteral("収益合計")),
            rent, QString(rent).replace(QStringLiteral("  地代家賃"), QStringLiteral("費用合計")),
            net}));
    // Index 6 is July 2024. A month with more costs than revenue keeps its minus sign, unlike the
    // loss rows of the other statements.
    EXPECT_EQ(trend.net[6].grouped(), "-30");
}

TEST_F(StatementsTest, IncomeStatementNamesALossAtEveryStage) {
    add_income_accounts();
    // Both sides of the entry come to 310; the credit of 200 to cash only evens it out and plays
    // no part in the income statement.
    db.post(book, "2024-06-01", std::nullopt,
            {{"debit", 101, 100},
             {"debit", 501, 150},
             {"debit", 521, 30},
             {"debit", 611, 5},
             {"debit", 711, 20},
             {"debit", 801, 5},
             {"credit", 401, 100},
             {"credit", 601, 10},
             {"credit", 101, 200}});
    // Each stage starts from the one before: 100 - 150 = -50, then -50 - 30 = -80, then -80 + 10 -
    // 5 = -75, then -75 - 20 = -95, and finally -95 - 5 = -100. 特別利益 has an account but no figure,
    // so that group is left out.
    EXPECT_EQ(describe(statements::income_statement(sums("2024-01-01", "2024-12-31"))),
              (QStringList{"売上高 .",         "  売上 100",
                           "売上高合計 100",   "売上原価 .",
                           "  仕入 150",       "売上原価合計 150",
                           "売上総損失 50",    "販売費及び一般管理費 .",
                           "  消耗品費 30",    "販売費及び一般管理費合計 30",
                           "営業損失 80",      "営業外収益 .",
                           "  受取利息 10",    "営業外収益合計 10",
                           "営業外費用 .",     "  支払利息 5",
                           "営業外費用合計 5", "経常損失 75",
                           "特別損失 .",       "  災害損失 20",
                           "特別損失合計 20",  "税引前当期純損失 95",
                           "法人税等 .",       "  法人税等 5",
                           "法人税等合計 5",   "当期純損失 100"}));
}

// Profits at every stage, a subcategory of its own counted only in 当期純利益, a revenue account
// filed under a cost subcategory netting that cost, and the year before beside it.
TEST_F(StatementsTest, IncomeStatementComparesWithTheYearBefore) {
    add_income_accounts();
    // A revenue account placed among the costs of sales. Its 20 appears as -20 there and lowers
    // the group's total from 300 to 280.
    add_account(502, "仕入値引", "収益", "売上原価");
    // With an empty subcategory this account belongs to no stage, so it goes to その他の収益 and reaches
    // only the last line.
    add_account(901, "雑収入", "収益", "");
    db.post(book, "2023-06-01", std::nullopt, {{"debit", 101, 500}, {"credit", 401, 500}});
    db.post(book, "2024-06-01", std::nullopt,
            {{"debit", 101, 1000},
             {"debit", 501, 300},
             {"debit", 521, 100},
             {"debit", 611, 10},
             {"debit", 801, 50},
             {"credit", 401, 1000},
             {"credit", 502, 20},
             {"credit", 601, 30},
             {"credit", 701, 40},
             {"credit", 901, 7},
             {"credit", 101, 363}});
    // The income statement uses only movements inside the period, so what came before does not
    // have to be read for either year.
    const auto current = sums("2024-01-01", "2024-12-31", WithBefore::no);
    const auto previous = sums("2023-01-01", "2023-12-31", WithBefore::no);
    const auto table = statements::income_statement(current, &previous);
    EXPECT_EQ(table.columns, (QStringList{"当期", "前期", "増減"}));
    // 1,000 - 280 = 720, 720 - 100 = 620, 620 + 30 - 10 = 640, 640 + 40 = 680, and 680 - 50 + 7 =
    // 637. The change column is the current figure less the previous one. An account with a figure
    // in just one of the two years still gets a row, with 0 for the other.
    EXPECT_EQ(describe(table), (QStringList{"売上高 . . .",
                                            "  売上 1,000 500 500",
                                            "売上高合計 1,000 500 500",
                                            "売上原価 . . .",
                                            "  仕入 300 0 300",
                                            "  仕入値引 -20 0 -20",
                                            "売上原価合計 280 0 280",
                                            "売上総利益 720 500 220",
                                            "販売費及び一般管理費 . . .",
                                            "  消耗品費 100 0 100",
                                            "販売費及び一般管理費合計 100 0 100",
                                            "営業利益 620 500 120",
                                            "営業外収益 . . .",
                                            "  受取利息 30 0 30",
                                            "営業外収益合計 30 0 30",
                                            "営業外費用 . . .",
                                            "  支払利息 10 0 10",
                                            "営業外費用合計 10 0 10",
                                            "経常利益 640 500 140",
                                            "特別利益 . . .",
                                            "  固定資産売却益 40 0 40",
                                            "特別利益合計 40 0 40",
                                            "税引前当期純利益 680 500 180",
                                            "法人税等 . . .",
                                            "  法人税等 50 0 50",
                                            "法人税等合計 50 0 50",
                                            "その他の収益 . . .",
                                            "  雑収入 7 0 7",
                                            "その他の収益合計 7 0 7",
                                            "当期純利益 637 500 137"}));
}

// A chart without the usual subcategories: its own groups, then 収益合計 and 費用合計.
TEST_F(StatementsTest, IncomeStatementWithoutUsualSubcategoriesTotalsEachSide) {
    // Clears the subcategories before the sums are read. With no usual subcategory left there is
    // nothing to form stages from, so the rows from 売上総利益 to 税引前当期純利益 give way to the two totals.
    db.exec(
        QStringLiteral("UPDATE accounts SET subcategory = '' WHERE category IN ('収益', '費用')"));
    db.post(book, "2024-02-01", std::nullopt,
            {{"debit", 101, 40}, {"debit", 525, 60}, {"credit", 401, 100}});
    EXPECT_EQ(describe(statements::income_statement(sums("2024-01-01", "2024-12-31"))),
              (QStringList{"その他の収益 .", "  売上 100", "その他の収益合計 100", "その他の費用 .",
                           "  地代家賃 60", "その他の費用合計 60", "収益合計 100", "費用合計 60",
                           "当期純利益 40"}));
}

// An unbalanced entry, a freely typed category and a line of another type: the trial balance's
// totals differ in red, the balance sheet shows the difference and lists the odd account.
TEST_F(StatementsTest, WhatDoesNotBalanceIsShownNotLost) {
    // その他 is not one of the categories the statements have a section for, so this account has no
    // place in either sheet's sections.
    add_account(990, "仮勘定", "その他", "");
    db.post(book, "2024-01-05", "片側だけ", {{"debit", 101, 1000}});
    db.post(book, "2024-01-06", "分類外", {{"debit", 101, 50}, {"credit", 990, 50}});
    // The memo line of 777 is neither a debit nor a credit and must not reach any figure. The
    // other two lines of the entry still count.
    db.post(book, "2024-01-07", "メモ行",
            {{"memo", 101, 777}, {"debit", 525, 8}, {"credit", 101, 8}});
    const auto s = sums("2024-01-01", "2024-12-31");
    // Debits are 1,050 + 8 = 1,058. The credit of 50 to 仮勘定 is not in any section, so the credit
    // total is only 8, and the unequal totals turn the row red.
    EXPECT_EQ(
        describe(statements::trial_balance_sheet(s)),
        (QStringList{"資産 . . . .", "  現金 0 1,050 8 1,042", "小計 0 1,050 8 1,042",
                     "費用 . . . .", "  地代家賃 0 8 0 8", "小計 0 8 0 8", "合計 . 1,058 8 . !"}));
    // Assets of 1,042 against -8 leave 1,050: the 1,000 posted on one side only and the 50 on the
    // account of unknown category. The label carries the amount as well as the cell, so it appears
    // twice in the text.
    EXPECT_EQ(describe(statements::balance_sheet(s)),
              (QStringList{"資産の部 .", "  流動資産 .", "    現金 1,042", "  流動資産合計 1,042",
                           "資産合計 1,042", "負債の部 .", "負債合計 0", "純資産の部 .",
                           "  繰越利益 0", "  当期純損失 8", "純資産合計 -8", "負債・純資産合計 -8",
                           "貸借差額: 1,050 1,050 !", "上記に含まれない科目（カテゴリ不明） .",
                           "  仮勘定（その他） 50"}));
}

// Sums past 64 bits come out exactly, and netting them back into range is exact too.
TEST_F(StatementsTest, FiguresBeyondSixtyFourBitsAreExact) {
    // Two debits of MAX bring the cash column to 2^64 - 2, and the credit of MAX brings the
    // balance back to MAX. Wrapping at 64 bits at any point would give different digits.
    db.post(book, "2024-01-01", std::nullopt, {{"debit", 101, MAX}, {"credit", 301, MAX}});
    db.post(book, "2024-01-02", std::nullopt, {{"debit", 101, MAX}, {"credit", 301, MAX}});
    db.post(book, "2024-01-03", std::nullopt, {{"debit", 201, MAX}, {"credit", 101, MAX}});
    const auto table = statements::trial_balance_sheet(sums("2024-01-01", "2024-12-31"));
    EXPECT_EQ(describe(table).mid(0, 2),
              (QStringList{"資産 . . . .",
                           "  現金 0 18,446,744,073,709,551,614 9,223,372,036,854,775,807 "
                           "9,223,372,036,854,775,807"}));
    // Three times MAX on each side. The totals are equal, so the row has no red mark.
    EXPECT_EQ(describe(table).back(),
              "合計 . 27,670,116,110,564,327,421 27,670,116,110,564,327,421 .");
}

// Three fiscal years from April: a profit of 300, a loss of 260, then a sale of 70. 収益 and 費用
// carry only their fiscal year's lines before the period; what the years before earned is 繰越利益.
class FiscalYearsTest : public StatementsTest {
  protected:
    // The profit of the first year is 500 - 200 = 300, and the second year gives 800 + 40 - 100 -
    // 1,000 = -260. Cash stands at 1,300 when the second year begins.
    void SetUp() override {
        db.post(book, "2022-05-01", "元入れ", {{"debit", 101, 1000}, {"credit", 301, 1000}});
        db.post(book, "2022-06-01", "売上", {{"debit", 101, 500}, {"credit", 401, 500}});
        db.post(book, "2022-07-01", "仕入", {{"debit", 501, 200}, {"credit", 101, 200}});
        db.post(book, "2023-04-01", "売上", {{"debit", 101, 800}, {"credit", 401, 800}});
        db.post(book, "2023-09-30", "家賃", {{"debit", 525, 100}, {"credit", 101, 100}});
        db.post(book, "2023-10-01", "売上", {{"debit", 101, 40}, {"credit", 401, 40}});
        db.post(book, "2024-02-10", "仕入", {{"debit", 501, 1000}, {"credit", 101, 1000}});
        db.post(book, "2024-04-15", "売上", {{"debit", 101, 70}, {"credit", 401, 70}});
    }
};

TEST_F(FiscalYearsTest, APeriodThatBeginsItsYearCarriesNoIncomeAndAYearsLoss) {
    // The period starts on the first day of a year that begins in April, so 収益 and 費用 open at zero
    // and the 300 earned earlier moves to 繰越利益.
    const auto s = sums("2023-04-01", "2024-03-31", WithBefore::yes, 4);
    // Cash goes from 1,300 to 1,300 + 840 - 1,100 = 1,040. The opening columns balance only
    // because 繰越利益 stands in for the closed year: 1,000 + 300 = 1,300.
    EXPECT_EQ(
        describe(statements::trial_balance_sheet(s)),
        (QStringList{"資産 . . . .", "  現金 1,300 840 1,100 1,040", "小計 1,300 840 1,100 1,040",
                     "純資産 . . . .", "  資本金 1,000 0 0 1,000", "  繰越利益 300 0 0 300",
                     "小計 1,300 0 0 1,300", "収益 . . . .", "  売上 0 0 840 840",
                     "小計 0 0 840 840", "費用 . . . .", "  仕入 0 1,000 0 1,000",
                     "  地代家賃 0 100 0 100", "小計 0 1,100 0 1,100", "合計 . 1,940 1,940 ."}));
    const auto previous = sums("2022-04-01", "2023-03-31", WithBefore::yes, 4);
    // The first seven rows, assets and liabilities, are skipped. The label follows the current
    // year, so the profit of 300 the year before appears under "loss" as -300, and the change is
    // 260 - (-300) = 560.
    EXPECT_EQ(describe(statements::balance_sheet(s, &previous)).mid(7),
              (QStringList{"純資産の部 . . .", "  株主資本 . . .", "    資本金 1,000 1,000 0",
                           "  株主資本合計 1,000 1,000 0", "  繰越利益 300 0 300",
                           "  当期純損失 260 -300 560", "純資産合計 1,040 1,300 -260",
                           "負債・純資産合計 1,040 1,300 -260"}));
}

TEST_F(FiscalYearsTest, APeriodFromTheMiddleOfAYearCarriesThatYearsIncomeSoFar) {
    // The period starts six months into one fiscal year and ends in the next. The opening figures
    // hold the first year's 800 of sales and 100 of rent, while the income statement at the end
    // sees only the period's 110 - 1,000 = -890.
    const auto s = sums("2023-10-01", "2024-06-30", WithBefore::yes, 4);
    // 売上 opens at 800 and gains 40 + 70 to reach 910; costs reach 100 + 1,000 = 1,100. The
    // difference, 190, is the loss in the balance sheet below, and 1,000 + 300 - 190 matches the
    // cash of 1,110.
    EXPECT_EQ(
        describe(statements::trial_balance_sheet(s)),
        (QStringList{"資産 . . . .", "  現金 2,000 110 1,000 1,110", "小計 2,000 110 1,000 1,110",
                     "純資産 . . . .", "  資本金 1,000 0 0 1,000", "  繰越利益 300 0 0 300",
                     "小計 1,300 0 0 1,300", "収益 . . . .", "  売上 800 0 110 910",
                     "小計 800 0 110 910", "費用 . . . .", "  仕入 0 1,000 0 1,000",
                     "  地代家賃 100 0 0 100", "小計 100 1,000 0 1,100", "合計 . 1,110 1,110 ."}));
    // 当期純利益 runs from the year's first day (2023-04-01) to the period's end.
    EXPECT_EQ(describe(statements::balance_sheet(s)).mid(5),
              (QStringList{"負債の部 .", "負債合計 0", "純資産の部 .", "  株主資本 .",
                           "    資本金 1,000", "  株主資本合計 1,000", "  繰越利益 300",
                           "  当期純損失 190", "純資産合計 1,110", "負債・純資産合計 1,110"}));
    // The income statement stays over the period itself.
    EXPECT_EQ(describe(statements::income_statement(s)).back(), "当期純損失 890");
}

TEST_F(FiscalYearsTest, NoEarlierProfitLeavesNoCarriedRow) {
    const auto s = sums("2022-04-01", "2023-03-31", WithBefore::yes, 4);
    const QStringList rows = describe(statements::trial_balance_sheet(s));
    // The trial balance drops the row when nothing is carried, but the balance sheet checked next
    // keeps it with 0.
    EXPECT_FALSE(rows.join('|').contains("繰越利益")) << rows.join('|').toStdString();
    // Eleven rows come first: seven for assets and liabilities, the net assets heading and three
    // for the capital group.
    EXPECT_EQ(describe(statements::balance_sheet(s)).mid(11, 2),
              (QStringList{"  繰越利益 0", "  当期純利益 300"}));
}

TEST(StatementMoney, ExactTextOfAnySum) {
    using statements::Money;
    // Each case holds a value, its text with separators and a short reason that is shown if the
    // case fails. Money::of takes a high and a low part worth high * 2^32 + low, so a negative
    // high part is still increased by its low part: -2^40 * 2^32 + 5 is -2^72 + 5. The least
    // 64-bit value is included because its magnitude does not fit the signed type, and
    // 1,000,000,000 because its inner zeros must all be printed.
    struct Case {
        Money value;
        const char* grouped;
        const char* why;
    } cases[] = {
        {Money(0), "0", "zero"},
        {Money(-1), "-1", "minus one"},
        {Money(999), "999", "no separator below a thousand"},
        {Money(-1000), "-1,000", "separator and sign"},
        {Money(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808",
         "the least 64-bit value"},
        {Money(MAX) + Money(MAX) + Money(2), "18,446,744,073,709,551,616", "2^64"},
        {-(Money(MAX) + Money(MAX) + Money(2)), "-18,446,744,073,709,551,616", "-2^64"},
        {Money::of({MAX >> 32, MAX & 0xFFFFFFFF}), "9,223,372,036,854,775,807", "split parts"},
        {Money::of({-(std::int64_t{1} << 40), 5}), "-4,722,366,482,869,645,213,691",
         "a negative high part, -2^72 + 5"},
        {Money(1000000000), "1,000,000,000", "a limb boundary"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.value.grouped(), QString::fromUtf8(c.grouped));
        // The plain text must have the same sign and digits without separators, so it is derived
        // from the same expected string.
        EXPECT_EQ(c.value.plain(), QString::fromUtf8(c.grouped).remove(QLatin1Char(',')));
    }
}

}  // namespace
