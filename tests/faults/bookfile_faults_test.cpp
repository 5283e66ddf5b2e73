/*
 * Runs the opening and saving of book files under injected faults and kills. A fixture prepares a
 * small book and its file; the last test builds a large book, so that an import makes many writes
 * and can be killed at points spread over them. After a failure or a kill, the database or target
 * file must match its content before or, for a kill, the finished result. TMPDIR is redirected
 * while the tests run.
 */
#include "bookfile/book_file.h"
#include "support/core_fault_sweep.h"
#include "support/core_fault_vfs.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

// An import killed halfway leaves its private copy of the file among the temporary files, as a
// crash of the program would; the tests keep those in a folder of their own.
class OwnTemporaryFolder {
  public:
    // folder_ is declared before before_, so the folder is made while the old TMPDIR still holds,
    // and the old value is read before it is overwritten here.
    OwnTemporaryFolder() : before_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder_.path()));
    }
    ~OwnTemporaryFolder() {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so isNull restores either state exactly. This runs before folder_ is removed,
        // so TMPDIR never names a deleted folder.
        if (before_.isNull()) {
            qunsetenv("TMPDIR");
        } else {
            qputenv("TMPDIR", before_);
        }
    }
    // A copy would put the old value back while the original still needs its own folder.
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

  private:
    QTemporaryDir folder_;
    QByteArray before_;
};

class BookFileFaults : public ::testing::Test {
  protected:
    // Must stay the first member: it redirects TMPDIR before the members below make their
    // temporary files, and, being destroyed last, it outlives them. book and book_file likewise
    // need source and files to exist before them.
    OwnTemporaryFolder temporary;
    TempDatabase source;
    BookId book = source.create_book(QStringLiteral("取引先帳簿"));
    QTemporaryDir files;
    QString book_file = files.filePath(QStringLiteral("book.accbook"));

    void SetUp() override {
        // The remainder keeps the day between 01 and 28, so each date is valid: i = 27 gives
        // 2024-04-28 and i = 29 gives 2024-04-02.
        for (int i = 0; i < 30; ++i) {
            source.post(book, QStringLiteral("2024-04-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                        QStringLiteral("売上 %1").arg(i),
                        {{"debit", 101, 1000 + i}, {"credit", 401, 1000 + i}});
        }
        ASSERT_TRUE(
            bookfile::save_book(source.path(), book, QStringLiteral("取引先帳簿"), book_file).ok());
    }
};

TEST_F(BookFileFaults, OpeningABookFileIsAllOrNothingUnderEveryFault) {
    TempDatabase app;
    app.create_book(QStringLiteral("取引先帳簿"));  // replaced after the question
    app.create_book(QStringLiteral("別の帳簿"));
    const QString file = book_file;
    const auto sweep = fault_vfs::sweep(
        app.path(),
        [file](const QString& path) -> bookkeeping::Status {
            auto opened = bookfile::open_book_file(path, file, [](const QString&) { return true; });
            if (!opened) return opened.failure();
            return bookkeeping::Done{};
        },
        QStringLiteral("データのインポートに失敗しました: "));
    EXPECT_GT(sweep.faults_injected, 10);
}

TEST_F(BookFileFaults, SavingABookFileLeavesTheTargetAsItWasUnderEveryFault) {
    const QString target = files.filePath(QStringLiteral("target.accbook"));
    // The target starts as a complete book file, so a failed save has real content to preserve.
    QFile::copy(book_file, target);
    // A file that can't be opened reads as empty, so a target lost by a failed save differs from
    // its earlier bytes and is caught.
    const auto bytes_of = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const BookId id = book;
    int failures = 0;
    const auto sweep = fault_vfs::sweep(
        source.path(),
        [&, id](const QString& path) -> bookkeeping::Status {
            // Read again in each run, because a run that succeeds may replace the target and so
            // change what the next one must preserve.
            const QByteArray before = bytes_of(target);
            const auto saved = bookfile::save_book(path, id, QStringLiteral("取引先帳簿"), target);
            if (saved.ok()) return saved;
            ++failures;
            EXPECT_EQ(bytes_of(target), before) << "a failed save changed the chosen file";
            // The two files are book.accbook and target.accbook; a third would be a half-written
            // save.
            EXPECT_EQ(QDir(files.path()).entryList(QDir::Files).size(), 2)
                << "a temporary file was left behind";
            return saved;
        },
        QStringLiteral("データベースファイルの作成に失敗しました: "));
    EXPECT_GT(sweep.faults_injected, 10);
    // The checks on the target run only after a failed save, so without a failure they would have
    // proved nothing.
    EXPECT_GT(failures, 0);
}

}  // namespace

