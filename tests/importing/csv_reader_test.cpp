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
    const Case cases[] = {
        {"a,b\r\nc,d\r\n", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, "", "CR LF"},
        {"a,b\nc,d", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, "", "LF, no final line end"},
        {"a,b\rc,d\r", ',', {{1, {"a", "b"}}, {2, {"c", "d"}}}, "", "CR alone"},
        {"a\tb,c\n", '\t', {{1, {"a", "b,c"}}}, "", "tab-separated keeps commas"},
        {"\"a,b\",c\n", ',', {{1, {"a,b", "c"}}}, "", "quoted comma"},
        {"\"say \"\"hi\"\"\",x\n", ',', {{1, {"say \"hi\"", "x"}}}, "", "doubled quotes"},
        {"\"two\r\nlines\",x\r\nnext\r\n",
         ',',
         {{1, {"two\nlines", "x"}}, {3, {"next"}}},
         "",
         "line end inside quotes"},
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
        if (*c.failure) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.failure().title, QStringLiteral("インポートエラー"));
            EXPECT_EQ(read.failure().text, QString::fromUtf8(c.failure));
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.failure().text.toStdString();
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

    const QString long_quote = QStringLiteral("\"") + QString(10 * 1024 * 1024, u'x');
    const auto quoted = importing::read_records(long_quote, u',');
    ASSERT_FALSE(quoted.ok());
    EXPECT_EQ(quoted.failure().text, QStringLiteral("1行目：1行が長すぎます。"));

    const auto wide = importing::read_records(QString(1000, u','), u',');
    ASSERT_FALSE(wide.ok());
    EXPECT_EQ(wide.failure().text, QStringLiteral("1行目：項目が多すぎます。"));
}

TEST(CsvReader, GuessesTheDelimiterFromTheFirstLine) {
    EXPECT_EQ(importing::guess_delimiter(u"日付\t摘要\t金額\n1,2"), QChar(u'\t'));
    EXPECT_EQ(importing::guess_delimiter(u"日付,摘要,金額\n\t\t\t\t"), QChar(u','));
    EXPECT_EQ(importing::guess_delimiter(u"one field"), QChar(u','));
}

}  // namespace
