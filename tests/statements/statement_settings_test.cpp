/*
 * The first month of the fiscal year is stored per book in a small database beside the
 * application's own, and these tests cover its reading, saving and recovery. A book with nothing
 * stored reads as month 1. A damaged file is set aside under a new name, the caller is told
 * through a callback, and work goes on with a fresh file; a path that cannot be opened gives a
 * failure and stays where it is. The fixture collects the callback's messages in one list, which
 * the tests inspect or clear between steps.
 */
#include "statements/statement_settings.h"

#include "storage/database.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using bookkeeping::Failure;

namespace {

class StatementSettings : public ::testing::Test {
  protected:
    testing_support::TempDatabase db;
    // Members are initialised in order of declaration, so the database must stay above this line,
    // which takes its path from it.
    QString path = statements::settings_path(db.path());
    std::vector<Failure> notices;
    statements::DamageNotice notice = [this](const Failure& f) { notices.push_back(f); };
    const storage::BookKey book{BookId{1}, QStringLiteral("帳簿")};
    const storage::BookKey other_book{BookId{2}, QStringLiteral("別の帳簿")};

    // Returns -1 after a failed read, which is no month and so cannot match an expected value. The
    // check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    int first_month(const storage::BookKey& b) {
        const auto read = statements::read_first_month(path, b, notice);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.failure().text.toStdString());
        return read.ok() ? *read : -1;
    }
    void save(const storage::BookKey& b, int month) {
        const auto saved = statements::save_first_month(path, b, month, notice);
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.failure().text.toStdString());
    }
    QStringList aside_files() const {
        return QDir(db.dir()).entryList({"statements.db.damaged-*"}, QDir::Files);
    }
};

TEST_F(StatementSettings, KeptPerBookBesideTheApplicationDatabase) {
    EXPECT_EQ(path, QDir(db.dir()).filePath("statements.db"));
    EXPECT_EQ(first_month(book), 1);
    EXPECT_FALSE(QFile::exists(path)) << "reading makes no file";
    save(book, 4);
    save(other_book, 10);
    save(book, 7);
    EXPECT_EQ(first_month(book), 7);
    EXPECT_EQ(first_month(other_book), 10);
    EXPECT_EQ(first_month({BookId{3}, QStringLiteral("三つ目")}), 1);
    EXPECT_TRUE(notices.empty());
}

TEST_F(StatementSettings, AMonthOutsideTheYearIsRefusedAndChangesNothing) {
    save(book, 4);
    for (int month : {0, 13, -1}) {
        SCOPED_TRACE(month);
        const auto saved = statements::save_first_month(path, book, month, notice);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.failure(),
                  bookkeeping::warning("入力エラー", "期首月は1から12の月で指定してください。"));
    }
    // The refused saves left the stored 4 in place.
    EXPECT_EQ(first_month(book), 4);
}

TEST_F(StatementSettings, ADamagedFileIsSetAsideOnceAndTheDefaultTakesItsPlace) {
    struct Case {
        const char* why;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"garbage bytes",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, '\x5A'));
         }},
        {"another program's database",
         [&] {
             // QFile::copy does not overwrite an existing file, so the old one has to go first.
             QFile::remove(path);
             ASSERT_TRUE(QFile::copy(db.path(), path));
         }},
        {"the table dropped",
         [&] {
             // The connection closes at the end of the lambda, before the settings are read again.
             SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE);
             conn.exec("DROP TABLE fiscal_years");
         }},
        {"a month edited out of range",
         [&] {
             SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE);
             // Checks are switched off for this connection alone, so that the update can store 13
             // even where a CHECK constraint forbids it.
             conn.exec("PRAGMA ignore_check_constraints = ON");
             conn.exec("UPDATE fiscal_years SET first_month = 13");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Files set aside by the previous case would otherwise add to the count of one expected
        // below.
        for (const QString& f : aside_files())
            QFile::remove(QDir(db.dir()).filePath(f));
        QFile::remove(path);
        save(book, 4);
        // A fatal assertion inside the lambda leaves only the lambda. This wrapper ends the test
        // too, so no case goes on with a file that was never damaged.
        ASSERT_NO_FATAL_FAILURE(c.damage());
        notices.clear();

        // This read does the recovery: it gives the default 1 instead of the saved 4, moves the
        // file and sends the notice. The later save and read work on the new file and must add no
        // notice.
        EXPECT_EQ(first_month(book), 1);
        ASSERT_EQ(aside_files().size(), 1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], bookkeeping::error(
                                  "エラー",
                                  "決算書の設定ファイルが壊れていたため、新しいファイルで始めます。"
                                  "元のファイルは次の名前で残しました:\n" +
                                      QDir(db.dir()).filePath(aside_files()[0])));
        save(book, 6);
        EXPECT_EQ(first_month(book), 6);
        EXPECT_EQ(notices.size(), 1u) << "said once";
    }
}

TEST_F(StatementSettings, AFileThatCannotBeOpenedIsReportedAndNeverMoved) {
    // A directory at the settings path exists but cannot be opened as a database. The second pass
    // of the loop shows that the first read left it in place, since the same failure comes back.
    ASSERT_TRUE(QDir().mkdir(path));
    for (int i = 0; i < 2; ++i) {
        const auto read = statements::read_first_month(path, book, notice);
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.failure().title, "データベースエラー");
        EXPECT_TRUE(read.failure().text.startsWith("決算書の設定の読み込みに失敗しました: "));
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(aside_files().isEmpty());
}

}  // namespace
