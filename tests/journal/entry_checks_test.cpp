/*
 * Checks what the entry editor says about amounts as they are typed and what it accepts when an
 * entry is to be saved. balance_status() is lenient: it adds up both sides, counts unreadable text
 * as 0 and reports a difference of any size. check_header() and check_lines() are strict: they
 * stop at the first fault and give back the message to show. When the lines pass, check_lines()
 * yields resolved account IDs, whole amounts and the total. The tests are tables of cases, and the
 * account lookup is a small map in place of a database.
 */
#include "journal/balance_status.h"
#include "journal/entry_draft.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

#include <map>

using bookkeeping::error;
using journal::DraftLine;
using journal::EntryDraft;

namespace {

// The difference is debit minus credit. A positive one has a blank where the minus sign would
// stand, so 600 and -600 line up. Sums are exact beyond 64 bits: twice 9,223,372,036,854,775,807
// is shown as 18,446,744,073,709,551,614 and does not wrap round. Nothing typed counts as balanced
// at 0.
TEST(BalanceStatus, FollowsTheTypedAmounts) {
    using enum journal::Balance;
    struct Case {
        QStringList debit;
        QStringList credit;
        QString text;
        journal::Balance balance;
        const char* why;
    };
    const Case cases[] = {
        {{""}, {""}, "貸借一致: 0", balanced, "a new entry"},
        {{"1000"}, {"1000"}, "貸借一致: 1,000", balanced, "balanced"},
        {{"1000"}, {"400"}, "貸借不一致 - 差額:  600", unbalanced, "debit larger: two blanks"},
        {{"400"}, {"1000"}, "貸借不一致 - 差額: -600", unbalanced, "credit larger: one blank"},
        {{"abc", "500"}, {"500"}, "貸借一致: 500", balanced, "letters count as 0"},
        {{"１２００"}, {" 1_200 "}, "貸借一致: 1,200", balanced, "full-width digits, blanks"},
        {{"-5"}, {""}, "貸借不一致 - 差額: -5", unbalanced, "negative counts as it is"},
        {{"9223372036854775807", "9223372036854775807"},
         {""},
         "貸借不一致 - 差額:  18,446,744,073,709,551,614",
         unbalanced,
         "totals wider than 64 bits"},
        {{"99999999999999999999"},
         {""},
         "貸借不一致 - 差額:  99,999,999,999,999,999,999",
         unbalanced,
         "too large to store, still counted"},
        {{"99999999999999999999", "1"},
         {"１_00000000000000000000"},
         "貸借一致: 100,000,000,000,000,000,000",
         balanced,
         "too large on both sides, balanced"},
        {{"-99999999999999999999"},
         {"9223372036854775807"},
         "貸借不一致 - 差額: -109,223,372,036,854,775,806",
         unbalanced,
         "too small to store, below the 64-bit range"},
        {{"99999999999999999999"},
         {"99999999999999999998"},
         "貸借不一致 - 差額:  1",
         unbalanced,
         "a difference of 1 between two large amounts"},
        {{}, {}, "貸借一致: 0", balanced, "no lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(journal::balance_status(c.debit, c.credit),
                  (journal::BalanceStatus{c.text, c.balance}));
    }
}

// Supplies a valid date and description, so that a case has to spell out just its two sides.
EntryDraft draft(std::vector<DraftLine> debit, std::vector<DraftLine> credit) {
    return {QStringLiteral("2024-04-01"), QStringLiteral("売上計上"), std::move(debit),
            std::move(credit)};
}

TEST(EntryChecks, HeaderNeedsDateDescriptionAndBothSides) {
    // The same line serves both sides, which keeps the sides present and equal: the one thing left
    // out is what a case is about.
    const DraftLine line{"101", "1000"};
    struct Case {
        EntryDraft draft;
        QString text;
        const char* why;
    };
    const Case cases[] = {
        {{"", "x", {line}, {line}}, "日付と摘要は必須です。", "no date"},
        {{"2024-04-01", "", {line}, {line}}, "日付と摘要は必須です。", "no description"},
        {{"2024-04-01", "x", {}, {line}},
         "借方と貸方にそれぞれ少なくとも1つの明細を入力してください。",
         "no debit line"},
        {{"2024-04-01", "x", {line}, {}},
         "借方と貸方にそれぞれ少なくとも1つの明細を入力してください。",
         "no credit line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto status = journal::check_header(c.draft);
        ASSERT_FALSE(status.ok());
        // Title and text are compared together, since the user sees both.
        EXPECT_EQ(status.failure(), error("入力エラー", c.text));
    }
    EXPECT_TRUE(journal::check_header({"2024-04-01", " ", {line}, {line}}).ok())
        << "a description of blanks is not empty";
}

TEST(EntryChecks, LinesAreCheckedInOrderAndTheFirstFaultIsNamed) {
    std::vector<std::int64_t> looked_up;
    // Notes the codes asked for, in order, and answers from the two accounts below. An empty
    // result means that the book has no such account.
    const journal::AccountLookup lookup = [&](std::int64_t code) -> std::optional<AccountId> {
        looked_up.push_back(code);
        static const std::map<std::int64_t, AccountId> accounts{{101, AccountId{1}},
                                                                {401, AccountId{7}}};
        const auto found = accounts.find(code);
        if (found == accounts.end()) return std::nullopt;
        return found->second;
    };
    const DraftLine ok{"101 - 現金", "1000"};
    const DraftLine ok_credit{"401 - 売上", "1000"};
    struct Case {
        std::vector<DraftLine> debit;
        std::vector<DraftLine> credit;
        QString title;
        QString text;
        const char* why;
    };
    // The order of the checks shows in the messages. A line is tested for empty fields, then for a
    // readable amount, its sign and its range. The debit side comes before the credit side, so a
    // bad debit amount is reported even when the credit line is blank. The two totals are compared
    // last: 1,000 against 400 is reported because both lines are sound in themselves. A total that
    // outgrows 64 bits is blamed on the line that tipped it over, here the 1 added to
    // 9,223,372,036,854,775,807.
    const Case cases[] = {
        {{ok, {"", "5"}},
         {ok_credit},
         "入力エラー",
         "借方の2行目：勘定科目と金額をすべて入力してください。",
         "empty account"},
        {{{"101", ""}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：勘定科目と金額をすべて入力してください。",
         "empty amount"},
        {{{"101", "abc"}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：金額は半角数字で入力してください。",
         "letters"},
        {{{"101", "12.5"}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：金額は半角数字で入力してください。",
         "fraction"},
        {{{"101", "0"}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：金額は正の半角数字で入力してください。",
         "zero"},
        {{{"101", "-5"}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：金額は正の半角数字で入力してください。",
         "negative"},
        {{{"101", "-99999999999999999999"}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：金額は正の半角数字で入力してください。",
         "negative beyond 64 bits"},
        {{{"101", "99999999999999999999"}},
         {ok_credit},
         "入力エラー",
         "借方の1行目：金額が扱える範囲を超えています。",
         "beyond 64 bits"},
        {{{"999 - 不明", "5"}},
         {ok_credit},
         "エラー",
         "借方の1行目：勘定科目の取得に失敗しました。",
         "unknown code"},
        {{{"現金", "5"}},
         {ok_credit},
         "エラー",
         "借方の1行目：勘定科目の取得に失敗しました。",
         "a name without its code"},
        {{ok},
         {ok_credit, {"401", "x"}},
         "入力エラー",
         "貸方の2行目：金額は半角数字で入力してください。",
         "credit side named"},
        {{{"101", "x"}},
         {{"", ""}},
         "入力エラー",
         "借方の1行目：金額は半角数字で入力してください。",
         "debit lines before credit lines"},
        {{ok},
         {{"401", "400"}},
         "入力エラー",
         "借方合計 (1,000) と貸方合計 (400) が一致しません。",
         "unbalanced"},
        {{{"101", "9223372036854775807"}, {"101", "1"}},
         {ok_credit},
         "入力エラー",
         "借方の2行目：借方合計が扱える範囲を超えています。",
         "side total beyond 64 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto checked = journal::check_lines(draft(c.debit, c.credit), lookup);
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(checked.failure(), error(c.title, c.text));
    }

    looked_up.clear();
    // The two sides would balance at 2,000 if １，０００ were read as 1000, so the comma is what makes
    // this draft fail.
    const auto checked = journal::check_lines(
        draft({{"１０１", "１，０００"}, {" 101 ", "１０００"}}, {{"401 - 名前違い", "2000"}}),
        lookup);
    ASSERT_FALSE(checked.ok()) << "a comma is no digit separator";
    // Cleared because the refused draft may have asked for accounts too, and the order is compared
    // for the next call alone.
    looked_up.clear();
    // Full-width digits, surrounding blanks and an underscore between digits are accepted. The
    // code in front of the dash decides the account; the wrong name after 401 is ignored.
    const auto good = journal::check_lines(
        draft({{"１０１", "１０００"}, {" 101 ", "1_000"}}, {{"401 - 名前違い", "2000"}}), lookup);
    ASSERT_TRUE(good.ok());
    // Account 101 is asked for twice, once for each line, and the credit side follows the debit
    // side.
    EXPECT_EQ(looked_up, (std::vector<std::int64_t>{101, 101, 401}));
    // Two lines on the same account stay two lines and are not merged.
    EXPECT_EQ(good->debit_lines,
              (std::vector<journal::CheckedLine>{{AccountId{1}, 1000}, {AccountId{1}, 1000}}));
    EXPECT_EQ(good->credit_lines, (std::vector<journal::CheckedLine>{{AccountId{7}, 2000}}));
    // The total is that of one side, 1000 + 1000, not of both together.
    EXPECT_EQ(good->total, 2000);
}

}  // namespace
