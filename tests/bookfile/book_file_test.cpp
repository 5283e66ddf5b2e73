/*
 * Tests saving one book to a file of its own and opening such a file into the application
 * database. Saving renumbers the ids and puts a finished file in place of the target. Opening
 * checks the file, asks through a callback before replacing a book of the same name, and copies
 * the rows under new ids. Most tests take db.snapshot() first and compare it afterwards, because a
 * failed, declined or stopped operation must leave the application database unchanged. Input files
 * are built with plain SQL, so they can hold contents that saving would not produce.
 */
#include "bookfile/book_file.h"

#include "storage/database.h"
#include "storage/schema.h"
#include "support/core_fixture.h"
#include "support/core_owned_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <string>

#include <unistd.h>

namespace {

using testing_support::BookTest;
using testing_support::TempDatabase;

// Common start of the messages for a failed open; the cases below append the detail they expect.
const QString IMPORT_FAILED = QStringLiteral("データのインポートに失敗しました: ");

// Every row of a book file's tables, ids included, in stored order.
QString rows(const QString& path, const std::string& sql) {
    // Opened read-only, so looking at a file cannot create or change it. Cells are joined with |
    // and rows with line breaks, as in "1|テスト帳簿"; no rows give an empty string. A null and the
    // text NULL look the same in the result.
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, sql);
    QStringList out;
    while (query.executeStep()) {
        QStringList cells;
        for (int i = 0; i < query.getColumnCount(); ++i) {
            const auto column = query.getColumn(i);
            cells << (column.isNull() ? QStringLiteral("NULL")
                                      : QString::fromStdString(column.getString()));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

// The contents of a book as a user sees them, without ids, for comparing two databases.
QString book_contents(const QString& path, BookId book) {
    // Three parts separated by # lines: the name, the accounts by code, then one row per journal
    // line. Accounts appear by code instead of id, which makes two databases comparable. The inner
    // joins leave out an entry that has no lines, so tests that care about such entries count them
    // separately.
    const std::string id = std::to_string(raw(book));
    return rows(path, "SELECT name FROM books WHERE id = " + id) + "\n#\n" +
           rows(path,
                "SELECT code, name, category, IFNULL(subcategory, 'NULL') FROM accounts "
                "WHERE book_id = " +
                    id + " ORDER BY code") +
           "\n#\n" +
           rows(path,
                "SELECT e.entry_date, IFNULL(e.description, 'NULL'), d.type, d.amount, a.code "
                "FROM journal_entries e JOIN journal_details d ON d.entry_id = e.id "
                "JOIN accounts a ON a.id = d.account_id WHERE e.book_id = " +
                    id + " ORDER BY e.id, d.id");
}

// A book file made directly with SQL, for files this program would never write.
void make_file(const QString& path, const std::string& sql) {
    // The connection closes on return, so the file is complete before a test opens it or copies
    // it.
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

// Uses the program's own table definitions, with the plain account key that book files have, so
// these test files follow the schema when it changes.
std::string valid_tables() {
    return storage::book_tables_sql(storage::AccountKeyOnLines::plain);
}

// One book "外部帳簿" with two accounts and one balanced entry.
std::string small_book() {
    // The ids start at 1 on purpose: they clash with ids already in use in the fixture's database,
    // so a copy that kept them would fail or mix up books.
    return valid_tables() +
           "INSERT INTO books (id, name) VALUES (1, '外部帳簿');"
           "INSERT INTO accounts (id, book_id, code, name, category, subcategory) VALUES "
           "(1, 1, 101, '現金', '資産', '流動資産'), (2, 1, 401, '売上', '収益', NULL);"
           "INSERT INTO journal_entries (id, book_id, entry_date, description) VALUES "
           "(1, 1, '2024-04-01', '売上計上');"
           "INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES "
           "(1, 1, 'debit', 1000), (1, 2, 'credit', 1000);";
}

// Builds the callback that answers the replace question. The counter is held by pointer and must
// outlive the callback; passing none means the test does not care how often it is asked.
bookfile::ConfirmReplace answer(bool yes, int* asked = nullptr) {
    return [yes, asked](const QString&) {
        if (asked) ++*asked;
        return yes;
    };
}

// Adds a folder for book files, apart from the one with the application database, so that
// leftovers in either can be seen by listing it.
class BookFileTest : public BookTest {
  protected:
    QTemporaryDir files;
    QString file(const char* name) const { return files.filePath(QString::fromUtf8(name)); }

    // Turns the result into one string, empty on success and the message on failure, so a test can
    // state either outcome with a single comparison.
    QString save(const QString& path) {
        const auto saved = bookfile::save_book(db.path(), book, QStringLiteral("テスト帳簿"), path);
        return saved ? QString() : saved.failure().text;
    }
};

TEST_F(BookFileTest, SavesTheBookWithNewIdsInCodeAndStoredOrder) {
    db.post(book, QStringLiteral("2024-01-05"), QStringLiteral("開業"),
            {{"debit", 101, 50000}, {"credit", 301, 50000}});
    db.post(book, QStringLiteral("2024-01-06"), std::nullopt,
            {{"debit", 525, 800}, {"credit", 101, 800}});
    // An account added later with a smaller code still comes first in the file.
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category, subcategory) "
                           "VALUES (%1, 120, '前払費用', '資産', '')")
                .arg(raw(book)));
    db.post(book, QStringLiteral("2024-01-07"), QStringLiteral("前払"),
            {{"debit", 120, 300}, {"credit", 101, 300}});

    const QString path = file("book.accbook");
    ASSERT_EQ(save(path), QString());

    // The book gets id 1 in the file whatever its id was in the application.
    EXPECT_EQ(rows(path, "SELECT id, name FROM books"), QStringLiteral("1|テスト帳簿"));
    // Account ids follow the codes. Code 120 was inserted last but gets id 4, between 111 and 201,
    // which moves the later accounts up by one.
    EXPECT_EQ(rows(path, "SELECT id, book_id, code FROM accounts ORDER BY id"),
              QStringLiteral("1|1|101\n2|1|102\n3|1|111\n4|1|120\n5|1|201\n6|1|211\n7|1|301\n"
                             "8|1|401\n9|1|501\n10|1|521\n11|1|525"));
    EXPECT_EQ(rows(path,
                   "SELECT id, book_id, entry_date, IFNULL(description, 'NULL') "
                   "FROM journal_entries ORDER BY id"),
              QStringLiteral("1|1|2024-01-05|開業\n2|1|2024-01-06|NULL\n3|1|2024-01-07|前払"));
    // Lines must point at the new ids. The second line belongs to entry 1 and account 7, which is
    // code 301 in the list above; the fifth uses account 4, the late code 120.
    EXPECT_EQ(rows(path,
                   "SELECT id, entry_id, account_id, type, amount FROM journal_details "
                   "ORDER BY id"),
              QStringLiteral("1|1|1|debit|50000\n2|1|7|credit|50000\n3|2|11|debit|800\n"
                             "4|2|1|credit|800\n5|3|4|debit|300\n6|3|1|credit|300"));
    // The file's lines do not cascade from their account, and it has no users table.
    EXPECT_EQ(rows(path, "SELECT COUNT(*) FROM sqlite_schema WHERE name = 'users'"), "0");
    // Sorted by the table referred to, the first row is the key to accounts and the second the key
    // to journal_entries, which does cascade.
    EXPECT_EQ(rows(path,
                   "SELECT on_delete FROM pragma_foreign_key_list('journal_details') "
                   "ORDER BY \"table\""),
              QStringLiteral("NO ACTION\nCASCADE"));
}

// Plants a third line in an entry of this book that uses an account of another book. That account
// is not in the saved file, so the line has nothing to point at and is left out, while the entry
// keeps its own two lines.
TEST_F(BookFileTest, DropsLinesOfAccountsOutsideTheBook) {
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    const EntryId entry = db.post(book, QStringLiteral("2024-02-01"), QStringLiteral("混在"),
                                  {{"debit", 101, 100}, {"credit", 401, 100}});
    db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount) "
                           "VALUES (%1, %2, 'credit', 5)")
                .arg(raw(entry))
                .arg(raw(db.account_id(other, 102))));
    const QString path = file("book.accbook");
    ASSERT_EQ(save(path), QString());
    EXPECT_EQ(rows(path, "SELECT type, amount FROM journal_details ORDER BY id"),
              QStringLiteral("debit|100\ncredit|100"));
}

