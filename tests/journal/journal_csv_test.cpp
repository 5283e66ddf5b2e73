#include "journal/journal_csv.h"

#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using bookkeeping::error;
using testing_support::BookTest;

namespace {

class JournalCsv : public BookTest {
  protected:
    QString file = QDir(db.dir()).filePath(QStringLiteral("仕訳帳.csv"));

    QByteArray exported() {
        const auto status = journal::export_journal_csv(db.path(), book, file);
        EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.failure().text.toStdString());
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }
};

const QByteArray HEADER =
    QByteArray("\xEF\xBB\xBF") + "仕訳ID,日付,摘要,勘定コード,勘定科目名,借方金額,貸方金額\r\n";

TEST_F(JournalCsv, ABookWithoutEntriesGivesTheHeaderOnly) {
    EXPECT_EQ(exported(), HEADER);
}

TEST_F(JournalCsv, RecordsFollowDateEntryThenDebitsBeforeCredits) {
    db.exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('journal_entries', 6)");
    db.post(book, "2024-04-01", QStringLiteral("売上計上"),
            {{"credit", 401, 1000}, {"debit", 101, 1000}});
    db.post(book, "2024-04-01", QStringLiteral("a,\"b\"\nc"),
            {{"debit", 102, 5}, {"credit", 401, 3}, {"debit", 101, 2}, {"credit", 401, 4}});
    db.post(book, "2024-03-31", std::nullopt, {{"debit", 521, 9}, {"credit", 101, 9}});
    db.post(book, "2024-01-01", QStringLiteral("明細なし"), {});
    EXPECT_EQ(exported(), HEADER +
                              "9,2024-03-31,,521,消耗品費,9,\r\n"
                              "9,2024-03-31,,101,現金,,9\r\n"
                              "7,2024-04-01,売上計上,101,現金,1000,\r\n"
                              "7,2024-04-01,売上計上,401,売上,,1000\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",102,普通預金,5,\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",101,現金,2,\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",401,売上,,3\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",401,売上,,4\r\n");
}

TEST_F(JournalCsv, OnlyThisBooksLinesAreWritten) {
    const BookId other = db.create_book(QStringLiteral("別"));
    db.post(other, "2024-04-01", QStringLiteral("他"), {{"debit", 101, 1}, {"credit", 401, 1}});
    EXPECT_EQ(exported(), HEADER);
}

TEST_F(JournalCsv, ADatabaseErrorLeavesNoFile) {
    db.post(book, "2024-04-01", QStringLiteral("x"), {{"debit", 101, 1}});
    db.exec("DROP TABLE accounts");
    const auto status = journal::export_journal_csv(db.path(), book, file);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(
        status.failure(),
        error("データベースエラー", "仕訳帳のエクスポートに失敗しました: no such table: accounts"));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(JournalCsv, AFileThatCannotBeWrittenIsAnExportError) {
    const QString missing_folder = QDir(db.dir()).filePath(QStringLiteral("無い/仕訳帳.csv"));
    const auto status = journal::export_journal_csv(db.path(), book, missing_folder);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().title, "エクスポートエラー");
    EXPECT_TRUE(status.failure().text.startsWith("ファイルの書き込み中にエラーが発生しました: "));
    EXPECT_GT(status.failure().text.size(),
              QStringLiteral("ファイルの書き込み中にエラーが発生しました: ").size());
}

}  // namespace
