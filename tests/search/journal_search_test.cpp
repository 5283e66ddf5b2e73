/*
 * Tests journal search from typed fields to listed, counted and exported entries. read_conditions
 * turns a SearchInput into checked SearchConditions, plan_search resolves them against a book and
 * picks where to start, and search_page, summarize_matches, matching_entry_ids and
 * export_results_csv run the resulting plan. Small hand-made journals pin down single rules, while
 * a generated journal of 10,000 entries compares the plans with a direct evaluation of the
 * conditions. The text index is one shared instance, so the test that builds it also forgets it at
 * the end.
 */
#include "search/journal_search.h"

#include "bookkeeping/text_fold.h"
#include "journal/journal_csv.h"
#include "search/text_index.h"
#include "storage/database.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

using search::SearchConditions;
using search::SearchInput;
using search::SideFilter;
using testing_support::BookTest;

namespace {

// For inputs that are meant to be valid. A refusal is recorded as a failure without stopping the
// test, and the caller goes on with default conditions, so later mismatches may only be a
// consequence of the first message.
SearchConditions conditions_of(const SearchInput& input) {
    auto read = search::read_conditions(input);
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.failure().text.toStdString());
    return read.ok() ? *read : SearchConditions{};
}

TEST(SearchConditionsCheck, EachBadFieldIsNamed) {
    struct Case {
        SearchInput input;
        const char* message;
    };
    // Builds an input with only the given fields set, so it can stand inside the array initialiser
    // and the error can come from those fields alone.
    const auto with = [](auto set) {
        SearchInput input;
        set(input);
        return input;
    };
    // Commas are accepted only between groups of three digits, so 1,00 and 1,0000 and a leading
    // comma are refused rather than read as 100, 10000 and 100. The twenty-digit amount is a whole
    // number but exceeds the 64-bit maximum of about 9.2 × 10^18, so it gets the range message
    // instead. The two reversed ranges have valid ends and fail only when these are compared.
    const Case cases[] = {
        {with([](SearchInput& i) { i.date_from = "2024-02-30"; }),
         "開始日が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"},
        {with([](SearchInput& i) { i.date_to = "昨日"; }),
         "終了日が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"},
        {with([](SearchInput& i) {
             i.date_from = "2024-05-01";
             i.date_to = "2024-04-30";
         }),
         "開始日が終了日より後になっています。"},
        {with([](SearchInput& i) { i.amount_from = "12.5"; }),
         "金額の下限は整数で入力してください。"},
        {with([](SearchInput& i) { i.amount_to = "1,00"; }),
         "金額の上限は整数で入力してください。"},
        {with([](SearchInput& i) { i.amount_to = "1,0000"; }),
         "金額の上限は整数で入力してください。"},
        {with([](SearchInput& i) { i.amount_to = ",100"; }),
         "金額の上限は整数で入力してください。"},
        {with([](SearchInput& i) { i.amount_to = "¥"; }), "金額の上限は整数で入力してください。"},
        {with([](SearchInput& i) { i.amount_to = "1,000円"; }),
         "金額の上限は整数で入力してください。"},
        {with([](SearchInput& i) { i.amount_from = "99999999999999999999"; }),
         "金額の下限が扱える範囲を超えています。"},
        {with([](SearchInput& i) {
             i.amount_from = "2000";
             i.amount_to = "1999";
         }),
         "金額の下限が上限より大きくなっています。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto read = search::read_conditions(c.input);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.failure(),
                  bookkeeping::warning(QStringLiteral("入力エラー"), QString::fromUtf8(c.message)));
    }
}

TEST(SearchConditionsCheck, BlankFieldsAreNoConditionsAndNumbersFollowTheWholeNumberRule) {
    // The third field holds a full-width space, which counts as blank too. A side chosen without
    // an account is dropped, so the result equals default conditions even though debit was given.
    EXPECT_EQ(conditions_of(SearchInput{" ", "", "　", "", " ", SideFilter::debit, "  "}),
              SearchConditions{});
    SearchInput input;
    input.date_from = " 2024-04-01 ";
    input.date_to = "2024-04-01";
    input.amount_from = "１０００";
    input.amount_to = "1_000";
    // Only the code in front of the separator is used: the name after it doesn't match and is
    // ignored, leaving 101.
    input.account = "101 - 名前は違っても";
    input.side = SideFilter::credit;
    // The blanks are trimmed and the half-width kana folded: the separate voiced mark joins its
    // letter, so three characters become the two of ガス.
    input.text = " ｶﾞｽ ";
    SearchConditions expected;
    expected.date_from = "2024-04-01";
    expected.date_to = "2024-04-01";
    expected.amount_from = 1000;
    expected.amount_to = 1000;
    expected.account_code = 101;
    expected.side = SideFilter::credit;
    expected.folded_text = QStringLiteral("ガス");
    EXPECT_EQ(conditions_of(input), expected);
}