// The second save must start from nothing: adding to the earlier file would give a second book row
// or clash on id 1.
TEST_F(BookFileTest, SavingOverAnExistingBookFileReplacesIt) {
    const QString path = file("book.accbook");
    ASSERT_EQ(save(path), QString());
    db.post(book, QStringLiteral("2024-03-01"), QStringLiteral("追加"),
            {{"debit", 101, 1}, {"credit", 401, 1}});
    ASSERT_EQ(save(path), QString());
    EXPECT_EQ(rows(path, "SELECT id, name FROM books"), QStringLiteral("1|テスト帳簿"));
    EXPECT_EQ(rows(path, "SELECT description FROM journal_entries"), QStringLiteral("追加"));
    // The listing also shows that no temporary file remains beside the target.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{"book.accbook"});
}

TEST_F(BookFileTest, AFailedSaveLeavesTheChosenPathAsItWas) {
    const QString path = file("keep.accbook");
    {
        QFile existing(path);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("earlier contents");
    }
    const QString before = db.snapshot();
    // Removing a table the save has to read makes it fail after it has begun. The "app." in the
    // message is the name under which the application database is attached.
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    const QString dropped = db.snapshot();
    EXPECT_EQ(save(path), QStringLiteral("データベースファイルの作成に失敗しました: "
                                         "no such table: app.journal_details"));
    EXPECT_EQ(db.snapshot(), dropped);
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("earlier contents"));
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files), QStringList{"keep.accbook"});
    // Proves that db.snapshot() notices the dropped table; otherwise the comparison after the
    // failed save would mean little.
    EXPECT_NE(before, dropped);
}

