/*
 * Follows a statement from records to a plan of proposed entries, and from there into the book.
 * plan_statement reads the rows and proposes a counter account for each from rules and past
 * entries; the plan can then be changed by hand, entries() turns its checked rows into balanced
 * entries or refuses, and write_entries stores them. Planning leaves the book unchanged, and only
 * write_entries adds imported entries. The tests share a fixture that holds a database, a book and
 * the bank account the statement belongs to.
 */
#include "importing/import_preparation.h"
#include "importing/import_write.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using importing::CsvRecord;
using importing::ImportPlan;
using importing::ImportRule;
using importing::RowState;
using importing::StatementLayout;
using testing_support::BookTest;

// A bank statement: header, then 日付, 摘要, 入金, 出金.
std::vector<CsvRecord> statement(const std::vector<QStringList>& rows) {
    std::vector<CsvRecord> records{{1, {"日付", "摘要", "入金", "出金"}}};
    for (const QStringList& r : rows)
        records.push_back({static_cast<int>(records.size()) + 1, r});
    return records;
}

// Every test plans against account 102, so a row's money goes into or out of that account and the
// counter account takes the other side.
class StatementImport : public BookTest {
  protected:
    // Set after the BookTest base is constructed, so it relies on db and book being ready by then.
    AccountId bank = db.account_id(book, 102);

    ImportPlan plan(const std::vector<CsvRecord>& records,
                    const std::vector<ImportRule>& rules = {}) {
        // The default layout skips the header and takes the columns in the order statement()
        // writes them.
        auto made =
            importing::plan_statement(db.path(), book, records, StatementLayout{}, bank, rules);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure the test goes on with an empty plan, so check the row
        // count before indexing where that matters.
        EXPECT_TRUE(made.ok()) << made.failure().text.toStdString();
        return made.ok() ? std::move(*made) : ImportPlan{};
    }
    std::int64_t entries() const {
        // Counts the entries of the whole database, not of one book.
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries"));
    }
};

// A rule comes before history, and a row that neither can answer stays without a counter account,
// which is an error until someone picks one.
TEST_F(StatementImport, ProposesByRuleFirstThenByTheNewestMatchingEntryElseNothing) {
    // Older and newer entries with the same description once folded; the newer one wins.
    db.post(book, "2023-01-10", QStringLiteral("ﾃﾞﾝﾜﾘｮｳ"),
            {{"debit", 521, 100}, {"credit", 102, 100}});
    // The half-width and full-width spellings fold to the same text, so both entries match the
    // first row; 525 from March beats 521 from January.
    db.post(book, "2023-03-10", QStringLiteral("デンワリョウ"),
            {{"debit", 525, 100}, {"credit", 102, 100}});
    // The same description without the statement's account proposes nothing.
    db.post(book, "2023-04-10", QStringLiteral("現金売上"),
            {{"debit", 101, 5}, {"credit", 401, 5}});
    // One rule is written in half-width, two of them match 東京ガス, and the last names account 999,
    // which this book does not have.
    const std::vector<ImportRule> rules{
        {QStringLiteral("ｶﾞｽ"), QStringLiteral("521 - 消耗品費")},
        {QStringLiteral("東京ガス"), QStringLiteral("501")},
        {QStringLiteral("デンワ"), QStringLiteral("999 - 無い科目")}};
    // The first row hits the デンワ rule, but 999 is not in the book, so history answers. The second
    // contains both ガス and 東京ガス. The third matches a past entry by description, but that entry has
    // no line on account 102. The fourth is full-width against a half-width rule.
    const ImportPlan p = plan(statement({{"2024/1/5", "ﾃﾞﾝﾜﾘｮｳ", "", "3,300"},
                                         {"2024/1/6", "東京ガス 1月分", "", "4,000"},
                                         {"2024/1/7", "現金売上", "500", ""},
                                         {"2024/1/8", "ガス代", "", "10"}}),
                              rules);
    ASSERT_EQ(p.rows().size(), 4u);
    EXPECT_EQ(p.rows()[0].counter_text, QStringLiteral("525 - 地代家賃"))
        << "a rule naming no account of the book yields to history";
    // The rule holds the bare code 501; the plan shows it completed with the account's name.
    EXPECT_EQ(p.rows()[1].counter_text, QStringLiteral("501 - 仕入"))
        << "the longest rule text wins";
    EXPECT_EQ(p.rows()[2].counter_text, QString());
    EXPECT_EQ(p.state_text(2), QStringLiteral("エラー: 4行目：相手勘定を選んでください。"));
    EXPECT_EQ(p.rows()[3].counter_text, QStringLiteral("521 - 消耗品費")) << "rule folded";
}