// The plan for the conditions in the book; failing the test when there is none.
search::SearchPlan plan_of(const QString& db_path, BookId book, const SearchConditions& c) {
    // Planning can fail on valid conditions, since the account is looked up in the book only here.
    // On failure the test is marked as failed and an empty plan is returned.
    auto plan = search::plan_search(db_path, book, c);
    EXPECT_TRUE(plan.ok()) << (plan.ok() ? "" : plan.failure().text.toStdString());
    return plan.ok() ? *plan : search::SearchPlan{};
}

class Search : public BookTest {
  protected:
    search::SearchPlan plan(const SearchInput& input) {
        return plan_of(db.path(), book, conditions_of(input));
    }

    // Follows the pages to the end and returns the ids in listed order. Every page uses the same
    // plan, and the cursor alone moves the search forward.
    std::vector<std::int64_t> ids(const SearchInput& input, int limit = 50) {
        std::vector<std::int64_t> found;
        const search::SearchPlan planned = plan(input);
        std::optional<search::Cursor> after;
        // The bound ends the loop if a cursor fails to advance and more stays true, which would
        // otherwise hang the test.
        for (int pages = 0; pages < 1000; ++pages) {
            auto page = search::search_page(db.path(), planned, after, limit);
            EXPECT_TRUE(page.ok()) << (page.ok() ? "" : page.failure().text.toStdString());
            if (!page) break;
            for (const auto& row : page->rows)
                found.push_back(raw(row.id));
            if (!page->more || page->rows.empty()) break;
            // The cursor needs both date and id, because several entries can share a date. With
            // the date alone, the next page would either repeat that day's entries or skip the
            // ones not yet listed.
            after = search::Cursor{page->rows.back().entry_date, raw(page->rows.back().id)};
        }
        return found;
    }

    std::int64_t count(const SearchInput& input) {
        auto n = search::summarize_matches(db.path(), plan(input));
        EXPECT_TRUE(n.ok());
        // No count can be -1, so a failed summary can't pass for an expected number.
        return n.ok() ? n->count : -1;
    }

    // Expects the entries in journal order, oldest first, and only reverses them; it doesn't look
    // at dates.
    static std::vector<std::int64_t> newest_first(std::vector<EntryId> entries) {
        std::vector<std::int64_t> out;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            out.push_back(raw(*it));
        return out;
    }
};

