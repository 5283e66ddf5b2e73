// The month sums kept for the database against the plain reading, after random sequences of the
// program's own writes and of writes it was not told of, over dates on month boundaries.
#include "reports/month_sums.h"

#include "bookfile/book_file.h"
#include "bookkeeping/date_text.h"
#include "generator.h"
#include "importing/import_write.h"
#include "journal/journal_store.h"
#include "reports/trial_balance.h"
#include "statements/statements.h"
#include "storage/database.h"
#include "storage/tracked_write.h"
#include "support/core_fixture.h"
#include "support/core_ledger_reading.h"
#include "support/core_plain_sums.h"
#include "support/core_twin_file.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QFile>

#include <functional>
#include <random>

namespace {

using reports::MonthSumsCache;
using testing_support::describe;

// Flattens a report to one line per figure, group totals ahead of their rows and the grand totals
// last, so a failed comparison shows which row differs. It overloads the describe() taken from
// testing_support, which prints the statement tables further down.
QStringList describe(const reports::TrialBalance& report) {
    QStringList out;
    for (const auto& group : report.groups) {
        out << group.category +
                   QStringLiteral(" %1 %2").arg(group.total_debit).arg(group.total_credit);
        for (const auto& row : group.rows)
            out << row.name + QStringLiteral(" %1 %2").arg(row.debit).arg(row.credit);
    }
    out << QStringLiteral("計 %1 %2").arg(report.grand_debit).arg(report.grand_credit);
    return out;
}

// First and last days of months, with a leap day, and one date before 2020, where the generated
// book is asked to begin. The reports are checked at these dates and the random writes use them
// too, so changes land right where a month is cut.
const char* const DATES[] = {"2019-12-31", "2020-01-01", "2020-01-31", "2020-02-01",
                             "2020-02-29", "2021-03-01", "2021-03-31", "2021-04-01",
                             "2022-12-31", "2023-01-01", "2023-06-15", "2023-12-31"};

// A whole year, a whole month, a span that starts and ends inside a month, a single day, the year
// before the generated book, and several years at once. The third one cannot be answered from
// whole months alone: 2021-02-15 and 2022-03-14 each leave part of a month to be counted by date.
const statements::Period PERIODS[] = {
    {"2020-01-01", "2020-12-31"}, {"2021-03-01", "2021-03-31"}, {"2021-02-15", "2022-03-14"},
    {"2023-01-01", "2023-01-01"}, {"2019-01-01", "2019-12-31"}, {"2020-02-01", "2023-12-31"},
};

// Gives each test a generated book in a temporary database. The cache of month sums is one
// instance shared by the whole process, so it is emptied before and after each test; otherwise
// sums read from one test's database could reach the next.
class MonthSumsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MonthSumsCache::instance().forget();
        bench_support::GeneratorOptions options;
        options.entries = 1500;
        options.first_year = 2020;
        options.years = 4;
        book = bench_support::generate_book(db.path(), options);
        // Lines the reports must leave alone or count exactly: another type, a huge amount.
        db.exec("UPDATE journal_details SET type = 'memo' WHERE id % 97 = 0");
        // The amount is 2^62, so two such lines on the one account add up to 2^63, one more than a
        // signed 64-bit integer holds. Sums must therefore be kept in a form that survives this,
        // and a trial balance may rightly be refused on some dates.
        db.exec(QStringLiteral(
            "INSERT INTO journal_details (entry_id, account_id, type, amount)"
            " SELECT id, (SELECT MIN(id) FROM accounts), 'debit', 4611686018427387904"
            " FROM journal_entries WHERE id % 500 = 0"));
    }
    void TearDown() override { MonthSumsCache::instance().forget(); }

    // Tells whether the cache would serve its sums for the file as it is now; current() gives null
    // when it would not. The check runs on a new connection inside a read transaction, which is
    // rolled back on return, so asking changes nothing.
    bool kept_sums_match() const {
        SQLite::Database connection = storage::open_database(db.path());
        SQLite::Transaction read(connection);
        return MonthSumsCache::instance().current(connection) != nullptr;
    }

    // Every report over every date and period, against the plain reading.
    void expect_plain_figures() const {
        // Makes no assumption about the cache: the figures must equal the plain reading both when
        // the kept sums apply and when they are stale. That is why the tests call this after every
        // kind of write and not only after a rebuild.
        for (const char* date : DATES) {
            SCOPED_TRACE(date);
            const auto report = reports::generate_trial_balance(db.path(), book, date);
            const auto plain = reports::group_trial_balance(
                testing_support::plain_account_sums(db.path(), book, date));
            // With the huge lines in the book a balance can pass 64 bits. Both readings must then
            // refuse, and neither may refuse alone.
            ASSERT_EQ(report.ok(), plain.ok());
            if (report.ok()) {
                EXPECT_EQ(describe(*report), describe(*plain));
            }
        }
        for (const auto& period : PERIODS) {
            SCOPED_TRACE(period.start.toStdString() + " .. " + period.end.toStdString());
            const auto sums = statements::read_period_sums(db.path(), book, period,
                                                           statements::WithBefore::yes, 4);
            // Unlike the trial balance above, reading the period sums has to succeed even with the
            // huge lines present.
            ASSERT_TRUE(sums.ok());
            const auto plain = testing_support::plain_sums(db.path(), book, period, 4);
            EXPECT_EQ(describe(statements::trial_balance_sheet(*sums)),
                      describe(statements::trial_balance_sheet(plain)));
            EXPECT_EQ(describe(statements::balance_sheet(*sums)),
                      describe(statements::balance_sheet(plain)));
            EXPECT_EQ(describe(statements::monthly_trend(*sums).table),
                      describe(statements::monthly_trend(plain).table));
        }
    }

    // The ledgers of a busy, a credit-normal and a quiet account over every period, begun and
    // read page by page both by walking the dates and through the account's index, against the
    // plain reading.
    void expect_plain_ledgers() const {
        std::vector<statements::Period> periods(std::begin(PERIODS), std::end(PERIODS));
        // Adds the widest period the program's dates allow, so that entries outside the listed
        // periods are read as well.
        periods.push_back({bookkeeping::EARLIEST_DATE_TEXT, bookkeeping::LATEST_DATE_TEXT});
        for (const std::int64_t code :
             {std::int64_t{101}, std::int64_t{401}, bench_support::QUIET_ACCOUNT_CODE}) {
            for (const auto& period : periods) {
                SCOPED_TRACE(testing::Message() << code << " " << period.start.toStdString()
                                                << " .. " << period.end.toStdString());
                reports::LedgerRequest request;
                request.account = QString::number(code);
                request.start_date = period.start;
                request.end_date = period.end;
                request.book_id = book;
                const QStringList plain =
                    testing_support::plain_ledger(db.path(), book, code, period.start, period.end);
                // The two calls differ only in the second number in the braces: 0 has the dates
                // walked and 1 << 30 has the account's index used. Fixing it at both extremes
                // tests both paths for each account, however many lines it has.
                EXPECT_EQ(testing_support::read_in_pages(db.path(), request, {3, 0}, 40), plain)
                    << "walking the dates";
                EXPECT_EQ(testing_support::read_in_pages(db.path(), request, {3, 1 << 30}, 40),
                          plain)
                    << "through the account's index";
            }
        }
    }

    // Picks an entry at random. The remainder keeps the offset between 0 and the count less one,
    // so a row is found as long as the journal has entries. The number comes from SQLite's own
    // random(), not from the fixture's seeded generator.
    std::int64_t any_entry() {
        return db.scalar(
            QStringLiteral("SELECT id FROM journal_entries ORDER BY id LIMIT 1 "
                           "OFFSET abs(random()) % (SELECT COUNT(*) FROM "
                           "journal_entries)"));
    }

    QString any_date() { return QString::fromLatin1(DATES[random() % std::size(DATES)]); }

    // A balanced entry with one line on each side. The two accounts are drawn independently, so
    // the same account can stand on both sides, and the amount runs from 1 to 900000, never zero.
    journal::EntryDraft draft() {
        const QString codes[] = {"101", "102", "201", "301", "401", "501", "556"};
        const QString debit = codes[random() % std::size(codes)];
        const QString credit = codes[random() % std::size(codes)];
        const QString amount = QString::number(1 + random() % 900000);
        return {any_date(), QStringLiteral("差分"), {{debit, amount}}, {{credit, amount}}};
    }

    // Runs sql in a transaction the program tracks, committed or rolled back.
    void tracked(const QString& sql, bool commit = true) const {
        SQLite::Database connection = storage::open_database(db.path());
        connection.exec("PRAGMA foreign_keys = ON");
        SQLite::Transaction transaction(connection);
        // Created after the transaction begins and before the SQL runs, so that the write is
        // followed from its start.
        storage::TrackedWrite write(connection);
        connection.exec(storage::utf8(sql));
        // The commit goes through the tracked write, which is how the cache hears of it. When
        // commit is false both objects just leave scope, and the transaction rolls back as it is
        // destroyed.
        if (commit) write.commit(transaction);
    }

    // Puts back a copy of the database as it was, as a restore does.
    void restore(const QString& from) const {
        SQLite::Database source(storage::utf8(from), SQLite::OPEN_READONLY);
        SQLite::Database target = storage::open_database(db.path());
        // The destination comes first in this call. The pages are overwritten through a connection
        // of its own, and the cache is told nothing.
        sqlite3_backup* copy =
            sqlite3_backup_init(target.getHandle(), "main", source.getHandle(), "main");
        ASSERT_NE(copy, nullptr);
        // A step of -1 copies all remaining pages in one go, and a complete copy reports
        // SQLITE_DONE rather than SQLITE_OK.
        EXPECT_EQ(sqlite3_backup_step(copy, -1), SQLITE_DONE);
        // Has to happen while both connections are still open; they close at the end of this
        // function.
        sqlite3_backup_finish(copy);
    }

    testing_support::TempDatabase db;
    // Can change during a test: opening a saved book over the old one may give another id, and a
    // restore brings the generated one back.
    BookId book{0};
    // The fixed seed keeps the draws made from this generator the same from run to run.
    std::mt19937 random{20261218};
};

