#include "bookkeeping/csv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace bookkeeping;

namespace {

QByteArray written(const std::function<void(CsvWriter&)>& records) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        CsvWriter writer(buffer);
        records(writer);
    }
    return buffer.data();
}

TEST(CsvWriter, QuotesOnlyWhatNeedsQuotingAndEndsRecordsWithCrLf) {
    struct Case {
        CsvField field;
        QByteArray bytes;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("売上計上"), "売上計上", "plain text unquoted"},
        {QStringLiteral("a,b"), "\"a,b\"", "comma"},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\"", "quotes doubled"},
        {QStringLiteral("line\nbreak"), "\"line\nbreak\"", "LF"},
        {QStringLiteral("cr\rhere"), "\"cr\rhere\"", "CR"},
        {QStringLiteral(" padded "), " padded ", "blanks kept unquoted"},
        {QString(), "", "empty text"},
        {std::nullopt, "", "absent value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(written([&](CsvWriter& w) { w.record({c.field}); }), c.bytes + "\r\n");
    }
}

// Exports that quote stored UTF-8 straight must give the bytes the QString way gives.
TEST(CsvWriter, QuotingStoredBytesMatchesQuotingText) {
    const QByteArray cases[] = {
        "売上計上",
        "a,b",
        "say \"hi\"",
        "line\r\nbreak",
        "",
        " padded ",
        "bad \xff byte, quoted",
        "cut \xe5\xa3",
        "\xed\xa0\x80 surrogate",
        QByteArray("nul\0in", 6),
        "=1+1",
        "-5,x",
        "\r=cr",
        "=bad \xff byte",
        "@",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        QByteArray out = "x,";
        append_quoted_utf8(out, bytes);
        EXPECT_EQ(out, "x," + csv_quote(QString::fromUtf8(bytes)));
        QByteArray text = "x,";
        append_quoted_text_utf8(text, bytes);
        EXPECT_EQ(text, "x," + csv_quote(spreadsheet_safe(QString::fromUtf8(bytes))));
    }
}

TEST(CsvWriter, TextASpreadsheetWouldRunGetsAQuoteFirst) {
    struct Case {
        QString text;
        QString safe;
        const char* why;
    };
    const Case cases[] = {
        {"=1+1", "'=1+1", "equals sign"},
        {"+81", "'+81", "plus sign"},
        {"-5", "'-5", "minus sign"},
        {"@SUM(A1)", "'@SUM(A1)", "at sign"},
        {"\tx", "'\tx", "tab"},
        {"\rx", "'\rx", "carriage return"},
        {"売上 = 1", "売上 = 1", "a formula sign later on"},
        {" =1", " =1", "a blank first"},
        {"＝1", "＝1", "full-width equals sign"},
        {"\nx", "\nx", "line feed"},
        {"'x", "'x", "a quote already there"},
        {"", "", "empty text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(spreadsheet_safe(c.text), c.safe);
        EXPECT_EQ(starts_like_formula(c.text.toUtf8()), c.safe != c.text);
    }
}

TEST(CsvWriter, WritesRecordsAndEmptyRecords) {
    const QByteArray bytes = written([](CsvWriter& w) {
        w.record({QStringLiteral("7"), QStringLiteral("2024-04-01"), QStringLiteral("売上計上"),
                  QStringLiteral("101"), QStringLiteral("現金"), QStringLiteral("1000"),
                  std::nullopt});
        w.record(std::vector<CsvField>{});
        w.record({std::nullopt, QStringLiteral("前期繰越")});
    });
    EXPECT_EQ(bytes, QByteArray("7,2024-04-01,売上計上,101,現金,1000,\r\n\r\n,前期繰越\r\n"));
}

TEST(CsvFile, StartsWithTheByteOrderMarkAndReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content that is longer than the new one\r\n");
    }
    const auto status =
        write_csv_file(dir.filePath(QStringLiteral("accounting.db")), path, [](CsvWriter& w) {
            w.record({QStringLiteral("a"), QStringLiteral("b")});
        });
    ASSERT_TRUE(status.ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "a,b\r\n"));
}

TEST(CsvFile, AFileThatCannotBeWrittenIsAnExportError) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/folder/out.csv"));
    const auto status = write_csv_file(dir.filePath(QStringLiteral("accounting.db")), path,
                                       [](CsvWriter& w) { w.record({QStringLiteral("a")}); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().title, QStringLiteral("エクスポートエラー"));
    EXPECT_TRUE(status.failure().text.startsWith(
        QStringLiteral("ファイルの書き込み中にエラーが発生しました: ")));
    EXPECT_GT(status.failure().text.size(),
              QStringLiteral("ファイルの書き込み中にエラーが発生しました: ").size());
    EXPECT_FALSE(QFile::exists(path));
}

#ifdef Q_OS_LINUX
// A file that can be written where no file can be made beside it (the folder refuses new files
// even to root): the export fails instead of writing in place, which would leave a half-written
// file when it fails later.
TEST(CsvFile, WhereNoFileCanBeMadeBesideTheTargetNothingIsWritten) {
    const QString path = QStringLiteral("/proc/self/comm");
    QFile before_file(path);
    ASSERT_TRUE(before_file.open(QIODevice::ReadOnly));
    const QByteArray before = before_file.readAll();
    before_file.close();
    QTemporaryDir dir;
    const auto status = write_csv_file(dir.filePath(QStringLiteral("accounting.db")), path,
                                       [](CsvWriter& w) { w.record({QStringLiteral("a")}); });
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().title, QStringLiteral("エクスポートエラー"));
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}
#endif

}  // namespace