// Rows are compared with the book and not with each other, so two equal rent rows in one file are
// both written the first time.
TEST_F(StatementImport, WritesTwoLineEntriesAndTheSameFileTwiceAddsNothing) {
    const auto records = statement({{"2024/1/5", "振込 ヤマダ", "10,000", ""},
                                    {"2024/1/6", "家賃", "", "80,000"},
                                    {"2024/1/6", "家賃", "", "80,000"}});
    ImportPlan first = plan(records, {{QStringLiteral("ヤマダ"), QStringLiteral("111")},
                                      {QStringLiteral("家賃"), QStringLiteral("525")}});
    // Must be checked before use: entries() gives a failure instead of a list when a checked row
    // has an error.
    const auto to_write = first.entries();
    ASSERT_TRUE(to_write.ok()) << to_write.failure().text.toStdString();
    const auto written = importing::write_entries(db.path(), book, *to_write);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->written, 3);
    // Three entries of two lines each make six. One row puts 10000 on 102 as debit and on 111 as
    // credit; the two rent rows each put 80000 on 525 as debit and on 102 as credit.
    EXPECT_EQ(db.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM journal_details d JOIN accounts a ON a.id = d.account_id "
                  "WHERE (a.code = 102 AND d.type = 'debit' AND d.amount = 10000) "
                  "OR (a.code = 111 AND d.type = 'credit' AND d.amount = 10000) "
                  "OR (a.code = 525 AND d.type = 'debit' AND d.amount = 80000) "
                  "OR (a.code = 102 AND d.type = 'credit' AND d.amount = 80000)")),
              6);

    // Planned afresh, because a plan is compared with the book as it stood when the plan was made.
    // The two rent rows find two booked entries, so both count as duplicates.
    const ImportPlan again = plan(records);
    for (std::size_t i = 0; i < again.rows().size(); ++i) {
        EXPECT_EQ(again.state(i), RowState::duplicate);
        EXPECT_EQ(again.state_text(i), QStringLiteral("重複の可能性"));
        // A duplicate starts unchecked; this is what keeps a second import from adding it.
        EXPECT_FALSE(again.rows()[i].checked);
    }
    const auto nothing = again.entries();
    // With no row checked the result is a failure with a message, not an empty list.
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.failure().text, QStringLiteral("取り込む行がありません。"));
    EXPECT_EQ(entries(), 3);
}

// A booked line is used up by the first row that matches it, so a real second withdrawal of the
// same amount on the same day is still imported.
TEST_F(StatementImport, EachBookedLineMarksOneLikeRowOnly) {
    db.post(book, "2024-01-06", QStringLiteral("ATM"),
            {{"debit", 101, 10000}, {"credit", 102, 10000}});
    // Same date and amount but money in: the other side of the account is no duplicate.
    const ImportPlan p = plan(statement({{"2024/1/6", "ATM", "", "10,000"},
                                         {"2024/1/6", "ATM", "", "10,000"},
                                         {"2024/1/6", "入金", "10,000", ""}}));
    EXPECT_EQ(p.state(0), RowState::duplicate);
    EXPECT_EQ(p.state(1), RowState::import);
    // The booked entry has 101 on the side opposite the bank, so history proposes 101 for the
    // second row although it is no duplicate.
    EXPECT_EQ(p.rows()[1].counter_text, QStringLiteral("101 - 現金"));
    // Nothing proposes a counter account for this row, so the test only asks that it is not taken
    // for a duplicate.
    EXPECT_NE(p.state(2), RowState::duplicate);
}

