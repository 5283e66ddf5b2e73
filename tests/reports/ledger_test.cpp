/*
 * These tests build small double-entry books in temporary SQLite databases and check the ledger of
 * one account: its opening balance, its lines with running balances, and its CSV export. A request
 * goes to the reading functions, and the result is compared as flat text with literal values, with
 * a plain reference reading, or with the general CSV writer's output. The ledger read whole comes
 * first, then its CSV, then the ledger opened from kept month sums and continued page by page, and
 * last progress and stopping. The month sums live in one process-wide cache, so tests that use
 * them must clear them and rebuild them after their last write.
 */
#include "reports/ledger_csv.h"
#include "reports/ledger_pages.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"
#include "bookkeeping/date_text.h"
#include "generator.h"
#include "journal/journal_store.h"
#include "reports/month_sums.h"
#include "storage/csv_file.h"
#include "support/core_fixture.h"
#include "support/core_ledger_reading.h"
#include "support/core_twin_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using reports::Ledger;
using reports::LedgerRequest;
using testing_support::BookTest;

namespace {

// The largest 64-bit amount: one posting of it fills the range, so a further debit of even 1 on a
// debit-normal account takes the balance past it.
constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();

// A request for the account over the period; an empty date leaves that end of the period open.
LedgerRequest request(OptionalBookId book, const std::optional<QString>& account,
                      const QString& start, const QString& end) {
    LedgerRequest r;
    // An unset account and an empty one are different requests: the first is refused with a
    // warning to choose an account, the second with an error because an empty label holds no code.
    r.account = account;
    // Copied only when given, so an open end reaches the reader as an unset date and not as an
    // empty text. The ledger then reports 0000-01-01 or 9999-12-31 for that end.
    if (!start.isEmpty()) r.start_date = start;
    if (!end.isEmpty()) r.end_date = end;
    r.book_id = book;
    return r;
}

// Flattens a ledger into one text per line, date|description|side|amount|balance, so a single
// comparison checks order, content and running balance together, and a failure prints readable
// rows. The date and the description are asked of the ledger, not of the line.
QStringList lines_of(const Ledger& ledger) {
    QStringList out;
    for (const auto& t : ledger.transactions) {
        // Whatever is neither debit nor credit becomes "other", so a line with an unknown type
        // still shows up in the comparison instead of passing for one of the two sides.
        const QString side = t.side == bookkeeping::LineSide::debit    ? QStringLiteral("debit")
                             : t.side == bookkeeping::LineSide::credit ? QStringLiteral("credit")
                                                                       : QStringLiteral("other");
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(ledger.entry_date(t), ledger.full_desc(t), side)
                   .arg(t.amount)
                   .arg(t.balance);
    }
    return out;
}

class LedgerTest : public BookTest {};

TEST_F(LedgerTest, OpeningAndRunningBalanceFollowTheNormalSide) {
    // The same two entries are posted for both accounts. For 101 the debit of 1000 opens at 1000
    // and the credit of 300 leaves 700. For 401 the signs turn: the debit opens at -1000 and the
    // credit raises it to -700.
    struct Case {
        std::int64_t code;
        std::int64_t opening;
        std::int64_t after;
        bool debit_normal;
        const char* why;
    } cases[] = {
        {101, 1000, 700, true, "現金 is debit-normal"},
        {401, -1000, -700, false, "売上 is credit-normal, the same lines run negative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets a database of its own, so its ledger rests on nothing but the two entries
        // posted below.
        testing_support::TempDatabase fresh;
        const BookId b = fresh.create_book(QStringLiteral("B"));
        fresh.post(b, QStringLiteral("2024-03-31"), QStringLiteral("前月"),
                   {{"debit", c.code, 1000}, {"credit", 102, 1000}});
        fresh.post(b, QStringLiteral("2024-04-10"), QStringLiteral("支払"),
                   {{"debit", 102, 300}, {"credit", c.code, 300}});
        // The text after the code is deliberately not the account's name. The request still
        // succeeds, which shows that the account is found by the code at the start of the label.
        const auto ledger = reports::get_ledger_data(
            fresh.path(), request(b, QString::number(c.code) + " - x", "2024-04-01", "2024-04-30"));
        ASSERT_TRUE(ledger.ok()) << ledger.failure().text.toStdString();
        EXPECT_EQ(ledger->opening_balance, c.opening);
        EXPECT_EQ(ledger->is_debit_balance_account, c.debit_normal);
        EXPECT_EQ(
            lines_of(*ledger),
            QStringList{QStringLiteral("2024-04-10|支払 (普通預金)|credit|300|%1").arg(c.after)});
    }
}

// Only a book file can bring a line of another type; it fills neither column and moves neither
// balance, before the period or within it.
TEST_F(LedgerTest, LinesOfAnotherTypeMoveNoBalance) {
    struct Case {
        std::int64_t code;
        std::int64_t opening;
        const char* why;
    } cases[] = {
        {101, 1000, "debit-normal"},
        {401, -1000, "credit-normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testing_support::TempDatabase fresh;
        const BookId b = fresh.create_book(QStringLiteral("B"));
        // The third line carries the type "other" on the tested account. Were it counted as a
        // debit, the opening balance would be 1050 instead of 1000, or -1050 instead of -1000.
        fresh.post(b, "2024-03-31", QStringLiteral("前月"),
                   {{"debit", c.code, 1000}, {"credit", 102, 1000}, {"other", c.code, 50}});
        // The type differs from "debit" only in its capital letter. A comparison that ignores case
        // would add 7 and open at 1007, or at -1007 for the credit-normal account.
        fresh.post(b, "2024-03-31", QStringLiteral("前月2"),
                   {{"Debit", c.code, 7}, {"credit", 102, 7}});
        fresh.post(b, "2024-04-10", QStringLiteral("支払"),
                   {{"debit", 102, 300}, {"credit", c.code, 300}});
        // "derit" is one letter away from "debit", with the same length and the same first and
        // last letters, so a shortcut that compares just those would take it for a debit.
        fresh.post(b, "2024-04-11", QStringLiteral("取込"),
                   {{"derit", c.code, 40}, {"credit", 102, 40}});
        fresh.post(b, "2024-04-12", QStringLiteral("入金"),
                   {{"debit", c.code, 5}, {"credit", 102, 5}});
        const auto ledger = reports::get_ledger_data(
            fresh.path(), request(b, QString::number(c.code), "2024-04-01", "2024-04-30"));
        ASSERT_TRUE(ledger.ok()) << ledger.failure().text.toStdString();
        EXPECT_EQ(ledger->opening_balance, c.opening);
        // The payment is a credit, so it lowers 101 from 1000 to 700 and raises 401 from -1000 to
        // -700. The receipt of 5 is a debit and gives 705 and -705. The unknown line between them
        // must show its amount of 40 and repeat the balance of the line before it.
        const std::int64_t after_payment = c.opening - (c.code == 101 ? 300 : -300);
        const std::int64_t after_receipt = after_payment + (c.code == 101 ? 5 : -5);
        EXPECT_EQ(lines_of(*ledger),
                  (QStringList{
                      QStringLiteral("2024-04-10|支払 (普通預金)|credit|300|%1").arg(after_payment),
                      QStringLiteral("2024-04-11|取込 (普通預金)|other|40|%1").arg(after_payment),
                      QStringLiteral("2024-04-12|入金 (普通預金)|debit|5|%1").arg(after_receipt)}));
    }
}

// Few entries before the start are summed entry by entry, many through the account's lines;
// both give the same balance.
TEST_F(LedgerTest, OpeningBalanceIsTheSameWhicheverWayItIsSummed) {
    // The statements below are written as SQL text, so they need the accounts' row ids and not
    // their codes.
    const auto cash = raw(db.account_id(book, 101));
    const auto sales = raw(db.account_id(book, 401));
    // 2,500 entries: the first 100 on 2023-01-01, the rest on 2023-06-01; 現金 debit i yen each.
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 2500) INSERT INTO journal_entries (id, book_id, entry_date, "
                           "description) SELECT 1000 + i, %1, CASE WHEN i <= 100 THEN "
                           "'2023-01-01' ELSE '2023-06-01' END, 'x' FROM n")
                .arg(raw(book)));
    // The amounts come from the entry ids: entry 1001 gets 1 yen and entry 3500 gets 2,500. The
    // filter looks at the id alone, so this has to run before entry 9000 of the other book is
    // inserted, or that entry would be given lines of 8,000 yen here.
    db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount) "
                           "SELECT id, %1, 'debit', id - 1000 FROM journal_entries WHERE id > 1000 "
                           "UNION ALL SELECT id, %2, 'credit', id - 1000 FROM journal_entries "
                           "WHERE id > 1000")
                .arg(cash)
                .arg(sales));
    // A line of the account under another book's entry is no part of this book.
    const BookId other = db.create_book(QStringLiteral("別"));
    db.exec(QStringLiteral("INSERT INTO journal_entries (id, book_id, entry_date) VALUES "
                           "(9000, %1, '2022-01-01')")
                .arg(raw(other)));
    // Dated before each start below and far larger than the sums looked for: if the reader went by
    // account and date without checking the entry's book, even the case with nothing before it
    // would open at 1,000,000.
    db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount) "
                           "VALUES (9000, %1, 'debit', 1000000)")
                .arg(cash));
    // The entries before the start are summed, the start date itself not included. From 2023-01-02
    // that is 1 + 2 + ... + 100 = 5,050, from 2023-06-02 it is 1 + ... + 2,500 = 3,126,250, and
    // from 2023-01-01 nothing is left.
    struct Case {
        const char* start;
        std::int64_t opening;
        const char* why;
    } cases[] = {
        {"2023-01-02", 100 * 101 / 2, "100 entries before: entry by entry"},
        {"2023-06-02", 2500 * 2501 / 2, "2,500 entries before: through the account's lines"},
        {"2023-01-01", 0, "nothing before"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto ledger =
            reports::get_ledger_data(db.path(), request(book, "101 - 現金", c.start, "2023-12-31"));
        ASSERT_TRUE(ledger.ok()) << ledger.failure().text.toStdString();
        EXPECT_EQ(ledger->opening_balance, c.opening);
    }
}

