/*
 * Checks that text search ignores character width and letter case, and that the shortcut for text
 * which needs no folding is taken only where that is true. The first test goes through contains(),
 * which folds the needle and leaves the text as typed. The second compares fold_is_identity with
 * what fold really does, one character at a time.
 */
#include "bookkeeping/text_fold.h"

#include <QChar>

#include <gtest/gtest.h>

#include <string>

namespace {

bool contains(const QString& text, const QString& needle) {
    // Both byte arrays are named locals because the string_views below only point into them. The
    // text goes in unfolded, so the width and case rows test folded_contains itself and not just
    // fold.
    const QByteArray haystack = text.toUtf8();
    const QByteArray folded = bookkeeping::fold(needle).toUtf8();
    return bookkeeping::folded_contains(std::string_view(haystack.constData(), haystack.size()),
                                        std::string_view(folded.constData(), folded.size()));
}

TEST(TextFold, WidthsAndCasesCompareAlike) {
    struct Case {
        const char* text;
        const char* needle;
        bool found;
        const char* why;
    };
    const Case cases[] = {
        {"ガス代", "ｶﾞｽ", true, "half-width kana with its sound mark"},
        {"ｶﾞｽ料金", "ガス", true, "and the other way round"},
        {"abc商事", "ＡＢＣ", true, "full-width capitals find lower-case letters"},
        {"ＡＢＣ商事", "abc", true, "lower-case finds full-width capitals"},
        {"請求書No.１２３", "123", true, "full-width digits"},
        {"売上計上　A社", "売上計上 a", true, "ideographic space is a blank"},
        {"カス", "ガス", false, "the sound mark matters"},
        {"ガス代", "ガス代金", false, "longer than the text"},
        {"", "a", false, "empty text"},
        {"何でも", "", true, "an empty needle matches anything"},
        {"déjà vu", "DÉJÀ", true, "letters beyond ASCII fold their case too"},
        {"ﾃｽﾄ", "テスト", true, "a text wholly in half-width kana"},
        {"売掛金回収 \"A社\"", "a社", true, "ASCII capitals in an otherwise plain text"},
        {"ABC商事", "ａｂｃ商", true, "and a full-width needle against them"},
        {"ABC商事", "abd", false, "lowering finds no more than is there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(contains(QString::fromUtf8(c.text), QString::fromUtf8(c.needle)), c.found);
    }
}

// The quick path must never skip a character that folding would change, nor one that could
// combine with its neighbour.
TEST(TextFold, TheQuickPathIsTakenOnlyWhereFoldingChangesNothing) {
    // Zero is left out, and surrogates are skipped because one alone is not a character and has no
    // UTF-8 form.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const QString text = QString::fromUcs4(&c, 1);
        const QByteArray bytes = text.toUtf8();
        // A false answer is acceptable for any character here, since it only means the full path
        // is used. Only a true answer is a promise to be checked.
        if (!bookkeeping::fold_is_identity(std::string_view(bytes.constData(), bytes.size())))
            continue;
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(bookkeeping::fold(text), text);
        // A character with a non-zero class may be reordered or joined with its neighbours, so it
        // could change in context even if it folds to itself alone.
        EXPECT_EQ(QChar::combiningClass(c), 0);
        // Followed by a combining sound mark it must take the full path.
        const QByteArray marked = (text + QChar(0x3099)).toUtf8();
        // For example, か followed by U+3099 can compose to が, so a text holding the mark can't be
        // called unchanged.
        EXPECT_FALSE(
            bookkeeping::fold_is_identity(std::string_view(marked.constData(), marked.size())));
    }
    const std::string bad = "\xE3\x81";  // a cut-off character
    EXPECT_FALSE(bookkeeping::fold_is_identity(bad));
    EXPECT_TRUE(bookkeeping::fold_is_identity("消耗品購入, 事務用品 12"));
    EXPECT_FALSE(bookkeeping::fold_is_identity("売掛金回収 A社"));
}

}  // namespace