// One bad checked row blocks the whole import. Each error has to be mended, or its row unchecked,
// before entries() gives a list.
TEST_F(StatementImport, AFileWithErrorsImportsNothingUntilUncheckedOrMended) {
    // The first row is good through its rule, the second has a date that does not exist, and the
    // third has no counter account: two errors.
    ImportPlan p = plan(statement({{"2024/1/5", "振込", "1,000", ""},
                                   {"2024/2/30", "x", "1", ""},
                                   {"2024/1/7", "手数料", "", "110"}}),
                        {{QStringLiteral("振込"), QStringLiteral("401")}});
    const auto refused = p.entries();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().title, QStringLiteral("入力エラー"));
    EXPECT_EQ(refused.failure().text, QStringLiteral("エラーの行が2行あるため、取り込めません。\n"
                                                     "3行目：日付を読めません（2024/2/30）。\n\n"
                                                     "直すか、チェックを外してください。"));
    // Unchecking is enough for the bad date: its error stays in the file but no longer blocks.
    p.set_checked(1, false);
    p.set_counter(2, QStringLiteral("999"));
    EXPECT_EQ(p.state_text(2),
              QStringLiteral("エラー: 4行目：相手勘定「999」はこの帳簿にありません。"));
    // 102 is the statement's own account, and an entry with it on both sides would move nothing.
    p.set_counter(2, QStringLiteral("102"));
    EXPECT_EQ(p.state_text(2),
              QStringLiteral("エラー: 4行目：相手勘定が口座の勘定科目と同じです。"));
    p.set_counter(2, QStringLiteral("521"));
    EXPECT_EQ(p.rows()[2].counter_text, QStringLiteral("521 - 消耗品費"));
    const auto mended = p.entries();
    ASSERT_TRUE(mended.ok()) << mended.failure().text.toStdString();
    // The unchecked row is left out, so the entry at index 1 comes from the row at index 2.
    ASSERT_EQ(mended->size(), 2u);
    // Each line holds account, debit or not, and amount. Money out debits the counter account 521
    // and credits the bank, both with 110.
    EXPECT_EQ((*mended)[1].lines, (std::vector<importing::ImportLine>{
                                      {db.account_id(book, 521), true, 110}, {bank, false, 110}}));
    EXPECT_EQ(entries(), 0) << "planning writes nothing";
}

// A rule added later fills the matching rows at once but must not overwrite an account someone has
// chosen.
TEST_F(StatementImport, ARuleAppliesToEveryRowNotChosenByHand) {
    ImportPlan p = plan(statement({{"2024/1/5", "ｺﾝﾋﾞﾆ A", "", "100"},
                                   {"2024/1/6", "コンビニ B", "", "200"},
                                   {"2024/1/7", "コンビニ C", "", "300"}}));
    // Has to come before apply_rule, so that the row already counts as chosen by hand when the
    // rule arrives.
    p.set_counter(2, QStringLiteral("101"));
    const auto changed =
        p.apply_rule({QStringLiteral("コンビニ"), QStringLiteral("521 - 消耗品費")});
    // The result lists the indexes of the rows that changed. Row 2 matches the rule text too, but
    // is missing because of its hand choice.
    EXPECT_EQ(changed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(p.rows()[0].counter_text, QStringLiteral("521 - 消耗品費"));
    EXPECT_EQ(p.rows()[2].counter_text, QStringLiteral("101 - 現金"));
}

// Writing is all or nothing: after a stop or a refusal the database must equal the snapshot taken
// before.
TEST_F(StatementImport, AStoppedOrRefusedWriteLeavesTheBookAsItWas) {
    const ImportPlan p = plan(statement({{"2024/1/5", "a", "1", ""}, {"2024/1/6", "b", "2", ""}}),
                              {{QStringLiteral("a"), QStringLiteral("401")},
                               {QStringLiteral("b"), QStringLiteral("401")}});
    const auto to_write = p.entries();
    ASSERT_TRUE(to_write.ok());
    const QString before = db.snapshot();
    // The callback returns true to go on. It does so while done is 0 and asks for a stop as soon
    // as an entry is reported done, so there is work to take back.
    const auto stopped = importing::write_entries(
        db.path(), book, *to_write, [](std::int64_t done, std::int64_t) { return done == 0; });
    ASSERT_TRUE(stopped.ok());
    // Zero written and stopped: entries handled before the stop are not counted, because they are
    // not kept.
    EXPECT_EQ(*stopped, (importing::ImportOutcome{0, true}));
    EXPECT_EQ(db.snapshot(), before);

    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    // Taken after create_book, which itself changes the database and would otherwise spoil the
    // comparison.
    const QString with_other = db.snapshot();
    // The entries carry account ids of the first book, so they cannot be written into another one.
    const auto refused = importing::write_entries(db.path(), other, *to_write);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().title, QStringLiteral("エラー"));
    EXPECT_EQ(db.snapshot(), with_other);
}