TEST_F(LedgerTest, PeriodEdgesAndClearedPickers) {
    // The amounts are powers of ten, so the digits of an opening balance tell which entries went
    // into it: 1 is the day before alone, and 111 is the first three without the one of
    // 2024-05-01.
    db.post(book, "2024-03-31", QStringLiteral("前日"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-04-01", QStringLiteral("初日"), {{"debit", 101, 10}, {"credit", 401, 10}});
    db.post(book, "2024-04-30", QStringLiteral("末日"),
            {{"debit", 101, 100}, {"credit", 401, 100}});
    db.post(book, "2024-05-01", QStringLiteral("翌日"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    // start and end are what the request is given, start_date and end_date what the ledger must
    // report. A start after the end is not refused: the opening still takes in what lies before
    // the start, 1 + 10 + 100 = 111, and no line follows.
    struct Case {
        const char* start;
        const char* end;
        const char* start_date;
        const char* end_date;
        std::int64_t opening;
        QStringList dates;
        const char* why;
    } cases[] = {
        {"2024-04-01",
         "2024-04-30",
         "2024-04-01",
         "2024-04-30",
         1,
         {"2024-04-01", "2024-04-30"},
         "both edges inside, the day before carried forward"},
        {"",
         "",
         "0000-01-01",
         "9999-12-31",
         0,
         {"2024-03-31", "2024-04-01", "2024-04-30", "2024-05-01"},
         "both pickers cleared"},
        {"2024-05-01", "2024-04-01", "2024-05-01", "2024-04-01", 111, {}, "start after end"},
        {"", "2024-03-31", "0000-01-01", "2024-03-31", 0, {"2024-03-31"}, "an open start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto ledger =
            reports::get_ledger_data(db.path(), request(book, "101 - 現金", c.start, c.end));
        ASSERT_TRUE(ledger.ok()) << ledger.failure().text.toStdString();
        EXPECT_EQ(ledger->account_name, QStringLiteral("現金"));
        EXPECT_EQ(ledger->start_date, QString::fromUtf8(c.start_date));
        EXPECT_EQ(ledger->end_date, QString::fromUtf8(c.end_date));
        EXPECT_EQ(ledger->opening_balance, c.opening);
        QStringList dates;
        for (const auto& t : ledger->transactions)
            dates << ledger->entry_date(t);
        EXPECT_EQ(dates, c.dates);
    }
}

TEST_F(LedgerTest, LinesAreOrderedByDateThenEntryThenLine) {
    // The February entry is posted before the January one, so reading in the order of posting
    // would fail. Its two debits on one account check the order within an entry, and the later
    // entry of the same date checks that entries on one day follow the order in which they were
    // posted.
    db.post(book, "2024-02-01", QStringLiteral("後"),
            {{"debit", 101, 3}, {"debit", 101, 4}, {"credit", 401, 7}});
    db.post(book, "2024-01-01", QStringLiteral("先"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-02-01", QStringLiteral("同日"), {{"credit", 101, 2}, {"debit", 102, 2}});
    // The balance depends on the order as well: 1, then 1 + 3 = 4, then 4 + 4 = 8, then 8 - 2 = 6.
    // Lines swapped within the same date would show in the balance column too.
    const auto ledger = reports::get_ledger_data(db.path(), request(book, "101", "", ""));
    ASSERT_TRUE(ledger.ok());
    EXPECT_EQ(lines_of(*ledger), (QStringList{
                                     "2024-01-01|先 (売上)|debit|1|1",
                                     "2024-02-01|後 (売上)|debit|3|4",
                                     "2024-02-01|後 (売上)|debit|4|8",
                                     "2024-02-01|同日 (普通預金)|credit|2|6",
                                 }));
}

TEST_F(LedgerTest, CounterAccountNamesTheOtherSide) {
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category, subcategory) "
                           "VALUES (%1, 402, '雑収入', '収益', '')")
                .arg(raw(book)));
    // Seen from 101, two lines stand on the other side, so no single account can be named. Seen
    // from 401 or 402, the other side is the one debit on 101, and the second credit line is on
    // their own side.
    db.post(book, "2024-04-01", QStringLiteral("売上計上"),
            {{"debit", 101, 1500}, {"credit", 401, 1000}, {"credit", 402, 500}});
    db.post(book, "2024-04-02", std::nullopt, {{"debit", 101, 5}, {"credit", 401, 5}});
    // An entry with one line has no other side to name, so the description stands alone. The next
    // entry has no description either, and its line must give an empty text, without brackets.
    db.post(book, "2024-04-03", QStringLiteral("片側だけ"), {{"debit", 101, 7}});
    db.post(book, "2024-04-04", std::nullopt, {{"debit", 101, 9}});
    struct Case {
        const char* account;
        QStringList descriptions;
        const char* why;
    } cases[] = {
        {"101",
         {"売上計上 (複合仕訳)", "(売上)", "片側だけ", ""},
         "two credit lines make a compound entry; a missing part is left out"},
        {"401", {"売上計上 (現金)", "(現金)"}, "a single debit line names its account"},
        {"402", {"売上計上 (現金)"}, "the other credit line does not count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto ledger = reports::get_ledger_data(db.path(), request(book, c.account, "", ""));
        ASSERT_TRUE(ledger.ok());
        QStringList descriptions;
        for (const auto& t : ledger->transactions)
            descriptions << ledger->full_desc(t);
        EXPECT_EQ(descriptions, c.descriptions);
    }
}

// Gives back the raw bytes, because the tests compare the byte-order mark and the line ends too. A
// file that cannot be opened reads as empty, so it fails a comparison with expected content and
// does not stop the test here.
QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The CSV puts each line's description together in UTF-8 bytes, without the screen's QString.
// Over the counter-account cases and texts a CSV must quote, every line record must be what the
// general CSV writer makes of what the screen shows.
TEST_F(LedgerTest, CsvDescriptionsAreTheScreensOnes) {
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category, subcategory) "
                           "VALUES (%1, 402, '=雑収入', '収益', '')")
                .arg(raw(book)));
    db.post(book, "2024-04-01", QStringLiteral("売上計上"),
            {{"debit", 101, 1500}, {"credit", 401, 1000}, {"credit", 402, 500}});
    db.post(book, "2024-04-02", std::nullopt, {{"debit", 101, 5}, {"credit", 401, 5}});
    db.post(book, "2024-04-03", QStringLiteral("片側だけ"), {{"debit", 101, 7}});
    db.post(book, "2024-04-04", std::nullopt, {{"debit", 101, 9}});
    // A comma, quotes and a line break each force a CSV field into quotes. The entries after it
    // add a text and an account name beginning with "=", a lone "-" without a counter account, and
    // a description that is empty rather than absent.
    db.post(book, "2024-04-05", QStringLiteral("家賃, \"4月\"\n支払"),
            {{"credit", 101, 500}, {"debit", 525, 500}});
    db.post(book, "2024-04-06", QStringLiteral("=1+1"), {{"debit", 101, 1}, {"credit", 402, 1}});
    db.post(book, "2024-04-07", QStringLiteral("-"), {{"credit", 101, 2}});
    db.post(book, "2024-04-08", QStringLiteral(""), {{"debit", 101, 3}, {"credit", 401, 3}});
    for (const char* account : {"101", "401", "402"}) {
        SCOPED_TRACE(account);
        const auto ledger = reports::get_ledger_data(db.path(), request(book, account, "", ""));
        ASSERT_TRUE(ledger.ok());
        const QString path = db.dir() + QStringLiteral("/元帳.csv");
        ASSERT_TRUE(reports::export_ledger_csv(db.path(), path, *ledger).ok());
        const QString reference = db.dir() + QStringLiteral("/画面.csv");
        // Builds the expected records the slow way, from the QString texts the screen uses. The
        // file holds line records alone, without the account, period, heading and opening records
        // of a real export, and so can be compared with the tail of one.
        ASSERT_TRUE(storage::write_csv_file(db.path(), reference, [&](bookkeeping::CsvWriter& csv) {
                        for (const auto& t : ledger->transactions) {
                            const QString amount = bookkeeping::format_plain(t.amount);
                            // Yields the amount for the line's own side and no value for the other
                            // one, so one of the two columns stays empty. A line of another type
                            // would leave both empty.
                            const auto side = [&](bookkeeping::LineSide s) {
                                return t.side == s ? bookkeeping::CsvField(amount) : std::nullopt;
                            };
                            csv.record({ledger->entry_date(t),
                                        bookkeeping::spreadsheet_safe(ledger->full_desc(t)),
                                        side(bookkeeping::LineSide::debit),
                                        side(bookkeeping::LineSide::credit),
                                        bookkeeping::format_plain(t.balance)});
                        }
                    }).ok());
        const QByteArray exported = read_file(path);
        // Finds where the line records begin: just after the line end that closes the opening
        // balance record. If the search fails, indexOf gives -1 and the sum is 1, which the check
        // below turns into a failure instead of comparing from a wrong place.
        const qsizetype lines = exported.indexOf("\r\n", exported.indexOf(",前期繰越,")) + 2;
        ASSERT_GT(lines, 1);
        EXPECT_EQ(exported.mid(lines), read_file(reference).mid(3)) << "the byte-order mark aside";
    }
}

TEST_F(LedgerTest, RefusedInputReadsNothing) {
    // No database at this path: reaching it would be a database error.
    const QString missing = db.dir() + QStringLiteral("/nothing-here.db");
    // The expected text joins kind, title and message. A missing account is a warning, while a
    // label without a usable code and a missing book are errors with one common message. With both
    // missing, the warning wins, so the account is checked before the book.
    struct Case {
        LedgerRequest request;
        const char* expected;
        const char* why;
    } cases[] = {
        {request(book, std::nullopt, "", ""), "warning|入力エラー|勘定科目を選択してください。",
         "no account chosen"},
        {request(book, "現金", "", ""), "error|エラー|勘定情報の取得に失敗しました。",
         "a name is no code"},
        {request(book, "", "", ""), "error|エラー|勘定情報の取得に失敗しました。",
         "an empty label is no code"},
        {request(book, "99999999999999999999 - 現金", "", ""),
         "error|エラー|勘定情報の取得に失敗しました。", "a code beyond 64 bits"},
        {request(std::nullopt, std::nullopt, "", ""),
         "warning|入力エラー|勘定科目を選択してください。", "no account before no book"},
        {request(std::nullopt, "101", "", ""), "error|エラー|勘定情報の取得に失敗しました。",
         "no book"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Given the path without a database, so a refusal that came only after opening it would
        // show up as a different failure text.
        const auto ledger = reports::get_ledger_data(missing, c.request);
        ASSERT_FALSE(ledger.ok());
        const auto& f = ledger.failure();
        const QString kind = f.kind == bookkeeping::FailureKind::warning ? "warning" : "error";
        EXPECT_EQ(kind + "|" + f.title + "|" + f.text, QString::fromUtf8(c.expected));
    }
}

TEST_F(LedgerTest, UnknownCodeAndDatabaseErrors) {
    // A code that is well formed but belongs to no account gets the same message as a label that
    // holds no code.
    const auto unknown = reports::get_ledger_data(db.path(), request(book, "999 - 無い", "", ""));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.failure().text, QStringLiteral("勘定情報の取得に失敗しました。"));

    // The accounts table stays, so the account can still be looked up and the failure comes from
    // reading the lines. SQLite's own message must then be carried at the end of the text.
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    const auto broken = reports::get_ledger_data(db.path(), request(book, "101", "", ""));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.failure(),
              bookkeeping::error(QStringLiteral("データベースエラー"),
                                 QStringLiteral("元帳データの取得に失敗しました: no such table: "
                                                "journal_details")));
}

TEST_F(LedgerTest, TotalsBeyondSixtyFourBitsAreRefusedNeverWrapped) {
    // The entries are lopsided on purpose, with 1 yen on 401 each time, so that the large amounts
    // fall on 101 alone. Its balance goes from MAX to MAX + 10 and back to MAX, and the three
    // requests below cut this sequence at different places.
    db.post(book, "2024-01-01", QStringLiteral("a"), {{"debit", 101, MAX}, {"credit", 401, 1}});
    db.post(book, "2024-01-02", QStringLiteral("b"), {{"debit", 101, 10}, {"credit", 401, 1}});
    db.post(book, "2024-01-03", QStringLiteral("c"), {{"credit", 101, 10}, {"debit", 401, 1}});
    const bookkeeping::Failure overflow = bookkeeping::error(
        QStringLiteral("エラー"),
        QStringLiteral("金額の合計が扱える範囲を超えるため、元帳を作成できません。"));

    // The running balance passes the maximum on 01-02.
    const auto running = reports::get_ledger_data(db.path(), request(book, "101", "", ""));
    // The last balance would fit again after the credit of 10, but the line of 01-02 has to show
    // MAX + 10. One balance that cannot be held refuses the whole ledger.
    ASSERT_FALSE(running.ok());
    EXPECT_EQ(running.failure(), overflow);

    // Carried forward over all three the debits exceed 64 bits but the balance does not.
    const auto exact = reports::get_ledger_data(db.path(), request(book, "101", "2024-01-04", ""));
    // Debits of MAX + 10 less credits of 10 leave exactly MAX. Summing the debits in 64 bits first
    // would fail here, so the limit has to apply to the resulting balance and not to the totals on
    // the way.
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact->opening_balance, MAX);

    // Carried forward over the first two only, the balance itself is too large.
    const auto opening =
        reports::get_ledger_data(db.path(), request(book, "101", "2024-01-03", ""));
    // Without the credit of the third entry the opening balance is MAX + 10, and it is refused
    // with the same message as a running balance.
    ASSERT_FALSE(opening.ok());
    EXPECT_EQ(opening.failure(), overflow);
}