// The yen sign may stand on either side of the minus sign, and full-width digits, commas and signs
// count as their ordinary forms: ￥１，０００ is read as 1000.
TEST(SearchConditionsCheck, AmountsAreReadAsTheProgramShowsThem) {
    const struct {
        const char* typed;
        std::int64_t value;
    } cases[] = {
        {"1,000", 1000},          {"¥1,000", 1000},   {"￥１，０００", 1000},
        {" 1,234,567 ", 1234567}, {"-¥1,000", -1000}, {"¥-1,000", -1000},
        {"１２３４", 1234},       {"¥500", 500},      {"999", 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SearchInput input;
        input.amount_from = QString::fromUtf8(c.typed);
        const auto read = search::read_conditions(input);
        ASSERT_TRUE(read.ok()) << read.failure().text.toStdString();
        EXPECT_EQ(read->amount_from, c.value);
    }
}

// The outer entries miss the ranges by one day or by one yen: 999 and 2001 around 1000 to 2000, 31
// March and 1 May around April. An exclusive bound would lose first or last, and a loose one would
// let an outer entry in.
TEST_F(Search, DateAndAmountRangesIncludeBothEnds) {
    const EntryId before = db.post(book, "2024-03-31", QStringLiteral("前"),
                                   {{"debit", 101, 999}, {"credit", 401, 999}});
    const EntryId first = db.post(book, "2024-04-01", QStringLiteral("初日"),
                                  {{"debit", 101, 1000}, {"credit", 401, 1000}});
    const EntryId middle = db.post(book, "2024-04-15", QStringLiteral("中"),
                                   {{"debit", 101, 1500}, {"credit", 401, 1500}});
    const EntryId last = db.post(book, "2024-04-30", QStringLiteral("末日"),
                                 {{"debit", 101, 2000}, {"credit", 401, 2000}});
    db.post(book, "2024-05-01", QStringLiteral("後"),
            {{"debit", 101, 2001}, {"credit", 401, 2001}});
    SearchInput dates;
    dates.date_from = "2024-04-01";
    dates.date_to = "2024-04-30";
    EXPECT_EQ(ids(dates), newest_first({first, middle, last}));
    SearchInput amounts;
    amounts.amount_from = "1000";
    amounts.amount_to = "2000";
    EXPECT_EQ(ids(amounts), newest_first({first, middle, last}));
    SearchInput exact;
    exact.amount_from = exact.amount_to = "1500";
    EXPECT_EQ(ids(exact), newest_first({middle}));
    // With one end left open the range runs on without limit on that side, so the entry before
    // April is found as well.
    SearchInput open_start;
    open_start.date_to = "2024-04-01";
    EXPECT_EQ(ids(open_start), newest_first({before, first}));
    SearchInput open_low;
    open_low.amount_to = "1000";
    EXPECT_EQ(ids(open_low), newest_first({before, first}));
}

// Two lines match the amount 1500 and two match account 401, so a search that returned lines
// instead of entries would list this entry twice and count it as 2. The summaries show all four
// lines whichever of them matched, with a debit total of 1,500 + 20,000 = 21,500.
TEST_F(Search, AnEntryWithSeveralMatchingLinesIsListedOnceWithItsSummaries) {
    const EntryId id = db.post(book, "2024-04-01", QStringLiteral("複合"),
                               {{"debit", 101, 1500},
                                {"debit", 102, 20000},
                                {"credit", 401, 1500},
                                {"credit", 401, 20000}});
    SearchInput amount;
    amount.amount_from = "1500";
    amount.amount_to = "1500";
    SearchInput account;
    account.account = "401";
    for (const auto& input : {amount, account, SearchInput{}}) {
        auto page = search::search_page(db.path(), plan(input), std::nullopt, 50);
        ASSERT_TRUE(page.ok());
        ASSERT_EQ(page->rows.size(), 1u);
        const auto& row = page->rows[0];
        EXPECT_EQ(row.id, id);
        EXPECT_EQ(row.entry_date, "2024-04-01");
        EXPECT_EQ(row.description, QStringLiteral("複合"));
        using Lines = std::vector<journal::SummaryLine>;
        EXPECT_EQ(row.debit_lines,
                  (Lines{{QStringLiteral("現金"), 1500}, {QStringLiteral("普通預金"), 20000}}));
        EXPECT_EQ(row.credit_lines,
                  (Lines{{QStringLiteral("売上"), 1500}, {QStringLiteral("売上"), 20000}}));
        EXPECT_EQ(row.debit_total.grouped(), "21,500");
        EXPECT_FALSE(page->more);
        EXPECT_EQ(count(input), 1);
    }
}

// Account and side must hold on the same line. Both of the first two entries touch 101, and each
// also has a line on the opposite side under another account, so testing the side against the
// entry as a whole would list both every time.
TEST_F(Search, SideRestrictsTheAccountsLines) {
    const EntryId paid_in = db.post(book, "2024-04-01", QStringLiteral("入金"),
                                    {{"debit", 101, 100}, {"credit", 401, 100}});
    const EntryId paid_out = db.post(book, "2024-04-02", QStringLiteral("出金"),
                                     {{"debit", 521, 50}, {"credit", 101, 50}});
    db.post(book, "2024-04-03", QStringLiteral("預金"), {{"debit", 102, 70}, {"credit", 401, 70}});
    SearchInput input;
    input.account = "101 - 現金";
    EXPECT_EQ(ids(input), newest_first({paid_in, paid_out}));
    input.side = SideFilter::debit;
    EXPECT_EQ(ids(input), newest_first({paid_in}));
    input.side = SideFilter::credit;
    EXPECT_EQ(ids(input), newest_first({paid_out}));
    // The code is well formed, so reading the conditions succeeds; the refusal comes from
    // planning, where the book's accounts are known.
    input.account = "999";
    const auto missing = search::plan_search(db.path(), book, conditions_of(input));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.failure(),
              bookkeeping::warning(QStringLiteral("入力エラー"),
                                   QStringLiteral("勘定科目「999」はこの帳簿にありません。")));
}