// Takes 80 random steps and keeps a small model beside the cache: fresh says whether the kept sums
// should still apply. After each step the cache must agree with the model, and the reports must
// agree with the plain reading whatever the model says.
TEST_F(MonthSumsTest, FiguresStayExactThroughTrackedAndUntoldWrites) {
    // A copy of the book as generated, for the restore.
    const QString copy = db.dir() + QStringLiteral("/copy.db");
    {
        SQLite::Database source = storage::open_database(db.path());
        // VACUUM INTO writes a compact copy to a new file. SetUp has already run, so the copy
        // includes the memo lines and the huge amounts.
        source.exec("VACUUM INTO '" + storage::utf8(copy) + "'");
    }
    // SetUp emptied the cache, so nothing applies until the first rebuild.
    EXPECT_FALSE(kept_sums_match());
    ASSERT_TRUE(MonthSumsCache::instance().rebuild(db.path()));
    ASSERT_TRUE(kept_sums_match());
    expect_plain_figures();
    expect_plain_ledgers();

    const BookId generated = book;
    bool fresh = true;
    for (int step = 0; step < 80; ++step) {
        const int kind = static_cast<int>(random() % 14);
        SCOPED_TRACE(testing::Message() << "step " << step << " kind " << kind);
        // Stays true for the program's own writes, and also for those that leave the file
        // unchanged: the refused save in case 1 and the rollback in case 7. Writes made behind the
        // cache's back set it to false.
        bool told = true;
        switch (kind) {
            case 0:
                ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt, draft()).ok());
                break;
            case 1:  // refused for an entry with lines the editor cannot show, which changes
                     // nothing
                (void)journal::save_entry(db.path(), book, EntryId{any_entry()}, draft());
                break;
            case 2:
                ASSERT_TRUE(journal::delete_entry(db.path(), book, EntryId{any_entry()}).ok());
                break;
            case 3: {
                // The ids are looked up at each step because the book itself may have been
                // replaced by an earlier one.
                const auto account = db.account_id(book, 101);
                const auto other = db.account_id(book, 401);
                const std::vector<importing::ImportEntry> entries = {
                    {any_date(),
                     QStringLiteral("取込"),
                     {{account, true, 5000}, {other, false, 5000}}},
                    {any_date(), std::nullopt, {{other, true, 70}, {account, false, 70}}}};
                ASSERT_TRUE(importing::write_entries(db.path(), book, entries).ok());
                break;
            }
            case 4:  // the entry's lines go by the cascade, after the entry
                tracked(
                    QStringLiteral("DELETE FROM journal_entries WHERE id = %1").arg(any_entry()));
                break;
            case 5:
                // Moves the entry's amounts to another month without touching any of its lines, so
                // sums that followed only journal_details would miss it. The date drawn may also
                // be the one the entry already has.
                tracked(QStringLiteral("UPDATE journal_entries SET entry_date = '%1' WHERE id = %2")
                            .arg(any_date())
                            .arg(any_entry()));
                break;
            case 6:
                // Changes account, amount and type in one statement, so the old figures must be
                // taken out before the new ones go in. A line can also start to count: id 291 is a
                // multiple of 97, so SetUp made it a memo, and a multiple of 3, so this turns it
                // into a credit.
                tracked(QStringLiteral(
                            "UPDATE journal_details SET account_id = %1, amount = amount + 7,"
                            " type = CASE id % 3 WHEN 0 THEN 'credit' ELSE type END"
                            " WHERE entry_id = %2")
                            .arg(raw(db.account_id(book, 556)))
                            .arg(any_entry()));
                break;
            case 7:  // written, then rolled back: nothing to take over
                tracked(QStringLiteral("DELETE FROM journal_details WHERE entry_id = %1")
                            .arg(any_entry()),
                        false);
                break;
            case 8:  // another connection, as the sqlite3 shell or another copy would write
                db.exec(QStringLiteral("UPDATE journal_details SET amount = amount * 3 WHERE id = "
                                       "(SELECT MIN(id) FROM journal_details WHERE entry_id = %1)")
                            .arg(any_entry()));
                told = false;
                break;
            case 9:
                // The new account has no lines and alters no amount, but the file was written
                // without the cache knowing, so the sums must still be given up. Adding the step
                // to 9000 gives each new account its own code, apart from the 8000s used below.
                db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category) "
                                       "VALUES (%1, %2, '科目%2', '資産')")
                            .arg(raw(book))
                            .arg(9000 + step));
                told = false;
                break;
            case 10:
                db.post(book, any_date(), QStringLiteral("直接"),
                        {{"debit", 102, 123}, {"credit", 201, 123}});
                told = false;
                break;
            case 11:
                restore(copy);
                // The restored file holds the book under its original id, which an earlier
                // reopening may have replaced.
                book = generated;
                told = false;
                break;
            case 12: {  // the book saved to a file and opened again over itself
                const QString file = db.dir() + QStringLiteral("/book.accbook");
                // Clears the file left by an earlier step of this kind.
                QFile::remove(file);
                ASSERT_TRUE(
                    bookfile::save_book(db.path(), book, QStringLiteral("差分帳簿"), file).ok());
                // The callback agrees to whatever it is asked. A successful result can still hold
                // no book, so both layers are checked before the id is taken.
                const auto opened =
                    bookfile::open_book_file(db.path(), file, [](const QString&) { return true; });
                ASSERT_TRUE(opened.ok() && opened->has_value());
                book = (*opened)->id;
                told = false;
                break;
            }
            default:  // an account added and deleted again
                // Leaves the accounts as they were, but only after two writes the cache was not
                // told of, so the sums count as stale although no figure differs.
                db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category) "
                                       "VALUES (%1, %2, '仮%2', '費用')")
                            .arg(raw(book))
                            .arg(8000 + step));
                db.exec(QStringLiteral("DELETE FROM accounts WHERE book_id = %1 AND code = %2")
                            .arg(raw(book))
                            .arg(8000 + step));
                told = false;
                break;
        }
        // Sums that went stale stay so, whatever is told after, until they are read again.
        fresh = fresh && told;
        // Checks both directions: stale sums must not be served, and a tracked write must not
        // throw good sums away.
        EXPECT_EQ(kept_sums_match(), fresh);
        // Rebuilds only about one time in three, so that stale stretches last several steps and
        // tracked writes also fall on sums that are already stale.
        if (!fresh && random() % 3 == 0) {
            ASSERT_TRUE(MonthSumsCache::instance().rebuild(db.path()));
            fresh = true;
            EXPECT_TRUE(kept_sums_match());
        }
        expect_plain_figures();
        expect_plain_ledgers();
    }
}