TEST_F(LedgerTest, CsvOfAnAccountWithoutLinesHasFiveRecords) {
    // Both dates are left open, and the CSV must then write the two outermost dates in the period
    // record rather than leave it blank. The five records are account, period, an empty one, the
    // column heads and the opening balance.
    const auto ledger = reports::get_ledger_data(db.path(), request(book, "101 - 現金", "", ""));
    ASSERT_TRUE(ledger.ok());
    const QString path = db.dir() + QStringLiteral("/元帳.csv");
    ASSERT_TRUE(reports::export_ledger_csv(db.path(), path, *ledger).ok());
    EXPECT_EQ(read_file(path), QByteArray("\xEF\xBB\xBF"
                                          "勘定科目: 現金\r\n"
                                          "期間: 0000-01-01 から 9999-12-31\r\n"
                                          "\r\n"
                                          "日付,摘要,借方,貸方,残高\r\n"
                                          ",前期繰越,,,0\r\n"));
}

TEST_F(LedgerTest, CsvRecordsFollowTheLedger) {
    // Falls on the day before the start, so it appears in the CSV only as the opening balance of
    // -2000. The lines go on from there: -2000 - 500 = -2500, then -2500 + 1800 = -700.
    db.post(book, "2024-03-31", QStringLiteral("繰越分"),
            {{"credit", 101, 2000}, {"debit", 401, 2000}});
    db.post(book, "2024-04-01", QStringLiteral("家賃, \"4月\"\n支払"),
            {{"credit", 101, 500}, {"debit", 525, 500}});
    db.post(book, "2024-04-02", QStringLiteral("入金"),
            {{"debit", 101, 1800}, {"credit", 401, 1800}});
    const auto ledger = reports::get_ledger_data(
        db.path(), request(book, "101 - 現金", "2024-04-01", "2024-04-30"));
    ASSERT_TRUE(ledger.ok());
    const QString path = db.dir() + QStringLiteral("/元帳.csv");
    ASSERT_TRUE(reports::export_ledger_csv(db.path(), path, *ledger).ok());
    // The line break inside the description stays a bare line feed while records end in CR LF.
    // Quotes within the field are doubled, and the counter account is part of the same quoted
    // field.
    EXPECT_EQ(read_file(path),
              QByteArray("\xEF\xBB\xBF"
                         "勘定科目: 現金\r\n"
                         "期間: 2024-04-01 から 2024-04-30\r\n"
                         "\r\n"
                         "日付,摘要,借方,貸方,残高\r\n"
                         ",前期繰越,,,-2000\r\n"
                         "2024-04-01,\"家賃, \"\"4月\"\"\n支払 (地代家賃)\",,500,-2500\r\n"
                         "2024-04-02,入金 (売上),1800,,-700\r\n"));
}