// Input that doesn't begin with a code is kept as a name, trimmed, and must equal a whole account
// name in the book. Parts of names, reversed labels and readings are refused with a message that
// points to the list, unlike the one for an unknown code.
TEST_F(Search, ABareAccountNameOfTheBookIsThatAccount) {
    const EntryId paid_in = db.post(book, "2024-04-01", QStringLiteral("入金"),
                                    {{"debit", 101, 100}, {"credit", 401, 100}});
    db.post(book, "2024-04-02", QStringLiteral("預金"), {{"debit", 102, 70}, {"credit", 401, 70}});
    SearchInput input;
    input.account = QStringLiteral(" 現金 ");
    EXPECT_EQ(ids(input), newest_first({paid_in}));
    const struct {
        const char* typed;
        const char* why;
    } refused[] = {
        {"現", "part of a name"},
        {"現金 - 101", "a label written the other way round"},
        {"ゲンキン", "a reading"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.why);
        input.account = QString::fromUtf8(r.typed);
        const auto planned = search::plan_search(db.path(), book, conditions_of(input));
        ASSERT_FALSE(planned.ok());
        EXPECT_EQ(planned.failure(),
                  bookkeeping::warning(QStringLiteral("入力エラー"),
                                       QStringLiteral("勘定科目「%1」はこの帳簿にありません。"
                                                      "一覧から選んでください。")
                                           .arg(QString::fromUtf8(r.typed))));
    }
}

// Descriptions and search text are folded alike, so either width finds both spellings, and
// full-width capitals find lower-case abc.
TEST_F(Search, FullAndHalfWidthFormsMatchAlike) {
    const EntryId gas = db.post(book, "2024-04-01", QStringLiteral("ガス代"),
                                {{"debit", 521, 10}, {"credit", 101, 10}});
    const EntryId half = db.post(book, "2024-04-02", QStringLiteral("ｶﾞｽ料金"),
                                 {{"debit", 521, 10}, {"credit", 101, 10}});
    const EntryId abc = db.post(book, "2024-04-03", QStringLiteral("abc商事"),
                                {{"debit", 521, 10}, {"credit", 101, 10}});
    // カス differs from ガス only in the voiced mark, so this entry would be found if folding dropped
    // the mark. The next entry has no description and must simply not match.
    db.post(book, "2024-04-04", QStringLiteral("カス"), {{"debit", 521, 10}, {"credit", 101, 10}});
    db.post(book, "2024-04-05", std::nullopt, {{"debit", 521, 10}, {"credit", 101, 10}});
    SearchInput input;
    input.text = QStringLiteral("ｶﾞｽ");
    EXPECT_EQ(ids(input), newest_first({gas, half}));
    input.text = QStringLiteral("ガス");
    EXPECT_EQ(ids(input), newest_first({gas, half}));
    input.text = QStringLiteral("ＡＢＣ");
    EXPECT_EQ(ids(input), newest_first({abc}));
}

