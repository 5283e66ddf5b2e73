// Book files made to hurt the reader. Every one must end in its message (or import as it is),
// leave the file and its folder byte for byte as they were and, when refused, leave the
// application database exactly as it was.

#include "bookfile/book_file.h"

#include "storage/database.h"
#include "storage/schema.h"
#include "support/core_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace {

using testing_support::BookTest;
using testing_support::TempDatabase;

// Opens the text of every refusal below except NO_BOOK, which is compared without it. What follows
// is either the importer's own reason or SQLite's error wording, so a change of wording in either
// one breaks the exact comparisons.
const QString IMPORT_FAILED = QStringLiteral("データのインポートに失敗しました: ");
const QString NO_BOOK = QStringLiteral("インポート対象のファイルに帳簿データが見つかりません。");
// Ends at an open bracket because the engine's finding comes next. Cases add "…" to it, so that
// expect_text compares the start alone.
const QString CORRUPT = QStringLiteral("ファイルが壊れています（");
// SQLite's own text for its corruption error. Cases that expect it directly after IMPORT_FAILED,
// without CORRUPT, are those where the engine gives up with an error instead of listing what it
// found.
const QString MALFORMED = QStringLiteral("database disk image is malformed");

// The connection closes on return, so callers may read, copy or edit the finished file straight
// away. SQL that fails throws and fails the test rather than leaving a half-made file to be
// opened.
void make_file(const QString& path, const std::string& sql) {
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql);
}