// Saving moves a new file onto the target; onto the application database it would replace every
// book. However the database or its journal is named, nothing is written.
TEST_F(BookFileTest, SavingOntoTheApplicationDatabaseIsRefusedUnderAnySpelling) {
    const QString folder = QFileInfo(db.path()).absolutePath();
    const QString hard_link = file("hard-link.accbook");
    // A hard link needs both folders on one file system, which holds when both are temporary
    // folders in the same place.
    ASSERT_EQ(
        ::link(QFile::encodeName(db.path()).constData(), QFile::encodeName(hard_link).constData()),
        0);
    const QString symbolic_link = file("symbolic-link.accbook");
    ASSERT_TRUE(QFile::link(db.path(), symbolic_link));
    // This folder has to exist for the spelling with "/sub/../" to lead back to the database.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("sub")));
    // The spellings fall into three groups: names that differ only in letter case, the side files
    // SQLite keeps next to a database, and other routes to the same file through folders or links.
    // Comparing path strings would catch just the first row.
    const struct {
        const char* why;
        QString path;
    } cases[] = {
        {"the path itself", db.path()},
        {"another letter case", folder + QStringLiteral("/Accounting.DB")},
        {"the journal", db.path() + QStringLiteral("-journal")},
        {"the journal in another letter case", folder + QStringLiteral("/ACCOUNTING.db-Journal")},
        {"the write-ahead log", db.path() + QStringLiteral("-wal")},
        {"the folder spelt another way",
         folder + QStringLiteral("/sub/../") + QFileInfo(db.path()).fileName()},
        {"another letter case in a folder spelt another way",
         folder + QStringLiteral("/./ACCOUNTING.DB")},
        {"a hard link", hard_link},
        {"a symbolic link", symbolic_link},
    };
    const QString before = db.snapshot();
    // Taken once the links and the subfolder exist, so a difference can come only from a save. A
    // journal or temporary file left behind would appear here.
    const QStringList files_before = QDir(folder).entryList(QDir::Files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(save(c.path), QStringLiteral("データベースファイルの作成に失敗しました: "
                                               "アプリのデータベースには保存できません"));
        EXPECT_EQ(db.snapshot(), before);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), files_before);
    }
    // Moving a file onto a link would replace the link itself and leave the database intact, so
    // the links are checked too.
    EXPECT_TRUE(QFileInfo(hard_link).isFile());
    EXPECT_TRUE(QFileInfo(symbolic_link).isSymLink());
    // Names that only resemble the database's, or the same name elsewhere, are book files.
    for (const QString& path :
         {folder + QStringLiteral("/accounting.db.accbook"), file("accounting.db")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(save(path), QString());
        EXPECT_EQ(rows(path, "SELECT name FROM books"), QStringLiteral("テスト帳簿"));
    }
}

// Covers the other files under the database's folder, with the list of targets and the refusal
// expected for them coming from the shared test support.
TEST_F(BookFileTest, SavingOntoAFileTheProgramOwnsIsRefused) {
    const auto targets = testing_support::owned_file_targets(db.path());
    // Listed after the targets are built, so whatever building them created counts as already
    // there.
    const auto before = testing_support::files_under(db.dir());
    for (const auto& t : targets) {
        SCOPED_TRACE(t.why);
        // An empty refusal marks a path where saving is allowed. The saved file is removed again,
        // so the same listing holds for the next target.
        if (t.refusal.isEmpty()) {
            EXPECT_EQ(save(t.path), QString());
            EXPECT_TRUE(QFile::remove(t.path));
        } else {
            EXPECT_EQ(save(t.path),
                      QStringLiteral("データベースファイルの作成に失敗しました: ") + t.refusal);
        }
        EXPECT_EQ(testing_support::files_under(db.dir()), before);
    }
}