TEST_F(MonthSumsTest, ABookWithADateThatIsNoTextIsReadPlainly) {
    ASSERT_TRUE(MonthSumsCache::instance().rebuild(db.path()));
    // The x'...' form is a BLOB literal, and SQLite neither converts it to text in a text column
    // nor sorts it among text: a BLOB comes after every string. The reports must treat such an
    // entry just as the plain reading does.
    tracked(QStringLiteral("UPDATE journal_entries SET entry_date = x'323032302d30322d3031'"
                           " WHERE id = %1")
                .arg(any_entry()));
    // The change was tracked, so the sums still apply even though one date is not text.
    EXPECT_TRUE(kept_sums_match());
    expect_plain_figures();
    expect_plain_ledgers();
}

// A copy of the book with a change of its own, renamed over the database after the sums were
// read, as a sync tool does: same counter, pages and size. The reports read the book itself.
TEST_F(MonthSumsTest, AFileRenamedOverTheDatabaseIsNotTakenForTheOneSummed) {
    // Builds an UPDATE that moves a single line from one account to another. The last argument is
    // the SQL aggregate, MIN or MAX, that picks the line by its id.
    const auto move_line = [this](std::int64_t from_code, std::int64_t to_code, const char* which) {
        return QStringLiteral(
                   "UPDATE journal_details SET account_id = %1 WHERE id = (SELECT %3(id)"
                   " FROM journal_details WHERE account_id = %2)")
            .arg(raw(db.account_id(book, to_code)))
            .arg(raw(db.account_id(book, from_code)))
            .arg(QString::fromLatin1(which));
    };
    testing_support::TwinFile twin(db.path());
    // Each file gets exactly one update of the same shape but on different accounts. The two thus
    // stay alike from outside while their figures differ, and the order matters: the sums are read
    // only after both changes are in.
    twin.exec(move_line(101, 102, "MIN"));
    db.exec(move_line(401, 556, "MAX"));
    ASSERT_TRUE(MonthSumsCache::instance().rebuild(db.path()));
    ASSERT_TRUE(kept_sums_match());
    twin.put_in_place();
    EXPECT_FALSE(kept_sums_match());
    expect_plain_figures();
    expect_plain_ledgers();
}

