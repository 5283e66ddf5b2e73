/*
 * Checks how the bytes of a file become text: which encoding is taken, what the text is, and which
 * message a bad file gives. In automatic mode a byte-order mark decides first, then valid UTF-8 is
 * taken as such, and other bytes are tried as CP932. An encoding asked for by name is used even if
 * the result is nonsense. Input that is too large, blank or not text is refused with its own
 * message.
 */
#include "importing/text_decoding.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using importing::TextEncoding;

// Either text and read_as or failure applies: when failure is not empty, the test looks at the
// message alone.
struct Case {
    QByteArray bytes;
    TextEncoding asked;
    const char* text;  // expected text, UTF-8
    TextEncoding read_as;
    const char* failure;  // "" when it decodes
    const char* why;
};

TEST(TextDecoding, TakesUtf8WhenValidElseCp932WithWindowsMappings) {
    const Case cases[] = {
        {"\xE6\x97\xA5\xE4\xBB\x98,a", TextEncoding::automatic, "日付,a", TextEncoding::utf8, "",
         "valid UTF-8"},
        {"\xEF\xBB\xBF\xE6\x97\xA5", TextEncoding::automatic, "日", TextEncoding::utf8, "",
         "UTF-8 with a byte-order mark, the mark dropped"},
        {"\x93\xFA\x95\x74", TextEncoding::automatic, "日付", TextEncoding::cp932, "",
         "Shift_JIS kanji"},
        {"\x87\x40\x87\x8A\x81\x60", TextEncoding::automatic, "①㈱～", TextEncoding::cp932, "",
         "NEC specials and the wave dash as Windows maps them (U+FF5E)"},
        {"\xED\x40\xFA\x5C\x87\x90", TextEncoding::automatic, "纊纊≒", TextEncoding::cp932, "",
         "NEC-selected IBM and IBM extensions"},
        {"\x81\x5F\x81\x7C\x81\x61\x81\x91", TextEncoding::automatic, "＼－∥￠",
         TextEncoding::cp932, "", "symbols Shift_JIS maps otherwise"},
        {"\xB6\xDE\xBD", TextEncoding::automatic, "ｶﾞｽ", TextEncoding::cp932, "",
         "half-width katakana"},
        {"a\xE6\x97", TextEncoding::utf8, "", TextEncoding::utf8,
         "1行目に、文字コード UTF-8 として読めない文字があります。",
         "UTF-8 asked, cut off in a character"},
        {"\xE6\x97\xA5\xE4\xBB\x98,a\n1,\xE6\x91\x98\n2,\xE8\xA6", TextEncoding::automatic, "",
         TextEncoding::utf8,
         "3行目に、文字コード UTF-8 として読めない文字があります"
         "（ファイルの終わりで文字が途中で切れています）。",
         "a UTF-8 file cut off in its last character is not taken for CP932"},
        {"a\n\x93\xFA\n\x93", TextEncoding::automatic, "", TextEncoding::cp932,
         "3行目に、文字コード Shift_JIS (CP932) として読めない文字があります。",
         "CP932 cut off in its last character"},
        {"\xEF\xBB\xBF\x93\xFA", TextEncoding::automatic, "", TextEncoding::utf8,
         "1行目に、文字コード UTF-8 として読めない文字があります。",
         "a byte-order mark says UTF-8 even when the rest is not"},
        {"\x93\xFA", TextEncoding::utf8, "", TextEncoding::utf8,
         "1行目に、文字コード UTF-8 として読めない文字があります。", "UTF-8 forced on CP932"},
        {"\xE6\x97\xA5", TextEncoding::cp932, "譌･", TextEncoding::cp932, "",
         "CP932 forced on UTF-8 reads as mojibake, as asked"},
        {QByteArray("a\0b", 3), TextEncoding::automatic, "", TextEncoding::utf8,
         "1行目に文字ではないデータがあります。CSVかテキストのファイルを選んでください。",
         "a zero byte"},
        {"", TextEncoding::automatic, "", TextEncoding::utf8, "ファイルが空です。", "empty"},
        {"\xEF\xBB\xBF \r\n", TextEncoding::automatic, "", TextEncoding::utf8, "ファイルが空です。",
         "a mark and blanks only"},
        {QByteArray("\xFF\xFE\xE5\x65", 4), TextEncoding::automatic, "日", TextEncoding::utf8, "",
         "UTF-16 little-endian with its mark"},
        {QByteArray("\xFF\xFE\xE5\x65\x0A", 5), TextEncoding::automatic, "", TextEncoding::utf8,
         "文字コード UTF-16 として読めない文字があります。", "UTF-16 with an odd byte at the end"},
        {QByteArray("\xFF\xFE\xDE\xDD\xDC\xD8", 6), TextEncoding::automatic, "", TextEncoding::utf8,
         "文字コード UTF-16 として読めない文字があります。", "UTF-16 surrogates out of order"},
        {"\x80\x80\xFF\xFF", TextEncoding::automatic, "", TextEncoding::cp932,
         "1行目に、文字コード Shift_JIS (CP932) として読めない文字があります。", "binary junk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto decoded = importing::decode_text(c.bytes, c.asked);
        if (*c.failure) {
            ASSERT_FALSE(decoded.ok());
            EXPECT_EQ(decoded.failure().title, QStringLiteral("インポートエラー"));
            EXPECT_EQ(decoded.failure().text, QString::fromUtf8(c.failure));
            // A failed result holds no text or encoding to compare.
            continue;
        }
        ASSERT_TRUE(decoded.ok()) << decoded.failure().text.toStdString();
        EXPECT_EQ(decoded->text, QString::fromUtf8(c.text));
        EXPECT_EQ(decoded->encoding, c.read_as);
    }
}

TEST(TextDecoding, RefusesAFileOverTheLimitBeforeReadingIt) {
    // One byte over the limit, and plain ASCII throughout, so size is the only ground for refusing
    // it.
    const QByteArray big(importing::MAX_FILE_BYTES + 1, 'a');
    const auto decoded = importing::decode_text(big, TextEncoding::automatic);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.failure().text,
              QStringLiteral("ファイルが大きすぎます（取り込めるのは64MBまでです）。"));
}

}  // namespace