// The exact cause comes from the system, so only the title and the fixed start of the message are
// compared.
TEST_F(BookFileTest, SavingOntoAFolderFails) {
    const auto saved =
        bookfile::save_book(db.path(), book, QStringLiteral("テスト帳簿"), files.path());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.failure().title, QStringLiteral("エクスポートエラー"));
    EXPECT_TRUE(saved.failure().text.startsWith(
        QStringLiteral("データベースファイルの作成に失敗しました: ")));
}

// A full round trip, using the values most easily lost on the way: a null subcategory, a missing
// description, and one with a comma, quotes and a line break.
TEST_F(BookFileTest, ABookFileOpenedOnAnEmptyInstallationGivesBackTheSameBook) {
    db.exec(QStringLiteral("UPDATE accounts SET subcategory = NULL WHERE code = 111"));
    db.post(book, QStringLiteral("2024-01-05"), QStringLiteral("カンマ, \"引用\"\n改行"),
            {{"debit", 101, 50000}, {"credit", 301, 50000}});
    // Three lines, two debits of 800 and 200 against a credit of 1000, so the order within one
    // side is compared as well.
    db.post(book, QStringLiteral("2024-01-06"), std::nullopt,
            {{"debit", 525, 800}, {"debit", 521, 200}, {"credit", 101, 1000}});
    const QString path = file("round.accbook");
    ASSERT_EQ(save(path), QString());

    TempDatabase empty;
    int asked = 0;
    const auto opened = bookfile::open_book_file(empty.path(), path, answer(true, &asked));
    ASSERT_TRUE(opened) << opened.failure().text.toStdString();
    // The result has two layers: the outer one tells failure from success, the inner one is empty
    // when the user declined or the open was stopped.
    ASSERT_TRUE(*opened);
    // The database has no book of that name, so there is nothing to ask about, even though the
    // callback would have said yes.
    EXPECT_EQ(asked, 0);
    EXPECT_EQ((*opened)->name, QStringLiteral("テスト帳簿"));
    // The ids may differ between the two databases; the contents without ids must not.
    EXPECT_EQ(book_contents(empty.path(), (*opened)->id), book_contents(db.path(), book));
}

TEST_F(BookFileTest, OpeningANewNameAddsABookWithTheNextIdAndMapsAccounts) {
    const QString path = file("small.accbook");
    // Ids in the file that clash with the application's own must not matter.
    make_file(path, small_book());
    const QString original = book_contents(db.path(), book);
    // The callback would refuse, so a book coming back shows that a new name is added without a
    // question.
    const auto opened = bookfile::open_book_file(db.path(), path, answer(false));
    ASSERT_TRUE(opened) << opened.failure().text.toStdString();
    ASSERT_TRUE(*opened);
    EXPECT_GT(raw((*opened)->id), raw(book));
    EXPECT_EQ(book_contents(db.path(), (*opened)->id),
              QStringLiteral("外部帳簿\n#\n101|現金|資産|流動資産\n401|売上|収益|NULL\n#\n"
                             "2024-04-01|売上計上|debit|1000|101\n"
                             "2024-04-01|売上計上|credit|1000|401"));
    // Counts lines whose account and entry belong to different books. A line copied with the
    // file's account id 1 would point into the fixture's book and be counted.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_details d JOIN accounts a "
                                       "ON a.id = d.account_id JOIN journal_entries e ON e.id = "
                                       "d.entry_id WHERE a.book_id <> e.book_id")),
              0);
    EXPECT_EQ(book_contents(db.path(), book), original);
}

TEST_F(BookFileTest, TheSameNameIsReplacedOnlyWhenConfirmed) {
    db.post(book, QStringLiteral("2024-01-05"), QStringLiteral("古い仕訳"),
            {{"debit", 101, 7}, {"credit", 401, 7}});
    const QString path = file("same.accbook");
    // The same name as the fixture's book, but with one account and no entries, so old and new
    // contents cannot be confused.
    make_file(path, valid_tables() +
                        "INSERT INTO books VALUES (1, 'テスト帳簿');"
                        "INSERT INTO accounts VALUES (1, 1, 101, '現金', '資産', NULL);");

    const QString before = db.snapshot();
    int asked = 0;
    const auto declined = bookfile::open_book_file(db.path(), path, answer(false, &asked));
    ASSERT_TRUE(declined);
    // Declining is not an error: the outer result is good and the inner one empty.
    EXPECT_FALSE(*declined);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(db.snapshot(), before);

    const auto replaced = bookfile::open_book_file(db.path(), path, answer(true));
    ASSERT_TRUE(replaced) << replaced.failure().text.toStdString();
    ASSERT_TRUE(*replaced);
    EXPECT_GT(raw((*replaced)->id), raw(book));
    // One book remains, so the old one was removed rather than renamed or kept. The old book's ten
    // accounts held ids 1 to 10, which is why the lowest account id is 11 below.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    // Ids deleted in the same transaction are not handed out again.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT MIN(id) FROM accounts")), 11);
    // The file has no entries, so a row left in either table would be an orphan of the old book.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries")), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_details")), 0);
    EXPECT_EQ(book_contents(db.path(), (*replaced)->id),
              QStringLiteral("テスト帳簿\n#\n101|現金|資産|NULL\n#\n"));
}

