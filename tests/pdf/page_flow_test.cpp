/*
 * Checks how text is wrapped into column lines and how table rows are laid out on pages, without a
 * font or a PDF. FixedMeasure supplies character widths, Recorder writes down each drawing request
 * as text, and Carry makes the rows that hold sums from page to page. flow() sends rows through a
 * PageFlow, finishes it and returns the recorded events for comparison. Apart from the lines, the
 * page's measures are zero, so a row's top is a multiple of ten.
 */
#include "pdf/page_flow.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

using pdf::Row;
using pdf::RowStyle;

// The empty third part is the row's page-top cells. A row may have fewer cells than the table has
// columns: r({"a"}) is recorded as "a,", with an empty second cell.
Row r(QStringList cells, RowStyle style = RowStyle::plain) {
    return {std::move(cells), style, {}};
}

// A line of a group: what it adds to the carried sums, and whether it joins the row above.
Row line(const char* text, std::int64_t debit, std::int64_t credit, bool joins) {
    Row row = r({text});
    row.debit = debit;
    row.credit = credit;
    row.joins_previous = joins;
    return row;
}

// One point for an ASCII character, two (or as given) for any other.
class FixedMeasure : public pdf::TextMeasure {
  public:
    explicit FixedMeasure(double wide = 2) : wide_(wide) {}
    // The character comes as a whole code point, so one outside the basic plane is measured once
    // and not as two surrogates. The second argument has no effect on the width.
    double advance(char32_t c, bool) const override { return c < 0x80 ? 1 : wide_; }

  private:
    double wide_;
};

TEST(WrapText, BreaksAtLineBreaksThenBySpaceOrCharacter) {
    struct Case {
        QString text;
        double width;
        QStringList lines;
        const char* why;
        // Two points unless a case says otherwise; the case that sets 3 needs a character too wide
        // for the space left.
        double wide = 2;
    };
    // Two traces at width 5. In "仕訳abc d" the kanji take 4 and "a" still fits, but "b" overflows,
    // so the line goes back to the break after 訳. In "a bcd仕" the first five characters fill the
    // line and 仕 may start a new one, so it does not go back to the space. A space is dropped
    // where a line breaks at it; "a\tb\x01" fits in the column and keeps its last one.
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
        {"ab 仕訳", 5, {"ab 仕", "訳"}, "a line may break before a kanji"},
        {"仕訳abc d", 5, {"仕訳", "abc d"}, "and after one"},
        {"a bcd仕",
         5,
         {"a bcd", "仕"},
         "a wide character after a short word starts the next line",
         3},
        {"a bcdef", 5, {"a", "bcdef"}, "a Latin word still moves whole after the space"},
        {"a bcdefg",
         5,
         {"a", "bcdef", "g"},
         "and is broken again when it is wider than the column"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const FixedMeasure measure(c.wide);
        const QStringList lines = pdf::wrap_text(c.text, c.width, false, measure);
        EXPECT_EQ(lines, c.lines);
        // Only a character alone may be wider than the column.
        for (const QString& line : lines) {
            // Counted in code points: a lone surrogate pair has a size of 2 as a QString but is
            // one character, and may be wider than the column.
            if (line.toUcs4().size() > 1) {
                EXPECT_LE(pdf::text_width(line, false, measure), c.width) << line.toStdString();
            }
        }
    }
}

// Records what the flow asks to draw: "begin 1", "a,b 0+1 @10", "end 1".
class Recorder : public pdf::PageSink {
  public:
    bool begin_page(int page) override {
        // Recorded before the answer is given, so a refused page still leaves its "begin" line.
        events << QStringLiteral("begin %1").arg(page);
        return page != stop_at;
    }
    void draw_row(const pdf::PlacedRow& row) override {
        QStringList cells;
        for (const auto& lines : *row.lines)
            cells << lines.join(QLatin1Char('/'));
        events << QStringLiteral("%1 %2+%3 @%4%5")
                      .arg(cells.join(QLatin1Char(',')))
                      .arg(row.first_line)
                      .arg(row.line_count)
                      .arg(row.top)
                      .arg(row.ruled_above ? "" : " joined");
    }
    void end_page(int page) override { events << QStringLiteral("end %1").arg(page); }

    QStringList events;
    // Pages are numbered from 1, so 0 matches none and the recorder accepts them all.
    int stop_at = 0;
};

// A page whose body holds three lines of 10 points, below a header row from 0 to 10.
pdf::PageGeometry three_line_page() {
    pdf::PageGeometry g;
    // With these at zero a row is as high as its lines: two lines take 20 points, and the first
    // row below the header starts at 10.
    g.margin = g.title_height = g.info_height = g.header_gap = g.cell_padding = 0;
    g.footer_height = 0;
    g.line_height = 10;
    g.page_height = 40;
    return g;
}