TEST_F(LedgerTest, CsvLeavesBothColumnsEmptyForALineOfAnotherType) {
    db.post(book, "2024-04-01", QStringLiteral("入金"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    // The amount of 40 goes into neither column, yet the record is still written and repeats the
    // balance of 1000. The next line counts on from that, 1000 - 300 = 700.
    db.post(book, "2024-04-02", QStringLiteral("取込"), {{"other", 101, 40}, {"credit", 401, 40}});
    db.post(book, "2024-04-03", QStringLiteral("支払"),
            {{"credit", 101, 300}, {"debit", 525, 300}});
    const auto ledger = reports::get_ledger_data(db.path(), request(book, "101", "", ""));
    ASSERT_TRUE(ledger.ok());
    const QString path = db.dir() + QStringLiteral("/元帳.csv");
    ASSERT_TRUE(reports::export_ledger_csv(db.path(), path, *ledger).ok());
    // Compares just the end of the file, from the opening balance on, since the records above it
    // are covered by the other CSV tests.
    EXPECT_TRUE(
        read_file(path).endsWith(",前期繰越,,,0\r\n"
                                 "2024-04-01,入金 (売上),1000,,1000\r\n"
                                 "2024-04-02,取込 (売上),,,1000\r\n"
                                 "2024-04-03,支払 (地代家賃),,300,700\r\n"));
}

// Descriptions and account names may come from a book file; a spreadsheet must not run them.
TEST_F(LedgerTest, CsvTextThatLooksLikeAFormulaIsQuoted) {
    // The names are changed in the database itself, so they reach the export the way names from a
    // foreign book file would.
    db.exec(QStringLiteral("UPDATE accounts SET name = '=HYPERLINK(\"x\")' WHERE book_id = %1 AND "
                           "code = 401")
                .arg(raw(book)));
    db.exec(QStringLiteral("UPDATE accounts SET name = '-現金' WHERE book_id = %1 AND code = 101")
                .arg(raw(book)));
    // The descriptions go through the leading characters "=", "@", "+", tab, carriage return and
    // "-". The entry without a description begins with the bracket of its counter account, and
    // "a=1" has its sign in the middle, so these two must come out without an apostrophe.
    db.post(book, "2024-04-01", QStringLiteral("=1+1"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-04-02", QStringLiteral("@SUM(A1),x"), {{"debit", 101, 2}});
    db.post(book, "2024-04-03", QStringLiteral("+81 3"), {{"credit", 101, 3}, {"debit", 102, 3}});
    db.post(book, "2024-04-04", QStringLiteral("\t=tab"), {{"debit", 101, 4}});
    db.post(book, "2024-04-05", QStringLiteral("\r=cr"), {{"debit", 101, 5}});
    db.post(book, "2024-04-06", std::nullopt, {{"debit", 101, 6}, {"credit", 401, 6}});
    db.post(book, "2024-04-07", QStringLiteral("a=1"), {{"credit", 101, 7}, {"debit", 102, 7}});
    db.post(book, "2024-04-08", QStringLiteral("-"), {{"credit", 101, 1}, {"debit", 102, 1}});
    const auto ledger = reports::get_ledger_data(db.path(), request(book, "101", "", ""));
    ASSERT_TRUE(ledger.ok());
    const QString path = db.dir() + QStringLiteral("/元帳.csv");
    ASSERT_TRUE(reports::export_ledger_csv(db.path(), path, *ledger).ok());
    // The apostrophe goes in front of the text before the CSV quoting is applied: "=1+1" with its
    // counter account gets both, the tab text only the apostrophe, and the carriage return forces
    // quotes as well. Balances are numbers and take no part in this.
    EXPECT_EQ(read_file(path), QByteArray("\xEF\xBB\xBF"
                                          "勘定科目: -現金\r\n"
                                          "期間: 0000-01-01 から 9999-12-31\r\n"
                                          "\r\n"
                                          "日付,摘要,借方,貸方,残高\r\n"
                                          ",前期繰越,,,0\r\n"
                                          "2024-04-01,\"'=1+1 (=HYPERLINK(\"\"x\"\"))\",1,,1\r\n"
                                          "2024-04-02,\"'@SUM(A1),x\",2,,3\r\n"
                                          "2024-04-03,'+81 3 (普通預金),,3,0\r\n"
                                          "2024-04-04,'\t=tab,4,,4\r\n"
                                          "2024-04-05,\"'\r=cr\",5,,9\r\n"
                                          "2024-04-06,\"(=HYPERLINK(\"\"x\"\"))\",6,,15\r\n"
                                          "2024-04-07,a=1 (普通預金),,7,8\r\n"
                                          "2024-04-08,'- (普通預金),,1,7\r\n"))
        << "the account line begins with its label, so no spreadsheet reads it as a formula";
}

TEST_F(LedgerTest, CsvThatCannotBeWrittenIsAnExportError) {
    const auto ledger = reports::get_ledger_data(db.path(), request(book, "101", "", ""));
    ASSERT_TRUE(ledger.ok());
    // The directory does not exist, so the file cannot be created. The failure has to come back as
    // a result with the export's own title.
    const auto written = reports::export_ledger_csv(
        db.path(), db.dir() + QStringLiteral("/no-such-dir/x.csv"), *ledger);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.failure().title, QStringLiteral("エクスポートエラー"));
    EXPECT_TRUE(written.failure().text.startsWith(
        QStringLiteral("ファイルの書き込み中にエラーが発生しました: ")));
    // The cause that follows the fixed words depends on the system, so the test asks only that
    // there is one.
    EXPECT_GT(written.failure().text.size(),
              QStringLiteral("ファイルの書き込み中にエラーが発生しました: ").size());
}

// A ledger begun from the month sums and read page by page.
class PagedLedgerTest : public BookTest {
  protected:
    // The cache is a single instance for the whole process. It is emptied before and after each
    // test, because sums left from one test would decide whether the next one is read whole or in
    // pages.
    void SetUp() override { reports::MonthSumsCache::instance().forget(); }
    void TearDown() override { reports::MonthSumsCache::instance().forget(); }

    // Builds the sums from the database as it stands, so it has to follow the test's last write.
    // An ASSERT in a helper ends the helper and not the test: the test goes on with the failure
    // recorded.
    void keep_sums() const { ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path())); }

    LedgerRequest cash(const QString& start, const QString& end) const {
        return request(book, QStringLiteral("101"), start, end);
    }

    // WALK reads two lines at opening and never counts an account as small enough to be read
    // whole. WHOLE differs in the second value alone, a limit far above the number of lines in
    // these books, so the ledger comes complete at once.
    static constexpr reports::LedgerPaging WALK{2, 0};
    static constexpr reports::LedgerPaging WHOLE{2, 1 << 30};
};

// Month texts cut from odd stored dates can overlap ("2024" holds every date of 2024); whatever
// the page sizes, every line comes once, in order, with its balance.
TEST_F(PagedLedgerTest, PagesFollowOnExactlyOverMonthsAndOddDates) {
    // Compared as text, "2024-04" comes before "2024-04-01", "2024-04-1" falls between
    // "2024-04-01" and "2024-04-30", and "2024-04x" comes after them all. The array is not in that
    // order, so the order of posting does not hide a wrong sort.
    const char* const dates[] = {"2023-12-31", "2024",       "2024-01-01", "2024-01-31",
                                 "2024-02-01", "2024-04",    "2024-04-1",  "2024-04-01",
                                 "2024-04x",   "2024-04-30", "2024-06-15", "2025-01-01"};
    // The amount doubles with each date, from 1 to 2,048. On 101 a date adds a + 3a - 2a = 2a, so
    // a date that is skipped or read twice gives a balance that no other mistake in whole dates
    // can make up for.
    std::int64_t amount = 1;
    for (const char* date : dates) {
        db.post(book, date, QStringLiteral("取引"),
                {{"debit", 101, amount}, {"credit", 401, amount}});
        // Three lines of the tested account in one entry make page ends fall inside an entry for
        // some of the page sizes. The "memo" line takes up a place on a page but moves no balance,
        // and the entry after this one has no line on 101 at all.
        db.post(book, date, std::nullopt,
                {{"credit", 101, 2 * amount},
                 {"debit", 101, 3 * amount},
                 {"debit", 525, amount},
                 {"memo", 101, 7}});
        db.post(book, date, QStringLiteral("他科目"), {{"debit", 102, 9}, {"credit", 401, 9}});
        amount *= 2;
    }
    keep_sums();
    // Besides the open period and whole months, these take a start and an end in the middle of a
    // month, a period without a line between 2024-06-15 and 2025-01-01, and a start after the end.
    struct Period {
        const char* start;
        const char* end;
    } periods[] = {{"", ""},
                   {"2024-01-01", "2024-12-31"},
                   {"2024-04-01", "2024-04-30"},
                   {"2024-01-15", "2024-06-15"},
                   {"2024-06-16", "2024-12-31"},
                   {"2024-05-01", "2024-03-01"}};
    for (const auto& period : periods) {
        const QString start = period.start;
        const QString end = period.end;
        // The plain reading wants definite dates, so an open end is replaced by the earliest or
        // latest date text. It is the same for both pagings and the three page sizes, and so is
        // read once per period.
        const QStringList plain = testing_support::plain_ledger(
            db.path(), book, 101, start.isEmpty() ? bookkeeping::EARLIEST_DATE_TEXT : start,
            end.isEmpty() ? bookkeeping::LATEST_DATE_TEXT : end);
        for (const auto& paging : {WALK, WHOLE}) {
            for (const int page : {1, 2, 5}) {
                SCOPED_TRACE(testing::Message() << period.start << " .. " << period.end << " page "
                                                << page << " whole " << paging.whole_account_lines);
                EXPECT_EQ(testing_support::read_in_pages(db.path(), cash(start, end), paging, page),
                          plain);
            }
        }
    }
}

TEST_F(PagedLedgerTest, OnlyAWalkWithKeptSumsLeavesLinesForLater) {
    // Day n brings n yen. With the 100 of February as the opening, the second line stands at 100 +
    // 1 + 2 = 103 and the ninth at 100 + 45 = 145, so the last balance tells how far the ledger
    // was read.
    for (int day = 1; day <= 9; ++day)
        db.post(book, QStringLiteral("2024-03-0%1").arg(day), QStringLiteral("入金"),
                {{"debit", 101, day}, {"credit", 401, day}});
    db.post(book, "2024-02-01", QStringLiteral("前月"),
            {{"debit", 101, 100}, {"credit", 401, 100}});
    struct Case {
        bool kept;
        reports::LedgerPaging paging;
        bool more;
        const char* why;
    } cases[] = {
        {true, WALK, true, "kept sums: the first two lines now, the rest later"},
        {true, WHOLE, false, "an account with few lines is read whole"},
        {false, WALK, false, "without kept sums the ledger is read whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Needed in each round, because the sums of the case before would otherwise still be there
        // for the one that is to run without them.
        reports::MonthSumsCache::instance().forget();
        if (c.kept) keep_sums();
        const auto opened =
            reports::open_ledger(db.path(), cash("2024-03-01", "2024-03-31"), c.paging);
        // Two things are checked: that there was no failure, and that the result holds a ledger.
        // Reading that was stopped is also ok but holds none.
        ASSERT_TRUE(opened.ok() && *opened);
        const auto& begun = **opened;
        EXPECT_EQ(begun.ledger.opening_balance, 100);
        EXPECT_EQ(begun.ledger.account_name, QStringLiteral("現金"));
        EXPECT_EQ(begun.ledger.start_date, QStringLiteral("2024-03-01"));
        EXPECT_EQ(begun.more.has_value(), c.more);
        EXPECT_EQ(begun.ledger.transactions.size(), c.more ? 2u : 9u);
        EXPECT_EQ(begun.ledger.transactions.back().balance, c.more ? 103 : 145);
    }
}

// No balance may run on from a state of the database into another: a write between pages, the
// program's own or another's, makes the next page say so and leaves the ledger as it was.
TEST_F(PagedLedgerTest, AWriteBetweenPagesMeansStartingOver) {
    for (int day = 1; day <= 6; ++day)
        db.post(book, QStringLiteral("2024-03-0%1").arg(day), QStringLiteral("入金"),
                {{"debit", 101, day}, {"credit", 401, day}});
    // Both writes fall among or before the two lines already read: one on the first day of the
    // period, the other in the month that feeds the opening balance. A reader that merely went on
    // after its last line would miss them and carry a wrong balance forward.
    const std::function<void()> writes[] = {
        [this] {
            ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt,
                                            {"2024-03-01",
                                             QStringLiteral("追加"),
                                             {{QStringLiteral("101"), QStringLiteral("50")}},
                                             {{QStringLiteral("401"), QStringLiteral("50")}}})
                            .ok());
        },
        [this] {
            db.post(book, "2024-02-01", QStringLiteral("別の書き手"),
                    {{"debit", 101, 1000}, {"credit", 401, 1000}});
        },
    };
    for (const auto& write : writes) {
        // Done again for each write, since the write of the round before has moved the database on
        // from the sums kept then.
        keep_sums();
        auto opened = reports::open_ledger(db.path(), cash("2024-03-01", "2024-03-31"), WALK);
        ASSERT_TRUE(opened.ok() && *opened && (*opened)->more);
        // These are references into the opened result, so the page is added to the very ledger
        // that opening returned, and opened must outlive them.
        auto& [ledger, more] = **opened;
        const QStringList before = testing_support::describe(ledger);
        write();
        const auto page = reports::read_ledger_page(db.path(), *more, ledger, 10);
        ASSERT_TRUE(page.ok());
        // A changed book is an ordinary answer and not a failure. The caller gets a ledger without
        // new lines and a continuation that is not marked complete, and has to open the ledger
        // anew.
        EXPECT_EQ(*page, reports::PageRead::changed);
        EXPECT_EQ(testing_support::describe(ledger), before);
        EXPECT_FALSE(more->complete);
        // Begun again, it is the new state's.
        EXPECT_EQ(
            testing_support::read_in_pages(db.path(), cash("2024-03-01", "2024-03-31"), WALK, 2),
            testing_support::plain_ledger(db.path(), book, 101, "2024-03-01", "2024-03-31"));
    }
}