// The engine copies only between files of the same text encoding; a book file in another one is
// opened like any other.
TEST_F(BookFileTest, BookFilesInUtf16OpenLikeAnyOther) {
    for (const char* encoding : {"UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        TempDatabase empty;
        // A book of the same name is there beforehand, so the name read from the UTF-16 file has
        // to match the stored one for the question to be asked.
        empty.create_book(QStringLiteral("外部帳簿"));
        const QString path = file(encoding) + QStringLiteral(".accbook");
        make_file(path, std::string("PRAGMA encoding = '") + encoding + "';" + small_book() +
                            "UPDATE journal_details SET amount = -9223372036854775808 "
                            "WHERE id = 2;");
        int asked = 0;
        const auto opened = bookfile::open_book_file(empty.path(), path, answer(true, &asked));
        ASSERT_TRUE(opened) << opened.failure().text.toStdString();
        ASSERT_TRUE(*opened);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ((*opened)->name, QStringLiteral("外部帳簿"));
        EXPECT_EQ(book_contents(empty.path(), (*opened)->id),
                  QStringLiteral("外部帳簿\n#\n101|現金|資産|流動資産\n401|売上|収益|NULL\n#\n"
                                 "2024-04-01|売上計上|debit|1000|101\n"
                                 "2024-04-01|売上計上|credit|-9223372036854775808|401"));
        EXPECT_EQ(empty.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    }
}

// Stopping is honoured at every point up to the commit, after the old book was removed too, and
// leaves the application database as it was and no copy of the file behind.
TEST_F(BookFileTest, StoppingAnOpenAtAnyPointChangesNothing) {
    db.post(book, QStringLiteral("2024-01-05"), QStringLiteral("残るべき仕訳"),
            {{"debit", 101, 5}, {"credit", 401, 5}});
    const QString path = file("large.accbook");
    // Writes 20000 entries with two lines apiece, 40000 in all, so that copying takes long enough
    // to be asked many times whether to go on.
    make_file(path, valid_tables() +
                        "INSERT INTO books VALUES (1, 'テスト帳簿');"
                        "INSERT INTO accounts VALUES (1, 1, 101, '現金', '資産', NULL),"
                        " (2, 1, 401, '売上', '収益', NULL);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                        "WHERE i < 20000) INSERT INTO journal_entries (id, book_id, entry_date, "
                        "description) SELECT i, 1, '2024-04-01', '売上' FROM n;"
                        "INSERT INTO journal_details (entry_id, account_id, type, amount) "
                        "SELECT id, 1, 'debit', id FROM journal_entries UNION ALL "
                        "SELECT id, 2, 'credit', id FROM journal_entries;");
    QTemporaryDir temporary;
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // Points temporary files at a folder of the test's own, where a copy of the book file left
    // behind can be seen. The old value is put back at the end.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));

    // A run on a copy of the application database that is not stopped, counting the checks.
    int checks = 0;
    int checks_before_question = 0;
    {
        // TMPDIR is already redirected, so this folder lies inside the watched one. It has to go
        // at the end of the block, or the listings after a stopped run would find it.
        QTemporaryDir trial;
        const QString trial_db = trial.filePath(QStringLiteral("accounting.db"));
        // Working on a copy keeps the real database unchanged, so the stopped runs start from the
        // same state and meet the checks at the same points.
        ASSERT_TRUE(QFile::copy(db.path(), trial_db));
        const auto opened = bookfile::open_book_file(
            trial_db, path,
            [&](const QString&) {
                // Notes how many checks came before the question, which separates reading the file
                // from replacing the book.
                checks_before_question = checks;
                return true;
            },
            [&](std::int64_t, std::int64_t) {
                // Returning true means go on; false asks the open to stop.
                ++checks;
                return true;
            });
        ASSERT_TRUE(opened) << opened.failure().text.toStdString();
        ASSERT_TRUE(*opened);
    }
    // These two conditions make sure that there are enough checks on both sides of the question
    // for the stop points below to be meaningful.
    ASSERT_GT(checks_before_question, 2);
    ASSERT_GT(checks, checks_before_question + 2);

    const QString before = db.snapshot();
    // Picks points at the start, around the question and near the end. With 10 checks before the
    // question and 30 in all they would be 1, 2, 5, 10, 11, 20, 28 and 29. Stops after 10 come
    // when replacing was already confirmed.
    for (const int stop_at :
         {1, 2, checks_before_question / 2, checks_before_question, checks_before_question + 1,
          (checks_before_question + checks) / 2, checks - 2, checks - 1}) {
        SCOPED_TRACE("stopped at check " + std::to_string(stop_at) + " of " +
                     std::to_string(checks));
        int seen = 0;
        // For a stop at 3 the callback returns true, true, false. The count must then stay at 3,
        // which shows that the open does not go on asking after it was told to stop.
        const auto opened =
            bookfile::open_book_file(db.path(), path, answer(true),
                                     [&](std::int64_t, std::int64_t) { return ++seen < stop_at; });
        ASSERT_TRUE(opened) << opened.failure().text.toStdString();
        // Stopping counts as a success without a book, like declining, and not as a failure with a
        // message.
        EXPECT_FALSE(*opened);
        EXPECT_EQ(seen, stop_at);
        EXPECT_EQ(db.snapshot(), before);
        // Hidden and system entries aside, the folder must be empty, including folders and not
        // just files.
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
    }
    qputenv("TMPDIR", tmpdir);
}

TEST_F(BookFileTest, OpeningWhileTwoBooksExistAddsAThird) {
    db.create_book(QStringLiteral("二冊目"));
    const QString path = file("small.accbook");
    make_file(path, small_book());
    // The callback would refuse, so the count of three also shows that two other books do not lead
    // to a question.
    ASSERT_TRUE(bookfile::open_book_file(db.path(), path, answer(false)));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 3);
}

TEST_F(BookFileTest, ReadsTheFirstBookAndEveryAccountAndEntryWhateverTheirBook) {
    const QString path = file("two.accbook");
    make_file(path, valid_tables() +
                        "INSERT INTO books VALUES (7, '後'), (3, '先');"
                        "INSERT INTO accounts VALUES (5, 7, 101, '現金', '資産', NULL),"
                        " (2, 3, 102, '預金', '資産', NULL);"
                        "INSERT INTO journal_entries (id, book_id, entry_date) VALUES"
                        " (9, 7, '2024-05-02'), (4, 3, '2024-05-01');"
                        "INSERT INTO journal_details VALUES (8, 9, 5, 'debit', 2),"
                        " (3, 9, 2, 'credit', 2), (1, 4, 99, 'debit', 1),"
                        " (2, 77, 2, 'debit', 5);");
    const auto opened = bookfile::open_book_file(db.path(), path, answer(false));
    ASSERT_TRUE(opened) << opened.failure().text.toStdString();
    ASSERT_TRUE(*opened);
    // Lines keep their stored order, so the credit with id 3 comes before the debit with id 8.
    EXPECT_EQ(book_contents(db.path(), (*opened)->id),
              QStringLiteral("先\n#\n101|現金|資産|NULL\n102|預金|資産|NULL\n#\n"
                             "2024-05-02|NULL|credit|2|102\n2024-05-02|NULL|debit|2|101"));
    // Accounts are inserted in the file's stored order, whatever their codes.
    EXPECT_LT(
        db.scalar(QStringLiteral("SELECT id FROM accounts WHERE name = '預金'")),
        db.scalar(QStringLiteral("SELECT id FROM accounts WHERE name = '現金' AND book_id = %1")
                      .arg(raw((*opened)->id))));
    // Entry 4 lost its only line and is missing from the contents above, but the entry itself is
    // still copied, so two are counted.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE book_id = %1")
                            .arg(raw((*opened)->id))),
              2);
}

