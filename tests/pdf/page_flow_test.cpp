#include "pdf/page_flow.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using pdf::Row;
using pdf::RowStyle;

Row r(QStringList cells, RowStyle style = RowStyle::plain) {
    return {std::move(cells), style, {}};
}

// One point for an ASCII character, two for any other.
class FixedMeasure : public pdf::TextMeasure {
  public:
    double advance(char32_t c, bool) const override { return c < 0x80 ? 1 : 2; }
};

TEST(WrapText, BreaksAtLineBreaksThenBySpaceOrCharacter) {
    struct Case {
        QString text;
        double width;
        QStringList lines;
        const char* why;
    };
    const Case cases[] = {
        {"", 5, {""}, "an empty text still takes a line"},
        {"abcde", 5, {"abcde"}, "a text as wide as the column fits"},
        {"abcdefgh", 5, {"abcde", "fgh"}, "no space: broken at the character that overflows"},
        {"ab cdef", 5, {"ab", "cdef"}, "broken after the last space, which is dropped"},
        {"abcde fg", 5, {"abcde", "fg"}, "a space that overflows ends the line"},
        {"a\nb", 5, {"a", "b"}, "a line feed"},
        {"a\r\nb\rc", 5, {"a", "b", "c"}, "CR LF and a lone CR each break once"},
        {"a\n", 5, {"a", ""}, "a break at the end leaves an empty last line"},
        {"a\tb\x01", 5, {"a b "}, "other control characters become spaces"},
        {"仕訳帳です", 5, {"仕訳", "帳で", "す"}, "Japanese wraps by character"},
        {"仕訳", 1, {"仕", "訳"}, "a character wider than the column gets a line of its own"},
        {QString::fromUtf8("a\xF0\x9F\x98\x80z"),
         3,
         {QString::fromUtf8("a\xF0\x9F\x98\x80"), "z"},
         "a surrogate pair is one character"},
    };
    const FixedMeasure measure;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pdf::wrap_text(c.text, c.width, false, measure), c.lines);
    }
}

// Records what the flow asks to draw: "begin 1", "a,b 0+1 @10", "end 1".
class Recorder : public pdf::PageSink {
  public:
    bool begin_page(int page) override {
        events << QStringLiteral("begin %1").arg(page);
        return page != stop_at;
    }
    void draw_row(const pdf::PlacedRow& row) override {
        QStringList cells;
        for (const auto& lines : *row.lines)
            cells << lines.join(QLatin1Char('/'));
        events << QStringLiteral("%1 %2+%3 @%4")
                      .arg(cells.join(QLatin1Char(',')))
                      .arg(row.first_line)
                      .arg(row.line_count)
                      .arg(row.top);
    }
    void end_page(int page) override { events << QStringLiteral("end %1").arg(page); }

    QStringList events;
    int stop_at = 0;
};

// A page whose body holds three lines of 10 points, below a header row from 0 to 10.
pdf::PageGeometry three_line_page() {
    pdf::PageGeometry g;
    g.margin = g.title_height = g.info_height = g.header_gap = g.cell_padding = 0;
    g.footer_height = 0;
    g.line_height = 10;
    g.page_height = 40;
    return g;
}

class PageFlowTest : public ::testing::Test {
  protected:
    QStringList flow(const std::vector<Row>& rows) {
        pdf::PageFlow f(three_line_page(), {{"A", 4, pdf::Align::left}, {"B", 4}}, measure,
                        recorder);
        for (const auto& row : rows) {
            if (!f.add(row)) return recorder.events << QStringLiteral("stopped");
        }
        if (!f.finish()) return recorder.events << QStringLiteral("stopped");
        recorder.events << QStringLiteral("pages %1").arg(f.pages());
        return recorder.events;
    }
    FixedMeasure measure;
    Recorder recorder;
};

TEST_F(PageFlowTest, RowsFillPagesAndATallRowMovesWhole) {
    EXPECT_EQ(flow({r({"a", "1"}), r({"b", "2"}), r({"e", "xxxxxx"}), r({"d", "4"})}),
              (QStringList{"begin 1", "a,1 0+1 @10", "b,2 0+1 @20", "end 1", "begin 2",
                           "e,xxxx/xx 0+2 @10", "d,4 0+1 @30", "end 2", "pages 2"}));
}

TEST_F(PageFlowTest, ARowTallerThanAPageIsSplitBetweenLines) {
    EXPECT_EQ(
        flow({r({"a", "1"}), r({"b", "1234567890123456"})}),
        (QStringList{"begin 1", "a,1 0+1 @10", "end 1", "begin 2", "b,1234/5678/9012/3456 0+3 @10",
                     "end 2", "begin 3", "b,1234/5678/9012/3456 3+1 @10", "end 3", "pages 3"}));
}

TEST_F(PageFlowTest, ARowStartingAPageShowsItsPageTopCells) {
    Row continued{{"", "2"}, RowStyle::plain, {"desc", "2"}};
    EXPECT_EQ(flow({r({"a", "1"}), continued, continued, continued}),
              (QStringList{"begin 1", "a,1 0+1 @10", ",2 0+1 @20", ",2 0+1 @30", "end 1", "begin 2",
                           "desc,2 0+1 @10", "end 2", "pages 2"}));
}

TEST_F(PageFlowTest, HeadingsSpanTheTableAndAnEmptyReportHasOnePage) {
    EXPECT_EQ(flow({r({"【資産の部】"}, RowStyle::heading)}),
              (QStringList{"begin 1", "【資産の部】, 0+1 @10", "end 1", "pages 1"}));
    recorder.events.clear();
    EXPECT_EQ(flow({}), (QStringList{"begin 1", "end 1", "pages 1"}));
}

TEST_F(PageFlowTest, ASinkThatStopsEndsTheFlow) {
    recorder.stop_at = 2;
    EXPECT_EQ(flow({r({"a"}), r({"b"}), r({"c"}), r({"d"}), r({"e"})}),
              (QStringList{"begin 1", "a, 0+1 @10", "b, 0+1 @20", "c, 0+1 @30", "end 1", "begin 2",
                           "stopped"}));
}

}  // namespace