// Gives empty bytes when the file cannot be opened. In damaged() the size assertion then catches
// it.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// WriteOnly empties the file first, so writing fewer bytes than before really shortens it, which
// the truncation cases need. A failed assertion returns from this helper alone, and run() notices
// it through HasFatalFailure.
void write_all(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Uses the application's own table definitions, so these books follow the real schema when it
// changes. LOOSE_ROWS and the index name sqlite_autoindex_books_1 used further down must go on
// fitting it.
std::string valid_tables() {
    return storage::book_tables_sql(storage::AccountKeyOnLines::plain);
}

// Tables of the right names with no types and no constraints, so any value fits.
const std::string LOOSE_TABLES =
    "CREATE TABLE books (id, name);"
    "CREATE TABLE accounts (id, book_id, code, name, category, subcategory);"
    "CREATE TABLE journal_entries (id, book_id, entry_date, description);"
    "CREATE TABLE journal_details (id, entry_id, account_id, type, amount);";

// One book, two accounts and one balanced entry of 1000. The rows must fit both the loose and the
// real tables: three inserts rely on column count and order, and the one for entries names its
// columns. Expected messages count on these rows: an added account becomes row 3, and line ids 1
// and 2 are already taken.
const std::string LOOSE_ROWS =
    "INSERT INTO books VALUES (1, '外部帳簿');"
    "INSERT INTO accounts VALUES (1, 1, 101, '現金', '資産', NULL), (2, 1, 401, '売上', '収益', "
    "NULL);"
    "INSERT INTO journal_entries (id, book_id, entry_date, description) VALUES (1, 1, "
    "'2024-04-01', '売上計上');"
    "INSERT INTO journal_details VALUES (1, 1, 1, 'debit', 1000), (2, 1, 2, 'credit', 1000);";

// The extra SQL runs after the rows exist, so it can update them. Columns without a type convert
// nothing, so a real 1000.0 or a text '1' stays in the file exactly as written.
std::string loose_book(const std::string& after = {}) {
    return LOOSE_TABLES + LOOSE_ROWS + after;
}

// The same rows in the real tables, where column types and constraints act on the extra SQL too.
// An integer column would, for example, turn 1000.0 into 1000, so cases that need such a value
// kept use loose_book instead.
std::string small_book(const std::string& after = {}) {
    return valid_tables() + LOOSE_ROWS + after;
}

// A book spread over many pages, for damaging one in the middle.
std::string paged_book() {
    // Adds entries 2 to 400, each with a description padded with zeros to 200 characters, and one
    // debit line per entry. The 399 descriptions alone take 79,800 bytes, more than 19 pages of
    // 4096, so the middle of the file is well past the header and schema.
    return small_book(
        "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
        "INSERT INTO journal_entries (id, book_id, entry_date, description) "
        "SELECT i, 1, '2024-04-02', printf('%0200d', i) FROM n;"
        "INSERT INTO journal_details (entry_id, account_id, type, amount) "
        "SELECT id, 1, 'debit', id FROM journal_entries WHERE id > 1;");
}

// Builds the file at the path given, which lies in a folder of its own.
using Maker = std::function<void(const QString& path)>;

// A call that costs seconds and cannot be interrupted, repeated so that one row takes minutes.
std::string slow(const std::string& column) {
    // Starting from 0 makes the result a plain numeric sum, so it can stand in a generated column,
    // an index or a CHECK. The cost comes from the value stored in the column: with 2000000000
    // there, each printf is asked for that many characters.
    std::string sum = "0";
    for (int i = 0; i < 12; ++i)
        sum += " + length(printf('%.*c', " + column + ", 'x'))";
    return sum;
}
const std::string SLOW = slow("id");

// Rewrites an object's SQL in the file, for objects the engine would not let be made.
std::string writable_sql(const std::string& name, const std::string& new_sql) {
    // The new SQL goes inside a string literal, so each quote in it is doubled: 'x' becomes ''x''.
    // The object's name is not escaped, so it must be a plain one.
    std::string quoted;
    for (const char c : new_sql)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    // The engine lets sqlite_schema be updated only while writable_schema is on. The stored text
    // changes but the rows do not, and the writing connection has already parsed the old
    // definition. Values the new definition is meant to act on therefore have to be stored before
    // this runs.
    return "PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = '" + quoted +
           "' WHERE name = '" + name + "'; PRAGMA writable_schema = OFF;";
}

// The maker owns its text, since the strings put together in a case table are gone by the time
// run() calls it.
Maker sql(std::string text) {
    return [text = std::move(text)](const QString& path) { make_file(path, text); };
}

// A valid paged book whose bytes are then changed by edit.
Maker damaged(std::function<void(QByteArray&)> edit) {
    return [edit = std::move(edit)](const QString& path) {
        make_file(path, paged_book());
        QByteArray bytes = read_all(path);
        // Makes sure that the header offsets and the middle page used by the edits lie inside the
        // file. If it fails, the lambda returns before anything is edited, and run() stops the
        // case.
        ASSERT_GT(bytes.size(), 8 * 4096);
        // The edit may change the length as well as the bytes, and whatever is left becomes the
        // whole file.
        edit(bytes);
        write_all(path, bytes);
    };
}

// Where each table's and index's root page begins in a file's bytes.
using Roots = std::map<std::string, qsizetype>;

// A valid paged book with free pages, then edited in place: bits flipped where edit says.
Maker flipped(std::function<void(QByteArray&, const Roots&)> edit) {
    return [edit = std::move(edit)](const QString& path) {
        // Deleting 100 long entries empties whole pages, which go to the free list. Without them
        // the count of free pages that some cases alter would start at zero.
        make_file(path, paged_book() + "DELETE FROM journal_entries WHERE id > 300;");
        Roots roots;
        {
            // A connection in its own scope, closed before the bytes are read and rewritten
            // underneath it.
            SQLite::Database db(storage::utf8(path), SQLite::OPEN_READONLY);
            const int page_size = db.execAndGet("PRAGMA page_size").getInt();
            SQLite::Statement objects(db, "SELECT name, rootpage FROM sqlite_schema");
            while (objects.executeStep()) {
                // SQLite numbers pages from 1, so with 4096-byte pages a root page of 3 begins at
                // byte 8192. The schema table does not list itself. Its root is page 1, behind the
                // 100-byte file header, which is why its cases use fixed offsets.
                roots[objects.getColumn(0).getString()] =
                    qsizetype{objects.getColumn(1).getInt() - 1} * page_size;
            }
        }
        QByteArray bytes = read_all(path);
        edit(bytes, roots);
        write_all(path, bytes);
    };
}

// Bit 0 is the lowest. The exclusive or changes that one bit whatever it was, so the byte is sure
// to differ afterwards.
void flip_bit(QByteArray& bytes, qsizetype at, int bit) {
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
}

// Writes the highest byte first, the order SQLite uses in its header: 0x7FFFFFF0 is stored as 7F
// FF FF F0.
void put_u32(QByteArray& bytes, int offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

// Every file under the folder, with a hash of its bytes; a named pipe is listed, never read.
QMap<QString, QByteArray> folder_state(const QString& dir) {
    QMap<QString, QByteArray> state;
    // Hidden and System are needed to see everything: without System, Qt leaves named pipes out of
    // the listing.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The size is recorded for every entry, so one whose content is not read still has
        // something to compare.
        QByteArray digest = QByteArray::number(info.size());
        // isFile() follows links, so links are excluded separately. Opening a pipe would wait for
        // a writer, and reading /dev/zero would never end.
        if (info.isFile() && !info.isSymLink()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                QCryptographicHash hash(QCryptographicHash::Sha256);
                hash.addData(&f);
                digest += ':' + hash.result().toHex();
            }
        }
        // Keyed by relative path, so a file that appears or vanishes makes two states differ just
        // as changed bytes do. That catches a -wal, -shm or -journal file left behind by opening
        // the book.
        state.insert(QDir(dir).relativeFilePath(path), digest);
    }
    return state;
}

using Opened = bookkeeping::Result<std::optional<bookfile::ImportedBook>>;

// Opens the file on a thread of its own; a file that makes the import hang ends the whole run
// with its name, since the stuck thread cannot be stopped.
Opened open_guarded(const QString& db_path, const QString& path, const char* why) {
    // Captures both paths by value, because the thread runs on its own and must not refer to this
    // call's arguments. The callback returns true whatever text it is given, so no case ends by
    // being declined.
    std::packaged_task<Opened()> task([db_path, path] {
        return bookfile::open_book_file(db_path, path, [](const QString&) { return true; });
    });
    // The future has to be taken before the task is moved into the thread.
    std::future<Opened> result = task.get_future();
    // Detached because a join would wait for ever on a stuck import, and destroying a joinable
    // thread would terminate the program without naming the file.
    std::thread(std::move(task)).detach();
    // The limit is for one file, not for the whole table of cases. It is also what turns a slow
    // expression that really gets run into a failure.
    if (result.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "opening the hostile file \"%s\" did not end within 30 s\n", why);
        std::fflush(stderr);
        // Ends the process without running destructors, which could touch objects the stuck thread
        // is still using. Standard streams may not be flushed either, hence the explicit flush
        // before it.
        std::_Exit(1);
    }
    // Rethrows here anything the import threw on its thread, so it is reported as a failure of
    // this test.
    return result.get();
}

