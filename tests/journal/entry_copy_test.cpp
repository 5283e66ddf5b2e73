/*
 * Checks how a stored entry is turned into a draft for a new one, and how the amount that balances
 * a half-typed entry is found. copy_entry() works on an entry already in memory, sorting its mixed
 * lines into two sides and swapping them for a reversal. load_entry_copy() does the same for an
 * entry read from the database by its ID, which must not be changed by it. balancing_amount()
 * takes just the typed amounts.
 */
#include "journal/entry_copy.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

using journal::CopyKind;
using journal::DraftLine;
using testing_support::BookTest;

namespace {

constexpr auto DEBIT = bookkeeping::LineSide::debit;
constexpr auto CREDIT = bookkeeping::LineSide::credit;

// Flattens the lines to "account|amount" strings, so that a failed comparison prints readable text
// and covers order as well as content.
QStringList lines_of(const std::vector<DraftLine>& lines) {
    QStringList out;
    for (const auto& line : lines)
        out << line.account + QLatin1Char('|') + line.amount;
    return out;
}

// Two debit lines, then a credit line, then another debit line: a side keeps its own order
// whatever the order of the lines between the sides.
const journal::StoredEntry COMPOUND{"2024-03-31",
                                    QStringLiteral("給与支払"),
                                    {{DEBIT, 525, "地代家賃", 80000},
                                     {DEBIT, 521, "消耗品費", 1500},
                                     {CREDIT, 102, "普通預金", 90000},
                                     {DEBIT, 101, "現金", 8500}}};

// The date comes from the caller, not from the stored entry. Reversing exchanges the sides and
// puts 取消: in front of the description. An entry without a description gives an empty text, or the
// prefix alone when reversed.
TEST(EntryCopy, DuplicateKeepsSidesAndReverseSwapsThem) {
    struct Case {
        CopyKind kind;
        std::optional<QString> description;
        QString expected_description;
        QStringList debit;
        QStringList credit;
        const char* why;
    };
    const QStringList debits{"525 - 地代家賃|80000", "521 - 消耗品費|1500", "101 - 現金|8500"};
    const QStringList credits{"102 - 普通預金|90000"};
    const Case cases[] = {
        {CopyKind::duplicate, "給与支払", "給与支払", debits, credits, "duplicate"},
        {CopyKind::reverse, "給与支払", "取消: 給与支払", credits, debits, "reverse"},
        {CopyKind::duplicate, std::nullopt, "", debits, credits, "no description"},
        {CopyKind::reverse, std::nullopt, "取消: ", credits, debits, "no description reversed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A copy for each case, since the description is overwritten and COMPOUND is shared.
        journal::StoredEntry entry = COMPOUND;
        entry.description = c.description;
        const auto draft = journal::copy_entry(entry, c.kind, "2026-12-16");
        EXPECT_EQ(draft.date_text, "2026-12-16");
        EXPECT_EQ(draft.description, c.expected_description);
        EXPECT_EQ(lines_of(draft.debit_lines), c.debit);
        EXPECT_EQ(lines_of(draft.credit_lines), c.credit);
    }
}

TEST(EntryCopy, TheDifferenceKeyBalancesTheEntry) {
    struct Case {
        QStringList other_side;
        QStringList same_side_others;
        std::optional<QString> expected;
        const char* why;
    };
    // The result is the other side's total less the other lines on this side: 1000 + 500 - 300 =
    // 1200. It is offered only when positive. In the case with letters, 2,000 with full-width
    // commas counts as 0, so 1000 - 1000 leaves nothing to offer; had it been read, the answer
    // would be 2000.
    const Case cases[] = {
        {{"1000"}, {}, "1000", "a single line on each side"},
        {{"1000", "500"}, {"300"}, "1200", "other side's total less this side's other lines"},
        {{"1000"}, {"1000"}, std::nullopt, "no difference"},
        {{"1000"}, {"1500"}, std::nullopt, "a negative difference"},
        {{""}, {}, std::nullopt, "nothing typed"},
        {{"abc", "２，０００", "１０００"},
         {" 1_000 "},
         std::nullopt,
         "letters and commas count as nothing; full-width digits and blanks as the status line"},
        {{"１２００"}, {"-300"}, "1500", "a negative line counts as it is"},
        {{"9223372036854775807", "9223372036854775807"},
         {"9223372036854775807"},
         "9223372036854775807",
         "totals beyond 64 bits, a difference within"},
        {{"99999999999999999999"}, {}, "99999999999999999999", "exact beyond 64 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(journal::balancing_amount(c.other_side, c.same_side_others), c.expected);
    }
}

using EntryCopyFromDatabase = BookTest;

// The account names in the expected lines are not given to post(): they are looked up with the
// entry. The snapshots taken before and after show that the copy stays a draft until someone saves
// it.
TEST_F(EntryCopyFromDatabase, ReadsTheEntryAndWritesNothing) {
    const EntryId id = db.post(book, "2024-03-31", QStringLiteral("家賃"),
                               {{"debit", 525, 80000}, {"credit", 102, 80000}});
    const QString before = db.snapshot();
    const auto draft = journal::load_entry_copy(db.path(), id, CopyKind::reverse, "2026-12-16");
    ASSERT_TRUE(draft.ok());
    EXPECT_EQ(draft->description, "取消: 家賃");
    EXPECT_EQ(lines_of(draft->debit_lines), QStringList{"102 - 普通預金|80000"});
    EXPECT_EQ(lines_of(draft->credit_lines), QStringList{"525 - 地代家賃|80000"});
    EXPECT_EQ(db.snapshot(), before);

    // An ID that is not in the book must give a failure with a message, not an empty draft that
    // could be mistaken for a copy.
    const auto missing =
        journal::load_entry_copy(db.path(), EntryId{999}, CopyKind::duplicate, "2026-12-16");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure(),
              bookkeeping::error("エラー", "仕訳データの読み込みに失敗しました。"));
}

}  // namespace
