/*
 * Splits CSV text into records and checks the fields, the line numbers and the refusals, and
 * separately the guess between comma and tab. The first test runs a table through read_records,
 * where a case expects either a list of records or one failure message. The second feeds it
 * oversized input built in memory, and the last calls guess_delimiter on raw text without reading
 * any records.
 */
#include "importing/csv_reader.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using importing::CsvRecord;

struct Case {
    const char* text;
    char delimiter;
    std::vector<CsvRecord> expected;
    const char* failure;  // "" when it reads
    const char* why;
};

TEST(CsvReader, ReadsQuotesLineEndsAndDelimitersAndRefusesUnclosedQuotes) {
    // A quote only opens a quoted field at the very start of that field; further in, it is plain
    // text. Inside quotes the delimiter, blanks and line ends are kept as written, and a doubled
    // quote stands for one. An unclosed quote fails the whole read, even though the line before it
    // was complete, and the message names the line where the quote opened.
    const Case cases[] = {
        {"a,b\r\nc,d\r\n", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, "", "CR LF"},
        {"a,b\nc,d", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, "", "LF, no final line end"},
        {"a,b\rc,d\r", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, "", "CR alone"},
        {"a\tb,c\n", '\t', {{1, {"a", "b,c"}}}, "", "tab-separated keeps commas"},
        {"\"a,b\",c\n", ',', {{1, {"a,b", "c"}}}, "", "quoted comma"},
        {"\"say \"\"hi\"\"\",x\n", ',', {{1, {"say \"hi\"", "x"}}}, "", "doubled quotes"},
        {"\"two\r\nlines\",x\r\nnext\r\n",
         ',',
         {{1, {"two\r\nlines", "x"}}, {3, {"next"}}},
         "",
         "CR LF inside quotes kept as it is"},
        {"\"a\rb\",\"c\nd\"\n",
         ',',
         {{1, {"a\rb", "c\nd"}}},
         "",
         "CR or LF alone inside quotes kept"},
        {"\"\u3000a  b\u3000\"\n",
         ',',
         {{1, {"\u3000a  b\u3000"}}},
         "",
         "blanks inside quotes kept"},
        {"a,,c\n", ',', {{1, {"a", "", "c"}}}, "", "empty middle field"},
        {"a,b,\n", ',', {{1, {"a", "b", ""}}}, "", "empty last field"},
        {"\n\r\na\n\n", ',', {{3, {"a"}}}, "", "blank lines skipped, lines still counted"},
        {" a , b \n", ',', {{1, {" a ", " b "}}}, "", "spaces kept"},
        {"ab\"c,d\n", ',', {{1, {"ab\"c", "d"}}}, "", "quote inside unquoted field is text"},
        {"\"ab\"c,d\n", ',', {{1, {"abc", "d"}}}, "", "text after closing quote joins"},
        {"\"\",x\n", ',', {{1, {"", "x"}}}, "", "empty quoted field"},
        {"a,b\n\"open,c\nd\n",
         ',',
         {},
         "2行目：この行で始まる引用符（\"）が閉じられていません。",
         "unclosed quote names its line"},
        {"\"", ',', {}, "1行目：この行で始まる引用符（\"）が閉じられていません。", "a lone quote"},
        {"", ',', {}, "", "nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto read = importing::read_records(QString::fromUtf8(c.text), QChar(c.delimiter));
        // Tests the first character, so "" means the read must succeed. Empty input takes that
        // path too and gives zero records, not a failure.
        if (*c.failure) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.failure().title, QStringLiteral("インポートエラー"));
            EXPECT_EQ(read.failure().text, QString::fromUtf8(c.failure));
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.failure().text.toStdString();
        // Stops here on a wrong count, since the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(read->size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ((*read)[i].line, c.expected[i].line);
            EXPECT_EQ((*read)[i].fields, c.expected[i].fields);
        }
    }
}

TEST(CsvReader, RefusesARecordTooLongOrTooWideWithoutReadingOn) {
    const QString long_line = QStringLiteral("a,b\n") + QString(10 * 1024 * 1024, u'x') + u'\n';
    const auto too_long = importing::read_records(long_line, u',');
    ASSERT_FALSE(too_long.ok());
    EXPECT_EQ(too_long.failure().text, QStringLiteral("2行目：1行が長すぎます。"));

    // This quote is never closed, yet the expected message is about length. The limit therefore
    // has to apply while the quoted field is still being read, before its missing end could be
    // noticed.
    const QString long_quote = QStringLiteral("\"") + QString(10 * 1024 * 1024, u'x');
    const auto quoted = importing::read_records(long_quote, u',');
    ASSERT_FALSE(quoted.ok());
    EXPECT_EQ(quoted.failure().text, QStringLiteral("1行目：1行が長すぎます。"));

    // A thousand commas make 1001 empty fields, few characters but too many columns.
    const auto wide = importing::read_records(QString(1000, u','), u',');
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.failure().text, QStringLiteral("1行目：項目が多すぎます。"));
}

TEST(CsvReader, GuessesTheDelimiterFromTheHeaderAndDataRows) {
    struct DelimiterCase {
        const char16_t* text;
        char16_t delimiter;
        const char* why;
    };
    // Comma is the answer when nothing speaks for either. Commas inside amounts must not outweigh
    // tabs: the row with 1,000 and 11,000 has two commas but four tabs. Delimiters inside quotes
    // do not count, or the two quoted tabs in a row would tie with its two real commas.
    const DelimiterCase cases[] = {
        {u"日付\t摘要\t金額\n1,2", u'\t', "tabs in the header"},
        {u"日付,摘要,金額\n\t\t\t\t", u',', "a line of blank fields says nothing"},
        {u"one field", u',', "nothing to split"},
        {u"普通預金 入出金明細\n日付\t摘要\tお支払金額\tお預り金額\t差引残高\n"
         u"2024/1/5\t振込\t\t1,000\t11,000\n2024/1/6\t電話料\t3,300\t\t7,700\n",
         u'\t', "a title line above a tab-separated header, amounts with commas"},
        {u"口座 1234567\t普通\n日付,摘要,金額\n2024/1/5,a,1\n2024/1/6,b,2\n", u',',
         "a tab in the title line only"},
        {u"日付,摘要,金額\n2024/1/5,\"a\tb\tc\",1\n2024/1/6,\"d\te\tf\",2\n", u',',
         "tabs inside quoted fields"},
        {u"日付\t摘要\n2024/1/5\t\"x,\"\"y,z\"\"\"\n", u'\t',
         "commas inside a quote with doubled quotes"},
    };
    for (const DelimiterCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(importing::guess_delimiter(QStringView(c.text)), QChar(c.delimiter));
    }
}

}  // namespace