// One row of a case table. The name in why appears in the trace of each failure and in the message
// printed on a timeout, so it should identify the case by itself.
struct Hostile {
    const char* why;
    Maker make;
    // The failure's whole text, or its start when it ends in "…"; empty: the import succeeds.
    QString expected;
    // For an import that succeeds: checks the application database after it.
    std::function<void(const TempDatabase&, BookId)> check = {};
};

// The ellipsis U+2026 at the end of the expected text is a marker, not part of the message.
// IMPORT_FAILED + CORRUPT + "…" accepts whatever follows the open bracket. A message that really
// ends in that character would therefore be compared only up to it.
void expect_text(const QString& actual, const QString& expected) {
    if (expected.endsWith(QChar(0x2026))) {
        EXPECT_TRUE(actual.startsWith(expected.chopped(1))) << actual.toStdString();
    } else {
        EXPECT_EQ(actual, expected);
    }
}

class HostileFileTest : public BookTest {
  protected:
    void SetUp() override {
        // Gives the application database an entry of its own, so the snapshots compare real
        // content. It uses account codes 101 and 401, the same as the hostile books.
        db.post(book, QStringLiteral("2024-01-05"), QStringLiteral("残るべき仕訳"),
                {{"debit", 101, 5}, {"credit", 401, 5}});
    }

    // Makes the file, records the state of folder and database, opens the file, then compares.
    // Cases of one test share the database, so books imported by earlier cases are still there.
    // That is why the snapshot is taken anew each time and why the checks look up the imported
    // book by its id.
    void run(const Hostile& c) {
        SCOPED_TRACE(c.why);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // The name is fixed because two expected messages quote it, with -wal and -journal added.
        const QString path = folder.filePath(QStringLiteral("hostile.accbook"));
        // HasFatalFailure covers the whole test, not just this case. Remembering the earlier state
        // keeps a failure in one case from skipping all the cases after it.
        const bool failed_before = ::testing::Test::HasFatalFailure();
        c.make(path);
        if (!failed_before && ::testing::Test::HasFatalFailure()) return;
        // Taken after the maker has run, so pipes, logs and journals that belong to the case count
        // as part of the starting state.
        const auto files_before = folder_state(folder.path());
        const QString before = db.snapshot();

        const Opened opened = open_guarded(db.path(), path, c.why);

        // Stands before the branch because it holds for both outcomes: a successful import must
        // not touch the file or its folder either.
        EXPECT_EQ(folder_state(folder.path()), files_before);
        if (c.expected.isEmpty()) {
            ASSERT_TRUE(opened) << opened.failure().text.toStdString();
            // A result without a failure can still hold no book, so the optional is checked before
            // its id is read.
            ASSERT_TRUE(*opened);
            if (c.check) c.check(db, (*opened)->id);
            return;
        }
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.failure().title, QStringLiteral("インポートエラー"));
        expect_text(opened.failure().text, c.expected);
        // Compares the whole snapshot, so a refusal halfway through must also have undone whatever
        // was written up to then.
        EXPECT_EQ(db.snapshot(), before);
    }
};

// For reasons given as plain literals, which are read as UTF-8. Texts built from CORRUPT or
// MALFORMED are already QStrings and are joined to the prefix directly.
QString failed(const char* text) {
    return IMPORT_FAILED + QString::fromUtf8(text);
}