// One row of the table of unusable files: make_file runs the SQL, the open must fail, and
// expect_text compares the message.
struct BadFile {
    const char* why;
    std::string sql;   // empty: the file is written by `write` instead
    QString expected;  // the whole message, or its start when it ends in "…"
};

// The final … is a marker and not part of the message, so it is cut off before comparing. It
// serves messages whose remainder is SQLite's own wording.
void expect_text(const QString& actual, const QString& expected) {
    if (expected.endsWith(QChar(0x2026))) {
        EXPECT_TRUE(actual.startsWith(expected.chopped(1))) << actual.toStdString();
    } else {
        EXPECT_EQ(actual, expected);
    }
}

TEST_F(BookFileTest, UnusableFilesFailWithoutChangingTheApplicationDatabase) {
    // Writing this text with make_file works, since SQLite's usual limit is far higher; the
    // refusal comes from a lower limit that applies while opening.
    const std::string long_name(1'100'000, 'x');
    // The cases go from missing data through values of the wrong kind, where the message names
    // table, column and row, to tables that are not ordinary ones and a damaged index. The endless
    // view must be refused before it is read, or the test would not finish. In the last case code
    // 101 exists in two books that are merged into one, so the copy fails after the old book was
    // removed, and the removal has to be undone.
    const BadFile cases[] = {
        {"no books row", valid_tables(),
         QStringLiteral("インポート対象のファイルに帳簿データが見つかりません。")},
        {"missing tables",
         "CREATE TABLE books (id INTEGER PRIMARY KEY, name TEXT);"
         "INSERT INTO books VALUES (1, 'x');",
         IMPORT_FAILED + "no such table: accounts"},
        {"text where an amount belongs",
         small_book() + "UPDATE journal_details SET amount = '1,000' WHERE id = 2;",
         IMPORT_FAILED + "journal_details.amount の 2 行目: 整数ではありません"},
        {"fractional code", small_book() + "UPDATE accounts SET code = 101.5 WHERE id = 1;",
         IMPORT_FAILED + "accounts.code の 1 行目: 整数ではありません"},
        {"text id", "CREATE TABLE books (id, name TEXT);INSERT INTO books VALUES ('a', 'x');",
         IMPORT_FAILED + "books.id の 1 行目: 整数ではありません"},
        {"NULL where NOT NULL",
         "CREATE TABLE books (id INTEGER PRIMARY KEY, name TEXT);"
         "INSERT INTO books VALUES (1, NULL);",
         IMPORT_FAILED + "books.name の 1 行目: 空 (NULL) です"},
        {"zero character",
         small_book() + "UPDATE accounts SET name = '現' || char(0) || '金' "
                        "WHERE id = 1;",
         IMPORT_FAILED + "accounts.name の 1 行目: ゼロ文字を含んでいます"},
        {"invalid UTF-8",
         small_book() + "UPDATE journal_entries SET description = CAST(x'41ff42' AS TEXT);",
         IMPORT_FAILED + "journal_entries.description の 1 行目: UTF-8 として正しくありません"},
        {"blob name", small_book() + "UPDATE books SET name = x'41';",
         IMPORT_FAILED + "books.name の 1 行目: 文字列ではありません"},
        {"duplicate account ids",
         small_book() +
             "CREATE TABLE a2 (id INTEGER, book_id INTEGER, code INTEGER, name TEXT, "
             "category TEXT, subcategory TEXT);"
             "INSERT INTO a2 VALUES (1, 1, 101, '現金', '資産', NULL), (1, 1, 102, '預金', "
             "'資産', NULL);"
             "DROP TABLE journal_details; DROP TABLE accounts; ALTER TABLE a2 RENAME TO accounts;"
             "CREATE TABLE journal_details (id INTEGER PRIMARY KEY, entry_id, account_id, type, "
             "amount);",
         IMPORT_FAILED + "accounts.id の値 1 が重複しています"},
        {"value over the length limit",
         small_book() + "UPDATE journal_entries SET description = '" + long_name + "';",
         IMPORT_FAILED + "string or blob too big"},
        {"a table that is a view that never ends",
         small_book() +
             "DROP TABLE journal_details;"
             "CREATE VIEW journal_details AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
             "i + 1 FROM n) SELECT i AS id, 1 AS entry_id, 1 AS account_id, 'debit' AS type, "
             "i AS amount FROM n;",
         IMPORT_FAILED + "journal_details が通常の表ではありません"},
        {"a table without rowid",
         small_book() + "DROP TABLE journal_entries;"
                        "CREATE TABLE journal_entries (id INTEGER PRIMARY KEY, book_id INTEGER, "
                        "entry_date TEXT, description TEXT, created_at TEXT) WITHOUT ROWID;",
         IMPORT_FAILED + "journal_entries が通常の表ではありません"},
        {"generated column",
         small_book() +
             "DROP TABLE journal_details;"
             "CREATE TABLE journal_details (id INTEGER PRIMARY KEY, entry_id INTEGER, "
             "account_id INTEGER, type TEXT, amount INTEGER GENERATED ALWAYS AS (1) VIRTUAL);",
         IMPORT_FAILED + "journal_details に通常でない列 amount があります"},
        {"an index that does not match its table",
         small_book() +
             "CREATE INDEX lines_by_entry ON journal_details (account_id);"
             "PRAGMA writable_schema = ON;"
             "UPDATE sqlite_schema SET sql = 'CREATE INDEX lines_by_entry ON journal_details "
             "(entry_id)' WHERE name = 'lines_by_entry';",
         IMPORT_FAILED + QStringLiteral("ファイルが壊れています（") + QChar(0x2026)},
        {"colliding accounts after the overwrite was confirmed",
         valid_tables() + "INSERT INTO books VALUES (1, 'テスト帳簿'), (2, '他');"
                          "INSERT INTO accounts VALUES (1, 1, 101, '現金', '資産', NULL),"
                          " (2, 2, 101, '現金2', '資産', NULL);",
         IMPORT_FAILED + "UNIQUE constraint failed: accounts.book_id, accounts.code"},
    };
    // Gives the fixture's book something to lose, since the last case gets as far as replacing it.
    db.post(book, QStringLiteral("2024-01-05"), QStringLiteral("残るべき仕訳"),
            {{"debit", 101, 5}, {"credit", 401, 5}});
    const QString before = db.snapshot();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new file for every case: bad1.accbook, bad2.accbook and so on, so nothing carries over
        // from the one before.
        const QString path = file("bad") + QString::number(++n) + ".accbook";
        // Building the file has to work, so that the failure tested is the one from opening it.
        ASSERT_NO_THROW(make_file(path, c.sql));
        // The callback agrees, because the case with the same name has to get past the question to
        // reach its failure.
        const auto opened = bookfile::open_book_file(db.path(), path, answer(true));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().title, QStringLiteral("インポートエラー"));
        expect_text(opened.failure().text, c.expected);
        EXPECT_EQ(db.snapshot(), before);
    }
}