// Entries a and b share a date, so the higher id comes first; c was posted after both but is dated
// earlier and comes last. The entry without lines and the one in the other book are left out of
// the list and of the count.
TEST_F(Search, NoConditionListsEveryEntryWithLinesNewestFirst) {
    const EntryId a =
        db.post(book, "2024-04-01", QStringLiteral("a"), {{"debit", 101, 1}, {"credit", 401, 1}});
    const EntryId b =
        db.post(book, "2024-04-01", QStringLiteral("b"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-05-01", QStringLiteral("明細なし"), {});
    const EntryId c =
        db.post(book, "2023-12-31", std::nullopt, {{"debit", 101, 1}, {"credit", 401, 1}});
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    db.post(other, "2024-04-01", QStringLiteral("a"), {{"debit", 101, 1}, {"credit", 401, 1}});
    EXPECT_EQ(ids(SearchInput{}), (std::vector<std::int64_t>{raw(b), raw(a), raw(c)}));
    EXPECT_EQ(count(SearchInput{}), 3);
}

// A journal big enough for every plan (10,000 entries, so a rare text is still unmatched after
// the newest entries have been tried): entries out of date order, several on a day, lines on
// accounts used often and rarely, and descriptions some of which are rare and written in
// half-width kana. Every search is checked against the plain definition of a match.
class SearchPlans : public BookTest {
  protected:
    void SetUp() override {
        // The day offset is i * 7 modulo 10007, divided by 3: i = 1 gives 7 / 3 = 2, while i =
        // 1430 gives 3 / 3 = 1, an earlier date for a later entry. The division puts up to three
        // entries on one day. Of the descriptions, 25 are the rare half-width ones and 2,000 are
        // 売上計上. QString::arg leaves the doubled percent signs alone, so the replace must turn them
        // into SQL's modulo operator.
        db.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                " INSERT INTO journal_entries (book_id, entry_date, description)"
                " SELECT %1, date('2020-01-01', '+' || ((i * 7) %% 10007 / 3) || ' days'),"
                " CASE WHEN i %% 400 = 7 THEN 'ﾚｱｹｰｽ ' || i WHEN i %% 5 = 0 THEN '売上計上 ' || i"
                " WHEN i %% 97 = 1 THEN NULL ELSE '雑費 ' || i END FROM n")
                .arg(raw(book))
                .replace(QStringLiteral("%%"), QStringLiteral("%")));
        const auto account = [this](int code) { return raw(db.account_id(book, code)); };
        // Each entry gets one debit line, on one of three accounts by its id modulo 3, for 0 to
        // 3,600 yen. The space after each percent sign matters: without it QString::arg would take
        // the operator and its number for a place marker.
        db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                               " SELECT id, CASE id % 3 WHEN 0 THEN %1 WHEN 1 THEN %2 ELSE %3 END,"
                               " 'debit', (id % 37) * 100 FROM journal_entries")
                    .arg(account(101))
                    .arg(account(102))
                    .arg(account(521)));
        // Together with the next insert this puts 401 on the credit side of every entry, while 111
        // appears only in every eleventh. That difference makes one account common and the other
        // rare.
        db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                               " SELECT id, %1, 'credit', (id % 37) * 100 FROM journal_entries"
                               " WHERE id % 11 <> 0")
                    .arg(account(401)));
        // Eleventh entries balance on two credit lines, so an amount can match twice.
        db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                               " SELECT id, %1, 'credit', (id % 37) * 50 FROM journal_entries"
                               " WHERE id % 11 = 0 UNION ALL"
                               " SELECT id, %2, 'credit', (id % 37) * 50 FROM journal_entries"
                               " WHERE id % 11 = 0")
                    .arg(account(401))
                    .arg(account(111)));
        db.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS idx_journal_details_amount"
                           " ON journal_details (amount)"));
    }

    // The plain definition, over every entry and line.
    std::vector<std::int64_t> expected(const SearchConditions& c) {
        // The three flags gather what was seen over all the lines of an entry; they start false
        // and are never set back.
        struct Entry {
            std::int64_t id;
            QString date;
            QString folded;
            bool amount = false;
            bool account = false;
            bool lines = false;
        };
        SQLite::Database conn(storage::utf8(db.path()), SQLite::OPEN_READONLY);
        std::map<std::int64_t, Entry> entries;
        SQLite::Statement e(conn,
                            "SELECT id, entry_date, description FROM journal_entries"
                            " WHERE book_id = ?");
        e.bind(1, raw(book));
        while (e.executeStep()) {
            const auto id = e.getColumn(0).getInt64();
            entries[id] = {id, storage::text_or_empty(e.getColumn(1)),
                           bookkeeping::fold(storage::text_or_empty(e.getColumn(2)))};
        }
        SQLite::Statement d(conn,
                            "SELECT d.entry_id, a.code, d.type, d.amount, a.name FROM"
                            " journal_details d JOIN accounts a ON a.id = d.account_id");
        while (d.executeStep()) {
            auto found = entries.find(d.getColumn(0).getInt64());
            // The lines are read for all books, so those of entries outside this book are dropped
            // here.
            if (found == entries.end()) continue;
            Entry& entry = found->second;
            const auto amount = d.getColumn(3).getInt64();
            entry.lines = true;
            // The amount and the account may be met by different lines of one entry. An entry with
            // debit 1,100 and credits of 550 on 401 and 111 matches account 111 with amount 1,100,
            // though no single line has both.
            if ((!c.amount_from || amount >= *c.amount_from) &&
                (!c.amount_to || amount <= *c.amount_to))
                entry.amount = true;
            const QString type = QString::fromStdString(d.getColumn(2).getString());
            // Without a code the name decides. When neither was given the outcome here doesn't
            // matter, because the account flag is consulted only if the conditions name an
            // account.
            const bool named = c.account_code
                                   ? d.getColumn(1).getInt64() == *c.account_code
                                   : storage::text_or_empty(d.getColumn(4)) == c.account_name;
            if (named && (c.side == SideFilter::either ||
                          type == (c.side == SideFilter::debit ? "debit" : "credit")))
                entry.account = true;
        }
        std::vector<const Entry*> matches;
        for (const auto& [id, entry] : entries) {
            // An entry without lines never matches, even when there are no conditions at all.
            if (!entry.lines || !entry.amount) continue;
            if ((c.account_code || !c.account_name.isEmpty()) && !entry.account) continue;
            // Dates are compared as text, which gives calendar order because they are all written
            // YYYY-MM-DD.
            if (c.date_from && entry.date < *c.date_from) continue;
            if (c.date_to && entry.date > *c.date_to) continue;
            if (!c.folded_text.isEmpty() && !entry.folded.contains(c.folded_text)) continue;
            matches.push_back(&entry);
        }
        // Journal order is newest date first and, within a day, highest id first. The arguments
        // are compared with greater-than, which makes the sort descending.
        std::sort(matches.begin(), matches.end(), [](const Entry* a, const Entry* b) {
            return std::tie(a->date, a->id) > std::tie(b->date, b->id);
        });
        std::vector<std::int64_t> out;
        for (const Entry* entry : matches)
            out.push_back(entry->id);
        return out;
    }

    // The sum of the debit lines of the entries, as the count line shows it.
    QString debit_total(const std::vector<std::int64_t>& ids) {
        bookkeeping::WideSum total;
        SQLite::Database conn(storage::utf8(db.path()), SQLite::OPEN_READONLY);
        SQLite::Statement d(conn,
                            "SELECT amount FROM journal_details WHERE entry_id = ? AND type = "
                            "'debit'");
        for (const std::int64_t id : ids) {
            d.bind(1, id);
            while (d.executeStep())
                total.add(d.getColumn(0).getInt64());
            // SQLite refuses to bind a new value to a statement that has been stepped and not
            // reset.
            d.reset();
        }
        return total.grouped();
    }

    // Takes a finished plan, so the pages, the summary and the id list of one case can all be
    // checked against the same plan. The limit of 500 pages is enough for all 10,000 entries at 50
    // a page, but not at 7.
    std::vector<std::int64_t> paged(const search::SearchPlan& plan, int limit) {
        std::vector<std::int64_t> found;
        std::optional<search::Cursor> after;
        for (int pages = 0; pages < 500; ++pages) {
            auto page = search::search_page(db.path(), plan, after, limit);
            EXPECT_TRUE(page.ok()) << (page.ok() ? "" : page.failure().text.toStdString());
            if (!page) break;
            for (const auto& row : page->rows)
                found.push_back(raw(row.id));
            if (!page->more || page->rows.empty()) break;
            after = search::Cursor{page->rows.back().entry_date, raw(page->rows.back().id)};
        }
        return found;
    }
};