#include "storage/database.h"

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace {

// Answers yes to the question, so a book of the same name is replaced without anyone being asked.
bookkeeping::Status open_replacing(const QString& app_db, const QString& file) {
    auto opened = bookfile::open_book_file(app_db, file, [](const QString&) { return true; });
    if (!opened) return opened.failure();
    return bookkeeping::Done{};
}

// Also: the private copy the killed import left among the temporary files is removed by the
// next start.
TEST_F(BookFileFaults, AKilledImportLeavesTheOldBookOrTheNewOneNeverAMix) {
    TempDatabase app;
    app.create_book(QStringLiteral("取引先帳簿"));
    const QString file = book_file;
    int left_overs = 0;
    // Looks afresh at each call. tempPath follows TMPDIR, which the fixture has pointed at its own
    // folder, so copies of other running programs aren't counted.
    const auto private_copies = [] {
        return QDir(QDir::tempPath())
            .entryList({QStringLiteral("plovane-*")}, QDir::AllEntries | QDir::Hidden);
    };
    const int kills = fault_vfs::crash_sweep(
        app.path(), [file](const QString& path) { return open_replacing(path, file); },
        [&](const QString&) {
            // Counted before the clean-up, and cleaned after each kill, so a copy found here can
            // only come from the latest one. That is what lets left_overs be compared with kills
            // below.
            if (!private_copies().isEmpty()) ++left_overs;
            bookfile::remove_abandoned_copies(QDir::tempPath());
            EXPECT_EQ(private_copies(), QStringList());
        });
    EXPECT_GT(kills, 3);
    EXPECT_EQ(left_overs, kills);
}

TEST(LongImportCrashes, KilledAtWritesThroughoutTheDatabaseIsBeforeOrAfter) {
    OwnTemporaryFolder temporary;
    TempDatabase source;
    const BookId book = source.create_book(QStringLiteral("大きな帳簿"));
    {
        // The book is filled by SQL in a single transaction with two prepared statements, since
        // posting 40000 entries one by one would take far longer. The block closes the connection
        // before the book is saved.
        SQLite::Database db = storage::open_database(source.path());
        SQLite::Transaction transaction(db);
        SQLite::Statement entry(db,
                                "INSERT INTO journal_entries (book_id, entry_date, description) "
                                "VALUES (?, '2024-05-01', '仕訳')");
        // One statement writes both lines of an entry: it picks accounts 101 and 401 of the book
        // and gives them 500 each, as debit and credit, so the entry balances.
        SQLite::Statement line(
            db,
            "INSERT INTO journal_details (entry_id, account_id, type, amount) "
            "SELECT ?, id, CASE code WHEN 101 THEN 'debit' ELSE 'credit' END, 500 "
            "FROM accounts WHERE book_id = ? AND code IN (101, 401)");
        for (int i = 0; i < 40000; ++i) {
            entry.bind(1, raw(book));
            entry.exec();
            entry.reset();
            // Must be read before line.exec(), whose own inserts change the last row id.
            line.bind(1, db.getLastInsertRowid());
            line.bind(2, raw(book));
            line.exec();
            line.reset();
        }
        // Without the commit, the transaction's destructor would roll all rows back.
        transaction.commit();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.accbook"));
    ASSERT_TRUE(bookfile::save_book(source.path(), book, QStringLiteral("大きな帳簿"), file).ok());

    TempDatabase app;
    app.create_book(QStringLiteral("大きな帳簿"));
    const QString before = fault_vfs::content(app.path());
    QString after;
    int writes = 0;
    {
        // An undisturbed import into a copy gives two things: the number of writes, from which the
        // kill points are taken, and the finished content. app itself stays in its earlier state
        // for the rounds below. A killed run is compared with this other run, so an import must
        // give the same content each time.
        QTemporaryDir clean_dir;
        const QString clean = clean_dir.filePath(QStringLiteral("clean.db"));
        ASSERT_TRUE(QFile::copy(app.path(), clean));
        fault_vfs::count(fault_vfs::Op::write);
        const bool opened = open_replacing(clean, file).ok();
        writes = fault_vfs::operations();
        fault_vfs::disarm();
        ASSERT_TRUE(opened);
        after = fault_vfs::content(clean);
    }
    // Every write of a long import cannot be a kill point in reasonable time; a dozen spread
    // evenly over them reach its early, middle and final stages on any machine.
    constexpr int rounds = 12;
    ASSERT_GT(writes, rounds);
    for (int round = 1; round <= rounds; ++round) {
        // Dividing by one more than the rounds keeps the points inside the import: with 1300
        // writes they are 100, 200 and so on to 1200. Having more than 12 writes makes the first
        // point at least 1.
        const int nth = writes * round / (rounds + 1);
        SCOPED_TRACE("killed at write #" + std::to_string(nth) + " of " + std::to_string(writes));
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("accounting.db"));
        ASSERT_TRUE(QFile::copy(app.path(), path));
        // Written out before the fork, so that the child doesn't inherit buffered text and print
        // it a second time.
        std::fflush(nullptr);
        const pid_t child = fork();
        // The child leaves through _exit, which runs no destructors, so it can't remove the
        // temporary folders that the parent still uses. Both exit codes are normal ends and fail
        // the signal check below; only a kill passes it.
        if (child == 0) {
            fault_vfs::arm_crash(fault_vfs::Op::write, nth);
            _exit(open_replacing(path, file).ok() ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the import outran the kill";
        const QString now = fault_vfs::content(path);
        // Either state is right, depending on whether the kill came before or after the commit
        // took effect.
        EXPECT_TRUE(now == before || now == after) << "the database is in between";
    }
}

}  // namespace