// Most refusals here name the table, column or index, so they have to come from looking at the
// definitions and not from reading rows. If a slow expression were evaluated even once, the case
// would run into the limit in open_guarded instead of giving its message.
TEST_F(HostileFileTest, ContentsThatRunForeverOrExplodeAreRefused) {
    // The size cases close in on the limit from both sides. A blob of 999,999 bytes gets through
    // and is refused only for not being text, while values of 1,000,001 are too big. The limit
    // also covers a row as a whole: two texts of 600,000 characters pass one by one but make
    // 1,200,000 together.
    const Hostile cases[] = {
        {"books is a view that never ends",
         sql(valid_tables() +
             "DROP TABLE books;"
             "CREATE VIEW books AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
             "FROM n) SELECT i AS id, 'x' || i AS name FROM n;"),
         failed("books が通常の表ではありません")},
        {"a stored generated column",
         sql("CREATE TABLE books (id INTEGER PRIMARY KEY, name TEXT GENERATED ALWAYS AS "
             "(printf('%.*c', 900000, 'x')) STORED);"
             "INSERT INTO books (id) VALUES (1);"),
         failed("books に通常でない列 name があります")},
        {"a generated column that grows past any limit",
         sql(loose_book("UPDATE books SET id = 2000000000;" +
                        writable_sql("books", "CREATE TABLE books (id, name GENERATED ALWAYS AS (" +
                                                  SLOW + ") VIRTUAL)"))),
         failed("books に通常でない列 name があります")},
        {"an index over an expression that takes minutes",
         sql(small_book(
             "CREATE INDEX slow ON accounts (abs(code));" +
             writable_sql("slow", "CREATE INDEX slow ON accounts (length(" + slow("code") + "))"))),
         failed("accounts に通常でない索引 slow があります")},
        {"a partial index",
         sql(small_book("CREATE INDEX some ON journal_details (amount) WHERE amount > 0;")),
         failed("journal_details に通常でない索引 some があります")},
        {"a virtual table", sql("CREATE VIRTUAL TABLE books USING fts4 (id, name);"),
         failed("books が通常の表ではありません")},
        // The whole file is checked, so nothing anywhere in it may make the check run code.
        {"a generated column that takes minutes in a table the import does not read",
         sql(small_book("CREATE TABLE other (id INTEGER PRIMARY KEY, x);"
                        "INSERT INTO other VALUES (2000000000, 1);" +
                        writable_sql("other",
                                     "CREATE TABLE other (id INTEGER PRIMARY KEY, x "
                                     "GENERATED ALWAYS AS (" +
                                         SLOW + ") VIRTUAL)"))),
         failed("other に通常でない列 x があります")},
        {"an index over an expression that takes minutes on a table the import does not read",
         sql(small_book(
             "CREATE TABLE other (n INTEGER);"
             "INSERT INTO other VALUES (2000000000);"
             "CREATE INDEX slow ON other (abs(n));" +
             writable_sql("slow", "CREATE INDEX slow ON other (length(" + slow("n") + "))"))),
         failed("other に通常でない索引 slow があります")},
        {"a partial index on a table the import does not read",
         sql(small_book("CREATE TABLE other (n INTEGER);"
                        "CREATE INDEX some ON other (n) WHERE n > 0;")),
         failed("other に通常でない索引 some があります")},
        {"a virtual table beside the four",
         sql(small_book("CREATE VIRTUAL TABLE notes USING fts4 (body);")),
         failed("notes が通常の表ではありません")},
        {"an index over an expression the file may not run",
         sql(small_book("CREATE INDEX by_name ON accounts (abs(code));"
                        "PRAGMA writable_schema = ON;"
                        "UPDATE sqlite_schema SET sql = 'CREATE INDEX by_name ON accounts "
                        "(load_extension(name))' WHERE name = 'by_name';")),
         failed("malformed database schema (by_name) - non-deterministic functions "
                "prohibited in index expressions")},
        {"a column of an unknown collation",
         sql(small_book(
             writable_sql("accounts",
                          "CREATE TABLE accounts (id INTEGER PRIMARY KEY, book_id INTEGER, code "
                          "INTEGER, name TEXT COLLATE nowhere, category TEXT, subcategory TEXT, "
                          "UNIQUE (book_id, code), UNIQUE (book_id, name))"))),
         failed("no such collation sequence: nowhere")},
        {"a text past the length limit",
         sql(small_book("UPDATE accounts SET name = printf('%.*c', 1000001, 'x') WHERE id = 2;")),
         failed("string or blob too big")},
        {"a blob past the length limit where an amount belongs",
         sql(small_book("UPDATE journal_details SET amount = zeroblob(1000001) WHERE id = 1;")),
         failed("string or blob too big")},
        {"a blob near the length limit where a name belongs",
         sql(small_book("UPDATE books SET name = zeroblob(999999);")),
         failed("books.name の 1 行目: 文字列ではありません")},
        {"a row whose values together pass the length limit",
         sql(small_book("UPDATE journal_entries SET entry_date = printf('%.*c', 600000, '2'), "
                        "description = printf('%.*c', 600000, 'x');")),
         failed("string or blob too big")},
    };
    for (const auto& c : cases)
        run(c);
}