TEST_F(StatementImport, AHeaderOnlyFileHasNoRowsToImport) {
    // Calls plan_statement directly, as the helper plan() treats a failure as a test error.
    const auto made =
        importing::plan_statement(db.path(), book, statement({}), StatementLayout{}, bank, {});
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.failure().text, QStringLiteral("取り込むデータの行がありません。"));
}

}  // namespace

namespace {

// The callback receives an interim plan built from the file and the rules alone. Duplicates need
// the book, so those rows stay pending until the returned plan.
TEST_F(StatementImport, RowsAreToldAsReadBeforeTheBookIsReadForThem) {
    db.post(book, "2024-01-06", QStringLiteral("ATM"),
            {{"debit", 101, 10000}, {"credit", 102, 10000}});
    const auto records = statement({{"2024/1/6", "ATM", "", "10,000"},
                                    {"2024/2/30", "x", "1", ""},
                                    {"2024/1/7", "家賃", "", "80,000"}});
    std::vector<ImportPlan> told;
    const auto made = importing::plan_statement(db.path(), book, records, StatementLayout{}, bank,
                                                {{QStringLiteral("家賃"), QStringLiteral("525")}},
                                                [&](ImportPlan p) {
                                                    // The interim plan is kept so that it can be looked
                                                    // at after planning ends; returning true lets
                                                    // planning go on.
                                                    told.push_back(std::move(p));
                                                    return true;
                                                });
    ASSERT_TRUE(made.ok());
    // All three rows come in a single call.
    ASSERT_EQ(told.size(), 1u);
    const ImportPlan& rows = told[0];
    EXPECT_FALSE(rows.settled());
    EXPECT_TRUE(rows.every_row());
    EXPECT_EQ(rows.state_text(0), QStringLiteral("確認中")) << "its duplicate is not known yet";
    EXPECT_TRUE(rows.state_text(1).startsWith(QStringLiteral("エラー: 3行目：日付を読めません")))
        << "what the file says is known at once";
    EXPECT_EQ(rows.rows()[2].counter_text, QStringLiteral("525 - 地代家賃")) << "rules at once";
    // Rows 0 and 2 wait for the duplicate check; row 1 is already an error and waits for nothing.
    EXPECT_EQ(rows.counts().pending, 2);
    // An unsettled plan refuses to give entries, since a pending row might still prove to be a
    // duplicate.
    const auto refused = rows.entries();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().text,
              QStringLiteral("行をまだ確かめています。少し待ってください。"));
    EXPECT_TRUE(made->settled());
    EXPECT_EQ(made->state(0), RowState::duplicate);

    // Returning false ends planning with a failure whose text is empty, which lets a caller tell a
    // stop from an error it should show.
    const auto stopped =
        importing::plan_statement(db.path(), book, records, StatementLayout{}, bank, {},
                                  [](const ImportPlan&) { return false; });
    ASSERT_FALSE(stopped.ok());
    EXPECT_TRUE(stopped.failure().text.isEmpty()) << "a stop is no failure to show";
}

