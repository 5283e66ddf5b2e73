/*
 * Exports small CSV files into temporary folders and checks both the status returned and what ends
 * up on disk. Each test hands write_csv_file a database path, a target path and a callback that
 * writes the records. The accounting.db named there is not created here, so an export has to get
 * by with its path alone.
 */
#include "storage/csv_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(CsvFile, StartsWithTheByteOrderMarkAndReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    {
        // These 45 bytes are more than the 8 the export writes, so a writer that did not truncate
        // would leave a tail for the comparison to find.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content that is longer than the new one\r\n");
    }
    const auto status = storage::write_csv_file(
        dir.filePath(QStringLiteral("accounting.db")), path, [](bookkeeping::CsvWriter& w) {
            w.record({QStringLiteral("a"), QStringLiteral("b")});
        });
    ASSERT_TRUE(status.ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The literal is split because a is a hex digit: joined up, it would be read as part of the
    // \xBF escape.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "a,b\r\n"));
}

TEST(CsvFile, AFileThatCannotBeWrittenIsAnExportError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.csv"));
    const auto status =
        storage::write_csv_file(dir.filePath(QStringLiteral("accounting.db")), path,
                                [](bookkeeping::CsvWriter& w) { w.record({QStringLiteral("a")}); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().title, QStringLiteral("エクスポートエラー"));
    EXPECT_TRUE(status.failure().text.startsWith(
        QStringLiteral("ファイルの書き込み中にエラーが発生しました: ")));
    // Being longer than the prefix shows that a reason follows it, without fixing the system's
    // wording.
    EXPECT_GT(status.failure().text.size(),
              QStringLiteral("ファイルの書き込み中にエラーが発生しました: ").size());
    EXPECT_FALSE(QFile::exists(path));
}

#ifdef Q_OS_LINUX
// A file that can be written where no file can be made beside it (the folder refuses new files
// even to root): the export fails instead of writing in place, which would leave a half-written
// file when it fails later.
TEST(CsvFile, WhereNoFileCanBeMadeBesideTheTargetNothingIsWritten) {
    // Linux keeps the process's name here and lets the process change it, so an in-place export
    // would show in the second read.
    const QString path = QStringLiteral("/proc/self/comm");
    QFile before_file(path);
    ASSERT_TRUE(before_file.open(QIODevice::ReadOnly));
    const QByteArray before = before_file.readAll();
    before_file.close();
    QTemporaryDir dir;
    const auto status =
        storage::write_csv_file(dir.filePath(QStringLiteral("accounting.db")), path,
                                [](bookkeeping::CsvWriter& w) { w.record({QStringLiteral("a")}); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().title, QStringLiteral("エクスポートエラー"));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}
#endif

}  // namespace