// Messages name the table and column, the row counted from 1, and the reason. The first bad value
// is the one reported: with NULL everywhere it is books.id in row 1, and an update of all lines
// also reports row 1.
TEST_F(HostileFileTest, ValuesOfTheWrongKindAreRefused) {
    // The largest 64-bit integer is 9223372036854775807, about 9.22e18. So 9.3e18, 1e19 and the
    // whole numbers one step outside the range are stored as reals and refused as not being
    // integers. The text cases cover a character cut short (e5 a4), zero written in two bytes (c0
    // 80), a surrogate (ed a0 80) and a byte that never occurs in UTF-8 (ff).
    const Hostile cases[] = {
        {"NULL in every column of every table",
         sql(LOOSE_TABLES + "INSERT INTO books VALUES (NULL, NULL);"
                            "INSERT INTO accounts VALUES (NULL, NULL, NULL, NULL, NULL, NULL);"
                            "INSERT INTO journal_entries VALUES (NULL, NULL, NULL, NULL);"
                            "INSERT INTO journal_details VALUES (NULL, NULL, NULL, NULL, NULL);"),
         failed("books.id の 1 行目: 空 (NULL) です")},
        {"NULL account row",
         sql(loose_book("INSERT INTO accounts VALUES (NULL, NULL, NULL, NULL, NULL, NULL);")),
         failed("accounts.id の 3 行目: 空 (NULL) です")},
        {"NULL category", sql(loose_book("UPDATE accounts SET category = NULL WHERE id = 2;")),
         failed("accounts.category の 2 行目: 空 (NULL) です")},
        {"NULL entry date", sql(loose_book("UPDATE journal_entries SET entry_date = NULL;")),
         failed("journal_entries.entry_date の 1 行目: 空 (NULL) です")},
        {"NULL line type", sql(loose_book("UPDATE journal_details SET type = NULL WHERE id = 2;")),
         failed("journal_details.type の 2 行目: 空 (NULL) です")},
        {"NULL amount", sql(loose_book("UPDATE journal_details SET amount = NULL;")),
         failed("journal_details.amount の 1 行目: 空 (NULL) です")},
        {"a whole real amount", sql(loose_book("UPDATE journal_details SET amount = 1000.0;")),
         failed("journal_details.amount の 1 行目: 整数ではありません")},
        {"an amount of 1e19", sql(small_book("UPDATE journal_details SET amount = 1e19;")),
         failed("journal_details.amount の 1 行目: 整数ではありません")},
        {"an amount of 9.3e18",
         sql(small_book("UPDATE journal_details SET amount = 9.3e18 WHERE id = 2;")),
         failed("journal_details.amount の 2 行目: 整数ではありません")},
        {"one past the largest amount, as text into an integer column",
         sql(small_book("UPDATE journal_details SET amount = '9223372036854775808';")),
         failed("journal_details.amount の 1 行目: 整数ではありません")},
        {"one below the smallest amount",
         sql(small_book("UPDATE journal_details SET amount = -9223372036854775809;")),
         failed("journal_details.amount の 1 行目: 整数ではありません")},
        {"a blob amount", sql(small_book("UPDATE journal_details SET amount = x'03e8';")),
         failed("journal_details.amount の 1 行目: 整数ではありません")},
        {"a real book id", sql(loose_book("UPDATE books SET id = 1.5;")),
         failed("books.id の 1 行目: 整数ではありません")},
        {"a text entry key of a line",
         sql(loose_book("UPDATE journal_details SET entry_id = '1' WHERE id = 2;")),
         failed("journal_details.entry_id の 2 行目: 整数ではありません")},
        {"a blob account key of a line",
         sql(loose_book("UPDATE journal_details SET account_id = x'01';")),
         failed("journal_details.account_id の 1 行目: 整数ではありません")},
        {"a blob account id", sql(loose_book("UPDATE accounts SET id = x'02' WHERE code = 401;")),
         failed("accounts.id の 2 行目: 整数ではありません")},
        {"a numeric category", sql(loose_book("UPDATE accounts SET category = 3;")),
         failed("accounts.category の 1 行目: 文字列ではありません")},
        {"a real entry date", sql(loose_book("UPDATE journal_entries SET entry_date = 2024.04;")),
         failed("journal_entries.entry_date の 1 行目: 文字列ではありません")},
        {"a zero character in the book name",
         sql(small_book("UPDATE books SET name = 'a' || char(0) || 'b';")),
         failed("books.name の 1 行目: ゼロ文字を含んでいます")},
        {"invalid UTF-8 in the book name",
         sql(small_book("UPDATE books SET name = CAST(x'e5a4' AS TEXT);")),
         failed("books.name の 1 行目: UTF-8 として正しくありません")},
        {"an overlong zero in a category",
         sql(small_book("UPDATE accounts SET category = CAST(x'c080' AS TEXT) WHERE id = 2;")),
         failed("accounts.category の 2 行目: UTF-8 として正しくありません")},
        {"a surrogate in a subcategory",
         sql(small_book("UPDATE accounts SET subcategory = CAST(x'eda080' AS TEXT);")),
         failed("accounts.subcategory の 1 行目: UTF-8 として正しくありません")},
        {"invalid UTF-8 in a line type",
         sql(small_book("UPDATE journal_details SET type = CAST(x'ff' AS TEXT) WHERE id = 2;")),
         failed("journal_details.type の 2 行目: UTF-8 として正しくありません")},
        {"a zero character in an entry date",
         sql(small_book("UPDATE journal_entries SET entry_date = '2024' || char(0);")),
         failed("journal_entries.entry_date の 1 行目: ゼロ文字を含んでいます")},
    };
    for (const auto& c : cases)
        run(c);
}