TEST_F(SearchPlans, EveryPlanListsExactlyTheMatchesInJournalOrder) {
    using search::Start;
    // start is expected when there is no text index, and also with the index unless indexed names
    // another one.
    struct Case {
        SearchInput input;
        Start start;
        const char* why;
        std::optional<Start> indexed = std::nullopt;  // the start with the text index, if other
    };
    const auto with = [](auto set) {
        SearchInput input;
        set(input);
        return input;
    };
    const Case cases[] = {
        {SearchInput{}, Start::date_index, "no condition: the date index"},
        {with([](SearchInput& i) {
             i.date_from = "2020-06-01";
             i.date_to = "2020-06-30";
         }),
         Start::date_index, "a month"},
        {with([](SearchInput& i) { i.amount_from = i.amount_to = "500"; }), Start::amount_lines,
         "an exact amount: few lines, started from"},
        {with([](SearchInput& i) { i.amount_from = i.amount_to = "550"; }), Start::amount_lines,
         "an amount found twice in some entries"},
        {with([](SearchInput& i) {
             // Ids whose remainder by 37 is 1 to 30 have a debit line in this range, about four
             // entries in five, so starting from the amount would save little.
             i.amount_from = "100";
             i.amount_to = "3000";
         }),
         Start::date_index, "a wide range: walked in date order"},
        {with([](SearchInput& i) {
             i.account = "101";
             i.side = SideFilter::debit;
         }),
         Start::date_index, "an account of a third of the entries"},
        {with([](SearchInput& i) {
             i.account = "401";
             i.side = SideFilter::credit;
         }),
         Start::date_index, "an account in nearly every entry"},
        {with([](SearchInput& i) {
             // Account 401 has credit lines only, so this case also covers an empty result: no
             // rows, a count of 0 and a total of 0.
             i.account = "401";
             i.side = SideFilter::debit;
         }),
         Start::date_index, "an account never on that side"},
        {with([](SearchInput& i) { i.account = "111"; }), Start::account_lines, "a rare account"},
        {with([](SearchInput& i) { i.account = "売掛金"; }), Start::account_lines,
         "a rare account by its bare name"},
        {with([](SearchInput& i) { i.text = "売上"; }), Start::newest_text,
         "a frequent text: found among the newest"},
        {with([](SearchInput& i) {
             i.text = "売上";
             i.amount_from = "100";
             i.amount_to = "600";
         }),
         Start::newest_text,
         "a text with an amount: a few among the newest, the rest close behind"},
        {with([](SearchInput& i) { i.text = "レアケース"; }), Start::newest_text,
         "a rare text: the newest first, then the rest scanned; or its few candidates",
         Start::text_index},
        {with([](SearchInput& i) { i.text = "売上計上"; }), Start::newest_text,
         "a text in 2,000 descriptions: as many candidates as may be started from",
         Start::text_index},
        {with([](SearchInput& i) {
             i.text = "雑費 1";
             i.date_from = "2020-03-01";
             i.date_to = "2021-03-31";
         }),
         Start::newest_text, "a text with dates: the candidates' dates checked", Start::text_index},
        {with([](SearchInput& i) {
             // Only the descriptions numbered 1207 and 1607 contain this text, far fewer than the
             // entries with account 111, so the start moves to the text once the index exists.
             i.text = "ケース 1";
             i.account = "111";
         }),
         Start::account_lines, "a rare account and a rare text: the fewer is started from",
         Start::text_index},
        {with([](SearchInput& i) {
             // Here the exact amount leaves fewer entries than the 2,000 with this text, so the
             // start stays on the amount lines even with the index.
             i.text = "売上計上";
             i.amount_from = i.amount_to = "500";
         }),
         Start::amount_lines, "an exact amount beside a text in 2,000 descriptions"},
        {with([](SearchInput& i) {
             // This text and the other two-character ones, 売上 and 雑費, are expected to start the
             // same way with or without the index; the texts that switch to it have four
             // characters or more.
             i.text = "ﾚｱ";
             i.date_from = "2020-01-01";
             i.date_to = "2028-12-31";
         }),
         Start::newest_text, "a rare text within dates: the rest walked by date"},
        {with([](SearchInput& i) {
             i.date_from = "2020-03-01";
             i.date_to = "2021-03-31";
             i.amount_from = "100";
             i.amount_to = "1000";
             i.text = "雑費";
         }),
         Start::newest_text, "date, amount and text together"},
        {with([](SearchInput& i) {
             i.account = "101";
             i.amount_from = "1000";
             i.amount_to = "1200";
         }),
         Start::amount_lines, "account and amount together"},
    };
    // Without the text index, then with it: the same entries either way.
    for (const bool indexed : {false, true}) {
        if (indexed) {
            ASSERT_TRUE(search::TextIndex::instance().refresh(db.path()));
        } else {
            // An index left by an earlier test would change the expected starts, so the first
            // round drops it explicitly.
            search::TextIndex::instance().forget();
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.why << (indexed ? " (indexed)" : ""));
            const SearchConditions conditions = conditions_of(c.input);
            const search::SearchPlan plan = plan_of(db.path(), book, conditions);
            EXPECT_EQ(plan.start, indexed ? c.indexed.value_or(c.start) : c.start);
            // The fallback is the start that would be chosen without the index, so in both rounds
            // it equals the unindexed one.
            EXPECT_EQ(plan.fallback, c.start);
            const auto want = expected(conditions);
            EXPECT_EQ(paged(plan, 50), want);
            // Pages of 7 end inside a day far more often and so test the cursor harder. Up to 699
            // matches need at most 100 pages; 10,000 would need 1,429, beyond the limit in paged.
            if (want.size() < 700) {
                EXPECT_EQ(paged(plan, 7), want);
            }
            const auto summary = search::summarize_matches(db.path(), plan);
            ASSERT_TRUE(summary.ok());
            EXPECT_EQ(summary->count, static_cast<std::int64_t>(want.size()));
            EXPECT_EQ(summary->total.grouped(), debit_total(want));
            auto ids = search::matching_entry_ids(db.path(), plan);
            ASSERT_TRUE(ids.ok());
            // The ids come back in ascending order, not in journal order, so the expected list is
            // sorted before comparing.
            auto sorted = want;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(*ids, sorted);
        }
    }
    search::TextIndex::instance().forget();
}