// Carries "debit:credit" in the second column under a sign for the kind of row.
class Carry : public pdf::PageCarry {
  public:
    // "v" is the sum at the foot of a page, "^" the same sum at the top of the next, "=" the total
    // at the end. Small sums keep the text within the column's 4 points, as "3:1" takes 3; a
    // longer one would wrap and make the row higher.
    Row row(Kind kind, const pdf::CarriedSums& sums) const override {
        const char* sign = kind == Kind::carried ? "v" : kind == Kind::brought ? "^" : "=";
        return r({sign, QStringLiteral("%1:%2").arg(*sums.debit.value()).arg(*sums.credit.value())},
                 RowStyle::subtotal);
    }
};

class PageFlowTest : public ::testing::Test {
  protected:
    // Returns everything recorded so far, so a test that calls it twice clears recorder.events in
    // between. Without a carry no sum rows are drawn.
    QStringList flow(const std::vector<Row>& rows, const pdf::PageCarry* carry = nullptr,
                     int body_lines = 3) {
        pdf::PageGeometry page = three_line_page();
        // One header row of 10 points and then the body: 3 lines give 40, 5 lines give 60.
        page.page_height = 10 + 10 * body_lines;
        pdf::PageFlow f(page, {{"A", 4, pdf::Align::left}, {"B", 4}}, measure, recorder, carry);
        for (const auto& row : rows) {
            // A false result means that the sink refused a page. finish() is not called then, and
            // "stopped" takes the place of the page total.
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
    // "xxxxxx" is 6 points in a column of 4, so its row takes two lines. One line is left on page
    // 1, at 30, and stays empty, because the row moves whole.
    EXPECT_EQ(flow({r({"a", "1"}), r({"b", "2"}), r({"e", "xxxxxx"}), r({"d", "4"})}),
              (QStringList{"begin 1", "a,1 0+1 @10", "b,2 0+1 @20", "end 1", "begin 2",
                           "e,xxxx/xx 0+2 @10", "d,4 0+1 @30", "end 2", "pages 2"}));
}

TEST_F(PageFlowTest, ARowTallerThanAPageIsSplitBetweenLines) {
    // Sixteen digits make four lines, one more than a page holds. The row starts on a fresh page
    // rather than in the two free lines of page 1, then leaves its fourth line for page 3.
    EXPECT_EQ(
        flow({r({"a", "1"}), r({"b", "1234567890123456"})}),
        (QStringList{"begin 1", "a,1 0+1 @10", "end 1", "begin 2", "b,1234/5678/9012/3456 0+3 @10",
                     "end 2", "begin 3", "b,1234/5678/9012/3456 3+1 @10", "end 3", "pages 3"}));
}

TEST_F(PageFlowTest, ARowStartingAPageShowsItsPageTopCells) {
    // The third list holds the cells to show when the row is the first on its page. Two of the
    // three copies follow "a" with an empty first cell; the third opens page 2 and shows "desc".
    Row continued{{"", "2"}, RowStyle::plain, {"desc", "2"}};
    EXPECT_EQ(flow({r({"a", "1"}), continued, continued, continued}),
              (QStringList{"begin 1", "a,1 0+1 @10", ",2 0+1 @20", ",2 0+1 @30", "end 1", "begin 2",
                           "desc,2 0+1 @10", "end 2", "pages 2"}));
}

TEST_F(PageFlowTest, SumsAreCarriedFromPageToPageAndClosedWithTheTotal) {
    // On a middle page "^" and "v" take two of the three lines, which leaves one for a row. That
    // is why the group of c and d is split: the sum carried between them is 3:1, and 3:3 is
    // reached with d.
    const Carry carry;
    // Each page keeps its last line for the sums carried on; a group's next line is drawn
    // without a rule above it, except at the top of a page.
    EXPECT_EQ(
        flow({line("a", 1, 0, false), line("b", 0, 1, true), line("c", 2, 0, false),
              line("d", 0, 2, true)},
             &carry),
        (QStringList{"begin 1", "a, 0+1 @10", "b, 0+1 @20 joined", "v,1:1 0+1 @30", "end 1",
                     "begin 2", "^,1:1 0+1 @10", "c, 0+1 @20", "v,3:1 0+1 @30", "end 2", "begin 3",
                     "^,3:1 0+1 @10", "d, 0+1 @20", "=,3:3 0+1 @30", "end 3", "pages 3"}));
    recorder.events.clear();
    // A row split between pages counts where its first line is drawn.
    EXPECT_EQ(flow({line("a", 5, 0, false), line("xxxxxxxxxxxx", 0, 5, false)}, &carry),
              (QStringList{"begin 1",
                           "a, 0+1 @10",
                           "v,5:0 0+1 @20",
                           "end 1",
                           "begin 2",
                           "^,5:0 0+1 @10",
                           "xxxx/xxxx/xxxx, 0+1 @20",
                           "v,5:5 0+1 @30",
                           "end 2",
                           "begin 3",
                           "^,5:5 0+1 @10",
                           "xxxx/xxxx/xxxx, 1+1 @20",
                           "v,5:5 0+1 @30",
                           "end 3",
                           "begin 4",
                           "^,5:5 0+1 @10",
                           "xxxx/xxxx/xxxx, 2+1 @20",
                           "=,5:5 0+1 @30",
                           "end 4",
                           "pages 4"}));
    recorder.events.clear();
    // A report without rows still gets a page, with a total of zero on it.
    EXPECT_EQ(flow({}, &carry), (QStringList{"begin 1", "=,0:0 0+1 @10", "end 1", "pages 1"}));
}

// An entry's lines stay on one page, so the sums carried from it have equal sides; only an
// entry longer than a page is split, from where it starts.
TEST_F(PageFlowTest, AGroupIsKeptWholeOnAPageUnlessItIsLongerThanOne) {
    struct Case {
        std::vector<Row> rows;
        int body_lines;
        QStringList events;
        const char* why;
    };
    // In the second case c alone would fit at 30, but d belongs to it and would not, so both move.
    // In the third, b to e are four lines against a page of three: moving would not help, so the
    // group starts at 20. Its row d opens page 2 and is therefore drawn with a rule.
    const Case cases[] = {
        {{line("a", 0, 0, false), line("b", 0, 0, false), line("c", 0, 0, true)},
         3,
         {"begin 1", "a, 0+1 @10", "b, 0+1 @20", "c, 0+1 @30 joined", "end 1", "pages 1"},
         "a group that fits stays where it is"},
        {{line("a", 0, 0, false), line("b", 0, 0, false), line("c", 0, 0, false),
          line("d", 0, 0, true)},
         3,
         {"begin 1", "a, 0+1 @10", "b, 0+1 @20", "end 1", "begin 2", "c, 0+1 @10",
          "d, 0+1 @20 joined", "end 2", "pages 2"},
         "a group that does not fit moves whole to the next page"},
        {{line("a", 0, 0, false), line("b", 0, 0, false), line("c", 0, 0, true),
          line("d", 0, 0, true), line("e", 0, 0, true), line("f", 0, 0, false)},
         3,
         {"begin 1", "a, 0+1 @10", "b, 0+1 @20", "c, 0+1 @30 joined", "end 1", "begin 2",
          "d, 0+1 @10", "e, 0+1 @20 joined", "f, 0+1 @30", "end 2", "pages 2"},
         "a group longer than a page is split from where it starts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        recorder.events.clear();
        EXPECT_EQ(flow(c.rows, nullptr, c.body_lines), c.events);
    }

    // Sums carried from a page hold whole entries, so their sides are equal.
    const Carry carry;
    recorder.events.clear();
    // Five body lines: a, b, c and the sum take four. The fifth stays empty since d, e and f need
    // three. On page 2 the sum brought over, the three rows and the total fill all five.
    EXPECT_EQ(flow({line("a", 2, 0, false), line("b", 0, 1, true), line("c", 0, 1, true),
                    line("d", 2, 0, false), line("e", 0, 1, true), line("f", 0, 1, true)},
                   &carry, 5),
              (QStringList{"begin 1", "a, 0+1 @10", "b, 0+1 @20 joined", "c, 0+1 @30 joined",
                           "v,2:2 0+1 @40", "end 1", "begin 2", "^,2:2 0+1 @10", "d, 0+1 @20",
                           "e, 0+1 @30 joined", "f, 0+1 @40 joined", "=,4:4 0+1 @50", "end 2",
                           "pages 2"}));
}

TEST_F(PageFlowTest, HeadingsSpanTheTableAndAnEmptyReportHasOnePage) {
    // The heading is six wide characters, 12 points, against 4 for its column and 8 for the table,
    // and still stays on one line.
    EXPECT_EQ(flow({r({"【資産の部】"}, RowStyle::heading)}),
              (QStringList{"begin 1", "【資産の部】, 0+1 @10", "end 1", "pages 1"}));
    recorder.events.clear();
    // Without a carry there is no total row either: the single page begins and ends with nothing
    // in its body.
    EXPECT_EQ(flow({}), (QStringList{"begin 1", "end 1", "pages 1"}));
}

TEST_F(PageFlowTest, ASinkThatStopsEndsTheFlow) {
    recorder.stop_at = 2;
    // Three rows fill page 1, so a fourth needs page 2, which the sink refuses. Nothing is drawn
    // there, and neither "end 2" nor a page total follows.
    EXPECT_EQ(flow({r({"a"}), r({"b"}), r({"c"}), r({"d"}), r({"e"})}),
              (QStringList{"begin 1", "a, 0+1 @10", "b, 0+1 @20", "c, 0+1 @30", "end 1", "begin 2",
                           "stopped"}));
}

}  // namespace