// An empty books table ends the import before the other tables matter: that case also has an
// unusable account and no journal_details, yet gets NO_BOOK. The duplicate cases need the loose
// tables, because a primary key would not let the second row in.
TEST_F(HostileFileTest, BrokenStructureIsRefused) {
    const Hostile cases[] = {
        {"no books table", sql("CREATE TABLE other (x); INSERT INTO other VALUES (1);"),
         failed("no such table: books")},
        {"no book, and nothing else that could be read",
         sql(LOOSE_TABLES + "INSERT INTO accounts VALUES (x'00', NULL, 1e19, NULL, 1, 2);"
                            "DROP TABLE journal_details;"),
         NO_BOOK},
        {"no journal_details table", sql(small_book("DROP TABLE journal_details;")),
         failed("no such table: journal_details")},
        {"no journal_entries table", sql(small_book("DROP TABLE journal_entries;")),
         failed("no such table: journal_entries")},
        {"a column missing", sql("CREATE TABLE books (id INTEGER PRIMARY KEY);"),
         failed("no such column: name")},
        {"duplicate book ids", sql(loose_book("INSERT INTO books VALUES (1, '二冊目');")),
         failed("books.id の値 1 が重複しています")},
        {"duplicate entry ids",
         sql(loose_book("INSERT INTO journal_entries VALUES (1, 1, '2024-04-02', NULL);")),
         failed("journal_entries.id の値 1 が重複しています")},
        {"duplicate line ids",
         sql(loose_book("INSERT INTO journal_details VALUES (2, 1, 1, 'debit', 1);")),
         failed("journal_details.id の値 2 が重複しています")},
    };
    for (const auto& c : cases)
        run(c);
}

TEST_F(HostileFileTest, DamagedBytesAreRefused) {
    const Hostile cases[] = {
        {"a middle page overwritten", damaged([](QByteArray& b) {
             // The division drops the remainder, so the offset is the start of a page. A file of
             // 30 pages gives 15 * 4096 = 61440.
             const qsizetype middle = (b.size() / 4096 / 2) * 4096;
             // Begins with the page's first byte, which on a b-tree page holds its type, and then
             // hits every seventh byte up to the page's end.
             for (int i = 0; i < 4096; i += 7)
                 b[middle + i] = char(0xA5);
         }),
         IMPORT_FAILED + CORRUPT + QChar(0x2026)},
        {"a middle page zeroed", damaged([](QByteArray& b) {
             const qsizetype middle = (b.size() / 4096 / 2) * 4096;
             std::fill(b.begin() + middle, b.begin() + middle + 4096, '\0');
         }),
         IMPORT_FAILED + CORRUPT + QChar(0x2026)},
        {"truncated in the middle of a page",
         damaged([](QByteArray& b) { b.truncate(b.size() / 2 + 100); }), IMPORT_FAILED + MALFORMED},
        {"truncated to its header", damaged([](QByteArray& b) { b.truncate(100); }),
         IMPORT_FAILED + MALFORMED},
        {"a bad magic header", damaged([](QByteArray& b) { b.replace(0, 6, "SQLITX"); }),
         failed("file is not a database")},
        {"a page size that is no power of two", damaged([](QByteArray& b) {
             // Bytes 16 and 17 hold the page size, high byte first, so this claims 0x0F00, or 3840
             // bytes.
             b[16] = 0x0F;
             b[17] = 0x00;
         }),
         failed("file is not a database")},
        {"a free list claimed far past the end", damaged([](QByteArray& b) {
             // Byte 32 begins the number of the first free-list page and byte 36 the count of free
             // pages. Both now claim far more pages than the file has.
             put_u32(b, 32, 0x7FFFFFF0);
             put_u32(b, 36, 0x7FFFFFF0);
         }),
         IMPORT_FAILED + CORRUPT + QChar(0x2026)},
        {"a huge page count claim", damaged([](QByteArray& b) {
             // Byte 28 begins the size of the database in pages.
             put_u32(b, 28, 0x7FFFFFF0);
             // SQLite believes that size only when the change counter at byte 24 equals the copy
             // at byte 92. Making them equal ensures the false size is used and not replaced by
             // the real length of the file.
             b.replace(92, 4, b.mid(24, 4));
         }),
         IMPORT_FAILED + MALFORMED},
    };
    for (const auto& c : cases)
        run(c);
}

// Damage that the engine's own check reports, in pages the import itself never reads.
TEST_F(HostileFileTest, FlippedBitsAreRefusedWhereverTheEnginesCheckFindsThem) {
    // The engine's wording of what it found differs between its versions.
    const QString damage = IMPORT_FAILED + CORRUPT + QChar(0x2026);
    // Turns the "b" of the last "debit" in the file into "r": 0x62 with bit 4 flipped is 0x72. It
    // takes the roots without using them, so it can be passed to flipped() as it is.
    const auto make_derit = [](QByteArray& b, const Roots&) {
        flip_bit(b, b.lastIndexOf("debit") + 2, 4);
    };
    // The page header of sqlite_schema starts at byte 100, after the file header. Bytes 105 and
    // 106 say where its cells begin, and byte 107 counts fragmented bytes. Bytes 36 to 39 of the
    // file header count the free pages, so bit 0 of byte 39 puts that count off by one.
    const Hostile cases[] = {
        {"sqlite_schema: where its cells begin",
         flipped([](QByteArray& b, const Roots&) { flip_bit(b, 105, 2); }), damage},
        {"sqlite_schema: its count of fragmented bytes",
         flipped([](QByteArray& b, const Roots&) { flip_bit(b, 107, 0); }), damage},
        {"sqlite_sequence: its count of cells", flipped([](QByteArray& b, const Roots& root) {
             // Bytes 3 and 4 of a page header count its cells, high byte first, so this flip
             // changes the count by 256. If the schema had no sqlite_sequence, at() would throw
             // and the case would fail instead of flipping some other byte.
             flip_bit(b, root.at("sqlite_sequence") + 3, 0);
         }),
         damage},
        {"sqlite_sequence: its count of fragmented bytes",
         flipped([](QByteArray& b, const Roots& root) {
             flip_bit(b, root.at("sqlite_sequence") + 7, 0);
         }),
         damage},
        {"an index of books: the row it points at", flipped([](QByteArray& b, const Roots& root) {
             // Cells fill a page from its end, so the last byte belongs to the entry of the only
             // book. After the flip the index no longer agrees with the row in books.
             flip_bit(b, root.at("sqlite_autoindex_books_1") + 4095, 0);
         }),
         damage},
        {"the count of free pages",
         flipped([](QByteArray& b, const Roots&) { flip_bit(b, 39, 0); }), damage},
        {"a line's type made \"derit\", and the count of free pages",
         flipped([make_derit](QByteArray& b, const Roots& root) {
             // The altered type alone would be imported, as the next case shows. Together with the
             // wrong count of free pages, the file has to be refused.
             make_derit(b, root);
             flip_bit(b, 39, 1);
         }),
         damage},
        // The same flip alone is a value like any other, which is copied as it is.
        {"a line's type made \"derit\" and nothing else",
         flipped(make_derit),
         {},
         [](const TempDatabase& app, BookId id) {
             // Exactly one line must carry the altered type, which shows that the flip hit a
             // stored line and that its value was copied unchanged.
             EXPECT_EQ(app.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_details d JOIN "
                                                 "journal_entries e ON e.id = d.entry_id "
                                                 "WHERE e.book_id = %1 AND d.type = 'derit'")
                                      .arg(raw(id))),
                       1);
         }},
    };
    for (const auto& c : cases)
        run(c);
}