// Searching with four conditions at once must give the entries common to the four separate
// searches. This holds because each condition is judged on the entry as a whole, even where
// different lines satisfy the amount and the account.
TEST_F(SearchPlans, CombinedConditionsIntersect) {
    SearchInput dates;
    dates.date_from = "2020-02-01";
    dates.date_to = "2021-01-31";
    SearchInput amount;
    amount.amount_from = "300";
    amount.amount_to = "900";
    SearchInput account;
    account.account = "102";
    SearchInput text;
    text.text = "雑費";
    SearchInput all = dates;
    all.amount_from = amount.amount_from;
    all.amount_to = amount.amount_to;
    all.account = account.account;
    all.text = text.text;
    QSet<std::int64_t> intersection;
    bool first = true;
    for (const auto& single : {dates, amount, account, text}) {
        const auto found = paged(plan_of(db.path(), book, conditions_of(single)), 50);
        const QSet<std::int64_t> set(found.begin(), found.end());
        // The first set is taken as it is; intersecting it with the initial empty set would leave
        // nothing for good.
        intersection = first ? set : intersection & set;
        first = false;
    }
    const auto combined = paged(plan_of(db.path(), book, conditions_of(all)), 50);
    // Two empty sets would be equal as well, so the comparison counts only if something was found.
    EXPECT_FALSE(combined.empty());
    EXPECT_EQ(QSet<std::int64_t>(combined.begin(), combined.end()), intersection);
}

