/*
 * Pins the exact bytes of the CSV output: quoting, line ends and the guard against formulas.
 * Records go through a CsvWriter into memory, the functions that quote stored UTF-8 are held
 * against the QString way, and spreadsheet_safe is checked together with starts_like_formula.
 */
#include "bookkeeping/csv.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace bookkeeping;

namespace {

QByteArray written(const std::function<void(CsvWriter&)>& records) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the writer before the buffer is read, so output held back until
        // then would still be counted.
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
        // The field is the whole record, so its bytes and CR LF are all there is. Empty text and
        // an absent value both give a bare CR LF.
        EXPECT_EQ(written([&](CsvWriter& w) { w.record({c.field}); }), c.bytes + "\r\n");
    }
}

// Exports that quote stored UTF-8 straight must give the bytes the QString way gives.
TEST(CsvWriter, QuotingStoredBytesMatchesQuotingText) {
    // QString::fromUtf8 turns malformed bytes into U+FFFD, so the direct way must write that
    // character's bytes too. The text with a NUL is given its length, as it would otherwise end
    // there.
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
        // Starting with "x," shows that the call appends and keeps what is already there.
        QByteArray out = "x,";
        append_quoted_utf8(out, bytes);
        EXPECT_EQ(out, "x," + csv_quote(QString::fromUtf8(bytes)));
        QByteArray text = "x,";
        append_quoted_text_utf8(text, bytes);
        // The guard comes before the quoting, so the apostrophe ends up inside the quotes: -5,x
        // becomes "'-5,x".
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
        // The test on the bytes must be true exactly where the text was changed: true for -5,
        // false for 'x.
        EXPECT_EQ(starts_like_formula(c.text.toUtf8()), c.safe != c.text);
    }
}

TEST(CsvWriter, WritesRecordsAndEmptyRecords) {
    const QByteArray bytes = written([](CsvWriter& w) {
        w.record({QStringLiteral("7"), QStringLiteral("2024-04-01"), QStringLiteral("売上計上"),
                  QStringLiteral("101"), QStringLiteral("現金"), QStringLiteral("1000"),
                  std::nullopt});
        // A record without fields is still a line of its own. In the record above, the absent last
        // field leaves a trailing comma, which keeps the column count.
        w.record(std::vector<CsvField>{});
        w.record({std::nullopt, QStringLiteral("前期繰越")});
    });
    EXPECT_EQ(bytes, QByteArray("7,2024-04-01,売上計上,101,現金,1000,\r\n\r\n,前期繰越\r\n"));
}

}  // namespace