// Opening a pipe or reading an endless device could block for ever, so these have to be recognised
// by their kind first. The link to itself leads to no file at all and so gets the message for a
// missing one.
TEST_F(HostileFileTest, FilesThatAreNoPlainFileOrStillBeingWrittenAreRefused) {
    const QString not_regular = failed("通常のファイルではありません");
    const Hostile cases[] = {
        {"a named pipe",
         [](const QString& path) { ASSERT_EQ(::mkfifo(storage::utf8(path).c_str(), 0600), 0); },
         not_regular},
        {"a link to a named pipe",
         [](const QString& path) {
             // The pipe lies in the same folder, so folder_state lists both it and the link.
             const QString fifo = path + ".pipe";
             ASSERT_EQ(::mkfifo(storage::utf8(fifo).c_str(), 0600), 0);
             ASSERT_TRUE(QFile::link(fifo, path));
         },
         not_regular},
        {"a link to a device",
         [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); },
         not_regular},
        {"a link that points at itself",
         [](const QString& path) { ASSERT_TRUE(QFile::link(path, path)); },
         failed("ファイルが見つかりません")},
        {"a write-ahead log left by a writer that died",
         [](const QString& path) {
             // Copies the file and its log while the writer still holds them, as a crash would.
             const QString live = path + ".live";
             // Must stay open until both copies are made. Closing the last connection moves the
             // log into the database and deletes it.
             SQLite::Database writer(storage::utf8(live),
                                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             // With automatic checkpoints off, the changes stay in the log instead of moving into
             // the main file as the log grows.
             writer.exec("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;" +
                         small_book());
             ASSERT_TRUE(QFile::copy(live, path));
             ASSERT_TRUE(QFile::copy(live + "-wal", path + "-wal"));
         },
         failed("「hostile.accbook-wal」が残っています。書き込み中か、"
                "書き込みが中断されたファイルです")},
        {"a rollback journal left in the middle of a transaction",
         [](const QString& path) {
             const QString live = path + ".live";
             // The page size has to be set before the first table is made. Small pages spread the
             // later insert over many of them.
             make_file(live, "PRAGMA page_size = 1024;" + small_book());
             SQLite::Database writer(storage::utf8(live), SQLite::OPEN_READWRITE);
             // A cache of one page cannot hold 500 rows of 100 characters, so changed pages are
             // written to the file before any commit. The journal then holds what is needed to
             // undo them.
             writer.exec(
                 "PRAGMA cache_size = 1; BEGIN;"
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                 "INSERT INTO journal_entries (book_id, entry_date, description) "
                 "SELECT 1, '2024-04-03', printf('%0100d', i) FROM n;");
             // Confirms that the journal is on disk, without which the copy would not show an
             // interrupted transaction.
             ASSERT_TRUE(QFile::exists(live + "-journal"));
             ASSERT_TRUE(QFile::copy(live, path));
             ASSERT_TRUE(QFile::copy(live + "-journal", path + "-journal"));
             // Finishes the live database cleanly. The copies made before it keep the state in the
             // middle of the transaction.
             writer.exec("ROLLBACK;");
         },
         failed("「hostile.accbook-journal」が残っています。書き込み中か、"
                "書き込みが中断されたファイルです")},
    };
    for (const auto& c : cases)
        run(c);
}

