/*
 * Checks how a stored type string maps to a LineSide and back. A table of near misses shows that
 * matching is exact, and a round trip over the two real sides ties side_of, stored_type and
 * stored_type_text together. The last checks fix the orderings that sorting relies on.
 */
#include "bookkeeping/line_side.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using bookkeeping::LineSide;

TEST(LineSide, OnlyTheExactStoredTypesHaveASide) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view type;
        LineSide side;
        const char* why;
    };
    // The zero-byte row needs the sv suffix: read as a plain C string, the literal would end at
    // the zero and equal "debit".
    const Case cases[] = {
        {"debit", LineSide::debit, "the debit type"},
        {"credit", LineSide::credit, "the credit type"},
        {"", LineSide::other, "empty, as a NULL type reads"},
        {"Debit", LineSide::other, "another letter case"},
        {"debit ", LineSide::other, "a trailing space"},
        {" credit", LineSide::other, "a leading space"},
        {"debi", LineSide::other, "a prefix"},
        {"debit\0"sv, LineSide::other, "a zero byte after the type"},
        {"借方", LineSide::other, "the side's name on screen"},
        {"1", LineSide::other, "a number, as a book file may bring"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(bookkeeping::side_of(c.type), c.side);
    }
}

TEST(LineSide, EachSideReadsBackFromItsStoredTypeInTheStoredOrder) {
    for (const LineSide side : {LineSide::debit, LineSide::credit}) {
        EXPECT_EQ(bookkeeping::side_of(bookkeeping::stored_type(side)), side);
        EXPECT_EQ(bookkeeping::stored_type_text(side), bookkeeping::stored_type(side));
    }
    // The table above reads the empty string as other, so this side survives the round trip as
    // well.
    EXPECT_EQ(bookkeeping::stored_type(LineSide::other), "");
    // The journal CSV puts debit lines first by this order, as ORDER BY type DESC does.
    EXPECT_LT(LineSide::debit, LineSide::credit);
    EXPECT_GT(bookkeeping::stored_type(LineSide::debit),
              bookkeeping::stored_type(LineSide::credit));
}

}  // namespace