// SQLite leaves the counter where it was when a commit writes no page. Were such a commit told,
// the sums would stand one write past the file, and another program's next write would pass for
// that one.
TEST_F(MonthSumsTest, ACommitThatChangedNothingLeavesTheSumsWhereTheFileIs) {
    // Each case commits through the tracked path without changing any stored value. The first
    // passes empty SQL, so nothing runs between BEGIN and COMMIT.
    const struct {
        const char* why;
        std::function<void()> commit;
    } cases[] = {
        {"nothing between BEGIN and COMMIT", [this] { tracked({}); }},
        {"a DELETE that matches nothing",
         [this] { tracked(QStringLiteral("DELETE FROM journal_details WHERE id = -1")); }},
        {"an UPDATE to the values held",
         [this] {
             tracked(QStringLiteral("UPDATE journal_entries SET description = description"));
         }},
        {"an import of no entries",
         [this] { ASSERT_TRUE(importing::write_entries(db.path(), book, {}).ok()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Needed in each round, since the untold write that ends the previous one leaves the sums
        // stale.
        ASSERT_TRUE(MonthSumsCache::instance().rebuild(db.path()));
        c.commit();
        EXPECT_TRUE(kept_sums_match());
        // Plays the other program's next write. Say the file's counter is 7: the empty commit
        // leaves it at 7, and this write makes it 8. Had the sums been moved on to 8 by the empty
        // commit, they would now wrongly match. A debit line is used so that a figure really
        // changes.
        db.exec(
            QStringLiteral("UPDATE journal_details SET amount = amount + 1 WHERE id = "
                           "(SELECT MIN(id) FROM journal_details WHERE type = 'debit')"));
        EXPECT_FALSE(kept_sums_match());
        expect_plain_figures();
    }
}

// A month is the first seven characters of a date, and a shorter text is kept whole.
TEST(MonthText, CutsAtSevenCharactersAndBoundsTheMonthFromAbove) {
    EXPECT_EQ(reports::month_text("2024-02-29"), "2024-02");
    EXPECT_EQ(reports::month_text("2024"), "2024");
    // Characters are counted, not bytes: each full-width digit takes three bytes in UTF-8, so the
    // seven kept here take fifteen.
    EXPECT_EQ(reports::month_text("２０２４-02-01"), "２０２４-02");
    // The bound is made by raising the last character by one, and the character after 9 is a
    // colon. It is no real month, but any text starting with 2024-09 sorts below it.
    EXPECT_EQ(reports::next_month("2024-09"), "2024-0:");
    EXPECT_LT(std::string("2024-09-30"), reports::next_month("2024-09"));
    // Holds even for text that goes on with very high bytes, because the comparison is settled at
    // the seventh character.
    EXPECT_LT(std::string("2024-09\xEF\xBF\xBF"), reports::next_month("2024-09"));
    EXPECT_TRUE(reports::is_plain_date("2024-02-29"));
    EXPECT_FALSE(reports::is_plain_date("2024-2-29"));
}

}  // namespace