// A copy of the book changed apart and renamed over the database between two pages holds the same
// counter, pages and size: the next page still says the book changed.
TEST_F(PagedLedgerTest, AFileRenamedOverTheDatabaseBetweenPagesMeansStartingOver) {
    for (int day = 1; day <= 6; ++day)
        db.post(book, QStringLiteral("2024-03-0%1").arg(day), QStringLiteral("入金"),
                {{"debit", 101, day}, {"credit", 401, day}});
    // The copy has to be taken before either side is changed. One UPDATE on each then moves both
    // on by the same step while the contents part: the copy holds 1, 2, 3, 4, 7, 6 and the
    // database 1, 2, 3, 4, 5, 9.
    testing_support::TwinFile twin(db.path());
    twin.exec(QStringLiteral("UPDATE journal_details SET amount = 7 WHERE amount = 5"));
    db.exec(QStringLiteral("UPDATE journal_details SET amount = 9 WHERE amount = 6"));
    // The sums are built from the database after its own change, so at opening they are valid, and
    // the renamed file is the one thing that can make the page say the book changed.
    keep_sums();
    auto opened = reports::open_ledger(db.path(), cash("2024-03-01", "2024-03-31"), WALK);
    ASSERT_TRUE(opened.ok() && *opened && (*opened)->more);
    auto& [ledger, more] = **opened;
    const QStringList before = testing_support::describe(ledger);
    twin.put_in_place();
    const auto page = reports::read_ledger_page(db.path(), *more, ledger, 10);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(*page, reports::PageRead::changed);
    EXPECT_EQ(testing_support::describe(ledger), before);
    // No sums are rebuilt for the file now in place. Those kept belong to the old one, and the new
    // reading must still give the new file's amounts, 7 for the fifth day and 6 for the sixth.
    EXPECT_EQ(testing_support::read_in_pages(db.path(), cash("2024-03-01", "2024-03-31"), WALK, 2),
              testing_support::plain_ledger(db.path(), book, 101, "2024-03-01", "2024-03-31"));
}