// What the file holds is taken as it is; nothing in it runs.
TEST_F(HostileFileTest, FilesWithOddButHarmlessContentsImportAsTheyAre) {
    // Counts the lines of the imported book alone, since the shared database also holds the entry
    // from SetUp and the books of earlier cases. The small book has two lines, so 2 means none was
    // lost or added.
    const auto amounts = [](const TempDatabase& app, BookId id) {
        return app.scalar(
            QStringLiteral("SELECT COUNT(*) FROM journal_details d JOIN journal_entries e "
                           "ON e.id = d.entry_id WHERE e.book_id = %1")
                .arg(raw(id)));
    };
    // A trigger that ran would show itself: it aborts the statement that set it off, which would
    // fail an import expected to succeed, and it tries to add a book named 発火. The leading space
    // separates it from the table name before it.
    const std::string fire =
        " BEGIN INSERT INTO books (name) VALUES ('発火'); SELECT RAISE(ABORT, 'fired'); END;";
    // The CHECK case stores 2000000000 as the amount before the slow constraint is written in, so
    // evaluating it on either line would run into the time limit. The last case has a trigger
    // named journal_summary and no such table, and the import must take that as the table being
    // absent.
    const Hostile cases[] = {
        {"amounts at both ends of the 64-bit range",
         sql(small_book("UPDATE journal_details SET amount = 9223372036854775807 WHERE id = 1;"
                        "UPDATE journal_details SET amount = -9223372036854775808 WHERE id = 2;")),
         {},
         [](const TempDatabase& app, BookId id) {
             // MAX and MIN find the two amounts without relying on the ids the lines have after
             // the import. Both ends must come back exactly, so a detour through floating point
             // would show up here.
             EXPECT_EQ(app.scalar(QStringLiteral(
                                      "SELECT MAX(amount) FROM journal_details d JOIN "
                                      "journal_entries e ON e.id = d.entry_id WHERE e.book_id = %1")
                                      .arg(raw(id))),
                       INT64_MAX);
             EXPECT_EQ(app.scalar(QStringLiteral(
                                      "SELECT MIN(amount) FROM journal_details d JOIN "
                                      "journal_entries e ON e.id = d.entry_id WHERE e.book_id = %1")
                                      .arg(raw(id))),
                       INT64_MIN);
         }},
        {"a description just under the length limit",
         sql(small_book("UPDATE journal_entries SET description = printf('%.*c', 999000, 'x');")),
         {},
         [](const TempDatabase& app, BookId id) {
             // 999,000 characters must arrive uncut. The text of 1,000,001 in the first test is
             // refused.
             EXPECT_EQ(app.scalar(QStringLiteral("SELECT LENGTH(description) FROM "
                                                 "journal_entries WHERE book_id = %1")
                                      .arg(raw(id))),
                       999000);
         }},
        {"triggers on every table",
         sql(small_book("CREATE TRIGGER b AFTER INSERT ON books" + fire +
                        "CREATE TRIGGER a BEFORE UPDATE ON accounts" + fire +
                        "CREATE TRIGGER e AFTER DELETE ON journal_entries" + fire +
                        "CREATE TRIGGER d BEFORE INSERT ON journal_details" + fire)),
         {},
         [&](const TempDatabase& app, BookId id) {
             // Looks through all books, not just the imported one, because a trigger that ran
             // would have added a separate book.
             EXPECT_EQ(app.scalar(QStringLiteral("SELECT COUNT(*) FROM books WHERE name = '発火'")),
                       0);
             EXPECT_EQ(amounts(app, id), 2);
         }},
        {"a trigger that names the application's table",
         sql(small_book("CREATE TRIGGER d AFTER INSERT ON journal_details" + fire +
                        writable_sql("d",
                                     "CREATE TRIGGER d AFTER INSERT ON main.journal_details "
                                     "BEGIN SELECT RAISE(ABORT, 'fired'); END"))),
         {},
         [&](const TempDatabase& app, BookId id) { EXPECT_EQ(amounts(app, id), 2); }},
        {"a temporary trigger written into the file",
         sql(small_book("CREATE TRIGGER d AFTER INSERT ON journal_details" + fire +
                        writable_sql("d",
                                     "CREATE TEMP TRIGGER d AFTER INSERT ON "
                                     "main.journal_details BEGIN SELECT RAISE(ABORT, "
                                     "'fired'); END"))),
         {},
         [&](const TempDatabase& app, BookId id) { EXPECT_EQ(amounts(app, id), 2); }},
        {"a CHECK constraint that takes minutes",
         sql(small_book("UPDATE journal_details SET amount = 2000000000;" +
                        writable_sql("journal_details",
                                     "CREATE TABLE journal_details (id INTEGER PRIMARY KEY, "
                                     "entry_id INTEGER, account_id INTEGER, type TEXT, amount "
                                     "INTEGER CHECK (" +
                                         slow("amount") + " > 0))"))),
         {},
         [&](const TempDatabase& app, BookId id) { EXPECT_EQ(amounts(app, id), 2); }},
        {"a missing table whose name the schema lists as a trigger",
         sql(small_book("CREATE TABLE t (x);"
                        "CREATE TRIGGER journal_summary AFTER INSERT ON t BEGIN SELECT 1; END;")),
         {},
         [&](const TempDatabase& app, BookId id) { EXPECT_EQ(amounts(app, id), 2); }},
    };
    for (const auto& c : cases)
        run(c);
}

}  // namespace