// When a plan is made again, for instance with another layout, choices move to rows with the same
// content. A choice whose row has changed or gone is counted as lost and not put on a different
// row.
TEST_F(StatementImport, HandChoicesCarryOntoTheSameRowsOnly) {
    ImportPlan before = plan(statement({{"2024/1/5", "振込", "1,000", ""},
                                        {"2024/1/6", "家賃", "", "80,000"},
                                        {"2024/1/7", "手数料", "", "110"},
                                        {"2024/1/8", "ATM", "", "5,000"}}));
    // Proposals made by the plan are not choices; only set_checked and set_counter create them.
    EXPECT_FALSE(before.has_choices());
    before.set_checked(0, false);
    before.set_counter(1, QStringLiteral("525"));
    before.set_counter(2, QStringLiteral("521"));
    before.set_checked(3, false);
    const std::vector<importing::RowChoice> choices = before.choices();
    // One choice for each row touched, whether by its check or by its counter account.
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[1].counter, QStringLiteral("525 - 地代家賃"));
    EXPECT_EQ(choices[1].checked, std::nullopt) << "the check of that row is the proposal";

    // The same file made again: 手数料 read as 1,100 (another column), ATM gone (a lower last
    // row), 家賃 and 振込 the same.
    ImportPlan after = plan(statement({{"2024/1/5", "振込", "1,000", ""},
                                       {"2024/1/6", "家賃", "", "80,000"},
                                       {"2024/1/7", "手数料", "", "1,100"}}));
    // Two choices carried and two lost: 手数料 now has 1,100 in place of 110, and ATM has no row.
    EXPECT_EQ(after.carry(choices), (ImportPlan::Carried{2, 2}));
    EXPECT_FALSE(after.rows()[0].checked);
    EXPECT_EQ(after.rows()[1].counter_text, QStringLiteral("525 - 地代家賃"));
    EXPECT_TRUE(after.rows()[1].counter_by_hand);
    EXPECT_TRUE(after.rows()[2].counter_text.isEmpty()) << "the changed row starts afresh";
    EXPECT_TRUE(after.rows()[2].checked);
    // The lost choices are dropped, not held for a later plan.
    EXPECT_EQ(after.choices().size(), 2u);

    // A plan of the first rows only keeps the later choices waiting, uncounted, and hands them
    // on.
    const auto records = statement({{"2024/1/5", "振込", "1,000", ""},
                                    {"2024/1/6", "家賃", "", "80,000"},
                                    {"2024/1/7", "手数料", "", "110"},
                                    {"2024/1/8", "ATM", "", "5,000"}});
    StatementLayout first_two;
    // Rows count from 1 with the header included, so a last row of 3 leaves 振込 and 家賃.
    first_two.last_row = 3;
    ImportPlan first = ImportPlan::pending_statement(
        importing::read_statement_rows(records, first_two), {}, bank, {}, false);
    // Same two carried as above but none lost: this plan covers part of the file, so the other two
    // rows may still come.
    EXPECT_EQ(first.carry(choices), (ImportPlan::Carried{2, 0}));
    EXPECT_TRUE(first.has_choices());
    ImportPlan whole = plan(records);
    // first.choices() hands on the two it placed and the two it held, so all four find their rows
    // in the full plan.
    EXPECT_EQ(whole.carry(first.choices()), (ImportPlan::Carried{4, 0}));
    EXPECT_EQ(whole.choices(), choices);
    const auto written = whole.entries();
    ASSERT_TRUE(written.ok()) << written.failure().text.toStdString();
    // 振込 and ATM were unchecked, leaving 家賃 and 手数料; index 1 is therefore 手数料, with its chosen 521
    // on the first line.
    ASSERT_EQ(written->size(), 2u) << "the unchecked rows stay out";
    EXPECT_EQ((*written)[1].lines[0].account, db.account_id(book, 521));
}

}  // namespace