TEST_F(PagedLedgerTest, ABalanceLeavingSixtyFourBitsOnALaterPageIsRefusedAndKeepsTheLedger) {
    db.post(book, "2024-01-01", QStringLiteral("a"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-01-02", QStringLiteral("b"), {{"debit", 101, 2}, {"credit", 401, 2}});
    // The first two lines stand at 1 and 3 and are read at opening. This third one would bring MAX
    // + 3, so the overflow comes up on the next page. The month's debits are beyond 64 bits as
    // well, yet keeping the sums and opening the ledger must succeed.
    db.post(book, "2024-01-03", QStringLiteral("c"), {{"debit", 101, MAX}, {"credit", 401, 1}});
    keep_sums();
    auto opened = reports::open_ledger(db.path(), cash("", ""), WALK);
    ASSERT_TRUE(opened.ok() && *opened && (*opened)->more);
    auto& [ledger, more] = **opened;
    const QStringList before = testing_support::describe(ledger);
    const auto page = reports::read_ledger_page(db.path(), *more, ledger, 10);
    ASSERT_FALSE(page.ok());
    EXPECT_EQ(
        testing_support::describe(page.failure()),
        QStringList{"error|エラー|金額の合計が扱える範囲を超えるため、元帳を作成できません。"});
    // The refusal must leave no half-read page behind: the ledger still has its two lines and
    // their balances.
    EXPECT_EQ(testing_support::describe(ledger), before);
}

TEST_F(PagedLedgerTest, ReadingTheWholeBookCanBeStopped) {
    testing_support::TempDatabase fresh;
    bench_support::GeneratorOptions options;
    // Enough entries for the reader to ask more than once whether to go on. No sums are kept here,
    // so opening has to read the ledger whole.
    options.entries = 5000;
    const BookId generated = bench_support::generate_book(fresh.path(), options);
    int asked = 0;
    const auto opened =
        reports::open_ledger(fresh.path(), request(generated, "101", "", ""), {},
                             [&asked](std::int64_t, std::int64_t) { return ++asked < 2; });
    ASSERT_TRUE(opened.ok());
    EXPECT_FALSE(opened->has_value());
    // The answer was yes the first time and no the second, and after the no the reader must not
    // ask again. Being stopped is no failure: the result is ok and holds no ledger.
    EXPECT_EQ(asked, 2);
}

// Read whole, a ledger tells how many of about how many of its lines are read, from the lines or
// the month sums, and stops when asked; its CSV tells how many records are written and, when
// stopped, makes no file and leaves the one already there.
TEST(LedgerProgress, ReadingAndWritingTellHowFarAndStop) {
    testing_support::TempDatabase db;
    bench_support::GeneratorOptions options;
    options.entries = 5000;
    const BookId book = bench_support::generate_book(db.path(), options);
    const LedgerRequest cash = request(book, "101", "", "");
    using Told = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // The pass without kept sums has to come first, because the sums built in the second one stay
    // in the cache until they are forgotten after the loop.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "from the month sums" : "from the lines");
        if (kept) {
            ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path()));
        }
        Told told;
        const auto read = reports::read_ledger(db.path(), cash, [&told](auto done, auto total) {
            told.emplace_back(done, total);
            return true;
        });
        ASSERT_TRUE(read.ok() && *read);
        const auto lines = static_cast<std::int64_t>((*read)->transactions.size());
        // Calls with a total of 0 may come first, while nothing is counted yet. From the first
        // real total on, that total must stay the same, and the lines done may neither fall back
        // nor pass it.
        const auto counted =
            std::find_if(told.begin(), told.end(), [](const auto& t) { return t.second > 0; });
        ASSERT_NE(counted, told.end());
        for (auto t = counted; t != told.end(); ++t) {
            EXPECT_EQ(t->second, counted->second);
            EXPECT_LE(t->first, t->second);
            if (t != counted) {
                EXPECT_GE(t->first, (t - 1)->first);
            }
        }
        // The total may be an estimate, but not one below the lines that are really there. The
        // check after it makes sure that progress was reported beyond the starting 0.
        EXPECT_GE(counted->second, lines);
        EXPECT_GT(told.back().first, 0);

        int asked = 0;
        const auto stopped = reports::read_ledger(
            db.path(), cash, [&asked](std::int64_t, std::int64_t) { return ++asked < 2; });
        ASSERT_TRUE(stopped.ok());
        EXPECT_FALSE(stopped->has_value());
    }
    // This test has no fixture to clear the cache, so it does so itself before going on to the
    // export.
    reports::MonthSumsCache::instance().forget();

    const auto ledger = reports::get_ledger_data(db.path(), cash);
    ASSERT_TRUE(ledger.ok());
    const auto lines = static_cast<std::int64_t>(ledger->transactions.size());
    const QString path = db.dir() + QStringLiteral("/元帳.csv");
    Told told;
    const auto written =
        reports::export_ledger_csv(db.path(), path, *ledger, [&told](auto done, auto total) {
            told.emplace_back(done, total);
            return true;
        });
    ASSERT_TRUE(written.ok() && *written);
    // The export reports before the first record and then after each 4,096: for 5,000 lines that
    // would be 0 and 4,096, each with the total of 5,000. There is no closing call in which done
    // equals the total.
    Told every_4096;
    for (std::int64_t done = 0; done < lines; done += 4096)
        every_4096.emplace_back(done, lines);
    EXPECT_EQ(told, every_4096);

    {
        // Puts known bytes in place of the finished export. The block closes the file, so the
        // bytes are on disk before the stopped export runs.
        QFile before(path);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write("before");
    }
    // Taken before the stopped export, so that a temporary file it left next to the target would
    // show as an additional name.
    const QStringList files = QDir(db.dir()).entryList(QDir::Files);
    // Says no at the first question. The result is then ok but empty, in contrast to the finished
    // export above, which holds a value.
    const auto stopped = reports::export_ledger_csv(
        db.path(), path, *ledger, [](std::int64_t, std::int64_t) { return false; });
    ASSERT_TRUE(stopped.ok());
    EXPECT_FALSE(stopped->has_value());
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), QByteArray("before"));
    EXPECT_EQ(QDir(db.dir()).entryList(QDir::Files), files) << "no file left behind";
}

}  // namespace
