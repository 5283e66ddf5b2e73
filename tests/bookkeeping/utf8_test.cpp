/*
 * Checks valid_utf8 against well-formed and malformed byte sequences, one row for each way a
 * sequence can be right or wrong. The rows sit on the edges of the encoding, so a loosened bound
 * shows up as a failure with its reason.
 */
#include "bookkeeping/utf8.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

TEST(Utf8, RefusesWhatWouldDecodeWithAReplacement) {
    struct Case {
        QByteArray bytes;
        bool valid;
        const char* why;
    };
    // A row made from a bare literal ends at its first zero byte, so the zero-byte row gives its
    // length, 3. As examples of the edges, c0 af carries the bits of 0x2f, which has a one-byte
    // form, and f4 90 80 80 would be 0x110000, one past the last code point.
    const Case cases[] = {
        {QByteArray(), true, "empty"},
        {"plain text", true, "ASCII"},
        {"\xe4\xbb\x95\xe8\xa8\xb3", true, "three-byte characters"},
        {"\xf0\x9f\x98\x80", true, "a four-byte character"},
        {"\xf4\x8f\xbf\xbf", true, "the last code point, U+10FFFF"},
        {"\xef\xbf\xbe", true, "a noncharacter is still UTF-8"},
        {QByteArray("a\0b", 3), true, "a zero byte is left to the caller"},
        {"\x80", false, "a continuation byte with no lead"},
        {"\xc3", false, "a lead byte at the end"},
        {"\xe4\xbb", false, "a three-byte character cut short"},
        {"\xc3\x41", false, "a lead byte followed by ASCII"},
        {"\xc0\xaf", false, "overlong '/' in two bytes"},
        {"\xc1\xbf", false, "overlong in two bytes, highest"},
        {"\xe0\x80\xaf", false, "overlong in three bytes"},
        {"\xf0\x80\x80\xaf", false, "overlong in four bytes"},
        {"\xed\xa0\x80", false, "a high surrogate"},
        {"\xed\xbf\xbf", false, "a low surrogate"},
        {"\xf4\x90\x80\x80", false, "past U+10FFFF"},
        {"\xf5\x80\x80\x80", false, "a lead byte no character starts with"},
        {"\xff", false, "a byte UTF-8 never uses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(bookkeeping::valid_utf8(c.bytes), c.valid);
    }
}

}  // namespace