TEST_F(SearchPlans, ExportedResultsAreTheJournalCsvsRecordsOfThoseEntries) {
    // Commas and quotes in some descriptions force CSV quoting, so the two exports must also agree
    // on how they escape text.
    db.exec(
        QStringLiteral("UPDATE journal_entries SET description = 'a,\"b\" ' || id"
                       " WHERE id % 10 = 3"));
    const QString journal_file = QDir(db.dir()).filePath(QStringLiteral("journal.csv"));
    ASSERT_TRUE(journal::export_journal_csv(db.path(), book, journal_file).ok());
    QFile journal_in(journal_file);
    ASSERT_TRUE(journal_in.open(QIODevice::ReadOnly));
    const QList<QByteArray> journal_records = journal_in.readAll().split('\n');

    // A few hundred entries are read through their ids, most of the book by walking it.
    SearchInput few;
    few.amount_from = "300";
    few.amount_to = "400";
    SearchInput most;
    most.text = "雑費";
    for (const SearchInput& input : {few, most}) {
        const SearchConditions conditions = conditions_of(input);
        const auto matches = expected(conditions);
        ASSERT_FALSE(matches.empty());
        QSet<QByteArray> wanted;
        for (auto id : matches)
            wanted.insert(QByteArray::number(id));
        QByteArray expected_file = journal_records[0] + '\n';
        for (qsizetype i = 1; i < journal_records.size(); ++i) {
            // The id is the first field, so the bytes before the first comma identify a record
            // even when its description contains commas. Splitting on line feeds works because no
            // description here has one, and the empty piece after the last line feed matches no
            // id.
            if (wanted.contains(journal_records[i].left(journal_records[i].indexOf(','))))
                expected_file += journal_records[i] + '\n';
        }
        const QString file = QDir(db.dir()).filePath(QStringLiteral("検索結果.csv"));
        ASSERT_TRUE(
            search::export_results_csv(db.path(), plan_of(db.path(), book, conditions), file).ok());
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so header, line ends, quoting and record order must all
        // equal those of the journal export.
        EXPECT_EQ(in.readAll(), expected_file);
    }
}

}  // namespace