TEST_F(BookFileTest, FilesThatAreNoBookFileFailWithoutChangingTheApplicationDatabase) {
    // Two files that hold no tables and two good ones that get a side file below. The bytes are
    // 4096 letters G in one and nothing in the other.
    const QString garbage = file("garbage.accbook");
    const QString empty = file("empty.accbook");
    const QString left_journal = file("journal.accbook");
    const QString left_wal = file("wal.accbook");
    for (const auto& [path, bytes] :
         {std::pair{garbage, QByteArray(4096, 'G')}, std::pair{empty, QByteArray()}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    for (const auto& path : {left_journal, left_wal}) {
        make_file(path, small_book());
    }
    // The side file is just a copy of the book file: its presence beside the book is enough for a
    // refusal, whatever it contains. With a real one, the main file alone could be half written or
    // lack recent changes.
    QFile(left_journal).copy(left_journal + "-journal");
    QFile(left_wal).copy(left_wal + "-wal");

    // SQLite takes a file of zero bytes for an empty database, so that case fails at the missing
    // table and not at the file format. The missing file must be reported and not created.
    const struct {
        const char* why;
        QString path;
        QString expected;
    } cases[] = {
        {"garbage", garbage, IMPORT_FAILED + "file is not a database"},
        {"empty file", empty, IMPORT_FAILED + "no such table: books"},
        {"a folder", files.path(), IMPORT_FAILED + "通常のファイルではありません"},
        {"missing file", file("missing.accbook"), IMPORT_FAILED + "ファイルが見つかりません"},
        {"-journal beside", left_journal,
         IMPORT_FAILED + "「journal.accbook-journal」が残っています。書き込み中か、"
                         "書き込みが中断されたファイルです"},
        {"-wal beside", left_wal,
         IMPORT_FAILED + "「wal.accbook-wal」が残っています。書き込み中か、"
                         "書き込みが中断されたファイルです"},
    };
    const QString before = db.snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto opened = bookfile::open_book_file(db.path(), c.path, answer(true));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().text, c.expected);
        EXPECT_EQ(db.snapshot(), before);
    }
    // Nothing was created beside the files that were read.
    EXPECT_FALSE(QFile::exists(garbage + "-journal"));
    EXPECT_FALSE(QFile::exists(empty + "-shm"));
}

TEST_F(BookFileTest, AWalModeFileClosedCleanlyOpensAndIsLeftAlone) {
    const QString path = file("wal-mode.accbook");
    // SQLite keeps the WAL setting in the file itself, so it is still in that mode when opened
    // later.
    make_file(path, "PRAGMA journal_mode = WAL;" + small_book());
    // Closing the last connection folds the log into the main file and deletes it. Were it still
    // there, the open would be refused as in the test above.
    ASSERT_FALSE(QFile::exists(path + "-wal"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bytes are kept to show that opening does not write to the file, not even to change its
    // journal mode.
    const QByteArray bytes = f.readAll();
    f.close();
    const auto opened = bookfile::open_book_file(db.path(), path, answer(false));
    ASSERT_TRUE(opened) << opened.failure().text.toStdString();
    // Reading a WAL database in the ordinary way creates this shared-memory file next to it, so
    // its absence shows that the user's folder was left alone.
    EXPECT_FALSE(QFile::exists(path + "-shm"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

}  // namespace
