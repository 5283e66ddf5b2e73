/*
 * Compares the balance column of a bank statement with its amounts: the change between
 * neighbouring balances has to equal the amount that caused it. CSV text goes through read_records
 * and read_statement_rows, which already sets balance_check on the rows it returns, and checks_of
 * folds those verdicts into a short string in file order. Further tests join rows that were read
 * in separate parts and run check_balances over the result, look up the balance column from the
 * header, and turn counted verdicts into the status line. The tests share no state, so their order
 * does not matter.
 */
#include "importing/balance_check.h"

#include "importing/csv_reader.h"

#include <gtest/gtest.h>

namespace {

using importing::BalanceCheck;
using importing::StatementLayout;

// One character per row: '-' nothing compared, '=' agrees, 'x' differs, 'e' in error of its own.
QString checks_of(const std::vector<importing::StatementRow>& rows) {
    QString out;
    for (const auto& row : rows) {
        // balance_check is looked at before error because a row that differs carries its message
        // in error too. Tested the other way round, such a row would come out as 'e' instead of
        // 'x'.
        if (row.balance_check == BalanceCheck::agrees)
            out += u'=';
        else if (row.balance_check == BalanceCheck::differs)
            out += u'x';
        else
            out += row.error.isEmpty() ? u'-' : u'e';
    }
    return out;
}

struct Case {
    const char* csv;  // 日付,摘要,入金,出金,残高 unless the case says otherwise
    int first_row;
    int last_row;
    bool signed_positive_is_in;  // read 入金 as one signed column instead, when the case says
    const char* checks;
    const char* first_error;  // of the first row that differs, "" when none does
    const char* why;
};

constexpr const char* HEADER = "日付,摘要,入金,出金,残高\n";

TEST(BalanceCheck, ComparesEachAmountWithTheBalanceMovedSinceTheRowBefore) {
    // The balances are chosen so that a verdict can be worked out by hand. With a balance left
    // blank, the next known one has to cover both rows: 11000 to 10500 is -500, which equals -300
    // and -200 together. In the case that does not add up, +300 and -200 give +100 against the
    // same -500, and both rows of the span are marked. In the last case the change is about twice
    // the 64-bit maximum, so the message names no figures.
    const Case cases[] = {
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,,300,10700\n2024/1/7,c,50,,10750\n", 2, 0, false,
         "-==", "", "oldest first: the first row has nothing before it"},
        {"2024/1/7,c,50,,10750\n2024/1/6,b,,300,10700\n2024/1/5,a,1000,,11000\n", 2, 0, false,
         "==-", "", "newest first: each row against the one below it"},
        {"2024/1/5,a,,1000,11000\n2024/1/6,b,300,,10700\n2024/1/7,c,,50,10750\n", 2, 0, false,
         "-xx", "残高の変化と金額が合いません（残高の変化 -300、金額 +300）。",
         "in and out the wrong way round: every compared row differs"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,,300,10700\n2024/1/7,c,60,,10750\n", 2, 0, false,
         "-=x", "残高の変化と金額が合いません（残高の変化 +50、金額 +60）。", "one amount off"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,,300,\n2024/1/6,c,,200,10500\n", 2, 0, false,
         "-==", "", "a blank balance: the change covers both rows"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,300,,\n2024/1/6,c,,200,10500\n", 2, 0, false, "-xx",
         "残高の変化と金額が合いません（残高の変化 -500、残高のない行を含む2行の金額の計 +100）。",
         "a blank balance whose span does not add up"},
        {"2024/1/5,a,1000,,11000\n2024/13/6,b,,300,10700\n2024/1/7,c,50,,10750\n", 2, 0, false,
         "-e=", "", "a row in error still gives the balance after it"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,,300,***\n2024/1/7,c,50,,10750\n", 2, 0, false,
         "-==", "", "a balance that does not read counts as blank"},
        {"2024/1/5,a,1000,,11000\n2024/1/5,b,,300,10700\n", 2, 0, false, "-=", "",
         "one day, oldest first"},
        {"2024/1/5,b,,300,10700\n2024/1/5,a,1000,,11000\n", 2, 0, false, "=-", "",
         "one day, newest first: the order that agrees"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,,300,10700\n2024/1/7,c,50,,10750\n", 3, 0, false,
         "-=", "", "a data row left out above: the header is still found"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,,300,10700\n合計,,1000,300,\n", 2, 3, false, "-=", "",
         "the total line left out below"},
        {"2024/1/5,a,1000,,11000\n2024/1/6,b,-300,,10700\n", 2, 0, true, "-=", "",
         "one signed column read the right way"},
        {"2024/1/5,a,1,,9223372036854775807\n2024/1/6,b,,1,-9223372036854775807\n", 2, 0, false,
         "-x", "残高の変化と金額が合いません。", "a change past 64 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto records =
            importing::read_records(QString::fromUtf8(HEADER) + QString::fromUtf8(c.csv), u',');
        // An ASSERT leaves the whole test, so the cases after a failing one do not run. It has to
        // come before *records, which needs a successful read.
        ASSERT_TRUE(records.ok());
        StatementLayout layout;
        layout.first_row = c.first_row;
        layout.last_row = c.last_row;
        if (c.signed_positive_is_in) {
            layout.amount_columns = importing::AmountColumns::signed_amount;
            // Columns count from 0, so 2 is 入金. With positive_is_in, its -300 is money out and
            // matches the change from 11000 to 10700.
            layout.amount_column = 2;
            layout.positive_is_in = true;
        }
        const auto rows = importing::read_statement_rows(*records, layout);
        EXPECT_EQ(checks_of(rows), QString::fromUtf8(c.checks));
        // Stays null when no row differs. QString treats null and empty as equal, so it still
        // matches an expected "".
        QString first_error;
        for (const auto& row : rows) {
            if (row.balance_check == BalanceCheck::differs) {
                first_error = row.error;
                break;
            }
        }
        EXPECT_EQ(first_error, QString::fromUtf8(c.first_error));
    }
}

TEST(BalanceCheck, AStatementReadInPartsIsCheckedAsAWhole) {
    QString csv = QStringLiteral("普通預金\n日付,摘要,入金,出金,残高\n");
    std::int64_t balance = 0;
    for (int day = 1; day <= 28; ++day) {
        // Every third day takes money out, the others bring it in: 10, then 30 after +20, then 27
        // after -3. The same rule fills the 入金 and 出金 fields below, so the amounts and balances
        // agree by construction.
        balance += day % 3 == 0 ? -day : day * 10;
        csv += QStringLiteral("2024/2/%1,r,%2,%3,%4\n")
                   .arg(day)
                   .arg(day % 3 == 0 ? QString() : QString::number(day * 10))
                   .arg(day % 3 == 0 ? QString::number(day) : QString())
                   .arg(balance);
    }
    const auto records = importing::read_records(csv, u',');
    ASSERT_TRUE(records.ok());
    StatementLayout layout;
    layout.first_row = 3;
    const auto whole = importing::read_statement_rows(*records, layout);
    std::vector<importing::StatementRow> parts;
    for (int first = 1; first <= 30; first += 4) {
        for (auto& row : importing::read_statement_part(*records, layout, first, first + 3))
            parts.push_back(std::move(row));
    }
    // The first row of a part has its predecessor in the part before, so the comparison has to run
    // again over the joined rows.
    importing::check_balances(parts);
    EXPECT_EQ(checks_of(parts), checks_of(whole));
    EXPECT_EQ(checks_of(whole), QStringLiteral("-") + QString(27, u'='));
}

TEST(BalanceCheck, TakesTheAccountsBalanceFromTheHeader) {
    struct HeaderCase {
        const char* header;
        int column;
        const char* why;
    };
    const HeaderCase cases[] = {
        {"日付,摘要,入金,出金,残高", 4, "残高"},
        {"日付,摘要,入金,出金,備考,差引残高", 5, "差引残高, wherever it stands"},
        {"日付,摘要,入金,出金", -1, "no balance"},
        {"日付,摘要,入金,出金,ポイント残高", -1, "points are no balance"},
        {"利用日,利用店名,入金,出金,支払残高", -1, "what is left to pay is no balance"},
        {"日付,摘要,入金,残高", -1, "the balance read as the out column"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.why);
        const auto records = importing::read_records(
            QString::fromUtf8(c.header) + QStringLiteral("\n2024/1/5,a,1,,1\n"), u',');
        ASSERT_TRUE(records.ok());
        // A default StatementLayout is passed, and -1 means that no column was accepted. In the
        // last case 残高 stands in column 3, which that layout already reads as money out, so it
        // cannot serve as the balance as well.
        EXPECT_EQ(importing::balance_column(*records, StatementLayout{}), c.column);
    }
}

TEST(BalanceCheck, TheStatusLineSaysWhenEveryRowAgrees) {
    const auto text = [](std::initializer_list<BalanceCheck> checks) {
        importing::BalanceSummary summary;
        for (const BalanceCheck c : checks)
            summary.add(c);
        return importing::balance_summary_text(summary);
    };
    // With nothing compared the line stays empty. A none beside agreeing rows does not spoil the
    // "all agree" text, and in the last case only the two differing rows are counted.
    EXPECT_EQ(text({}), QString());
    EXPECT_EQ(text({BalanceCheck::none, BalanceCheck::none}), QString());
    EXPECT_EQ(text({BalanceCheck::none, BalanceCheck::agrees, BalanceCheck::agrees}),
              QStringLiteral("残高の変化とすべての金額が合っています。"));
    EXPECT_EQ(text({BalanceCheck::none, BalanceCheck::agrees, BalanceCheck::differs,
                    BalanceCheck::differs}),
              QStringLiteral("残高の変化と金額が合わない行が2行あります。"));
}

}  // namespace
