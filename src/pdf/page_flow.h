#pragma once

#include "reports/exact_sum.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace pdf {

enum class Align : std::uint8_t { left, center, right };

struct Column {
    QString header;
    double width = 0;  // points
    Align align = Align::left;
};

// heading spans every column; gap is an empty, unruled spacer; total_unbalanced is a total whose
// two sides differ, printed in red.
enum class RowStyle : std::uint8_t { plain, heading, subtotal, total, total_unbalanced, gap };

inline bool is_bold(RowStyle style) {
    return style == RowStyle::heading || style == RowStyle::subtotal || style == RowStyle::total ||
           style == RowStyle::total_unbalanced;
}

struct Row {
    QStringList cells;  // one per column; a heading uses the first only
    RowStyle style = RowStyle::plain;
    // What the row shows instead when it starts a page (an entry continued from the page
    // before names its description again); empty when the row is the same everywhere.
    QStringList page_top_cells;
    // A further line of the group above it (an entry's next line): no rule between them.
    bool joins_previous = false;
    // What the row adds to the sums carried from page to page, where the report carries any.
    std::int64_t debit = 0;
    std::int64_t credit = 0;
};

// An amount as the two parts of an exact sum.
inline reports::SplitSum split_amount(std::int64_t amount) {
    return {amount >> 32, amount & 0xFFFFFFFF};
}

struct CarriedSums {
    reports::SplitSum debit;
    reports::SplitSum credit;
};

// The rows of a report that carries its sums from page to page: every page that another
// follows ends with the sums so far, the next one starts with them, and the report closes with
// the total.
class PageCarry {
  public:
    enum class Kind : std::uint8_t { carried, brought, total };
    virtual ~PageCarry() = default;
    virtual Row row(Kind kind, const CarriedSums& sums) const = 0;
};

// Widths of characters in the table's font, in points.
class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    virtual double advance(char32_t c, bool bold) const = 0;
};

double text_width(QStringView text, bool bold, const TextMeasure& measure);

// The text as the lines it takes in a column of this width: its own line breaks kept, then
// broken greedily by character (after the last space in the line, where there is one), so
// Japanese text without spaces wraps as well. A character wider than the column gets a line to
// itself. Other control characters become spaces. Never returns no line.
QStringList wrap_text(QStringView text, double width, bool bold, const TextMeasure& measure);

// Where everything sits on a page, in points from the page's top left corner.
struct PageGeometry {
    double page_width = 595.28;  // A4 portrait
    double page_height = 841.89;
    double margin = 36;
    double title_height = 24;
    double info_height = 14;
    int info_lines = 2;  // book, then period or as-of date, and for a ledger its account
    double header_gap = 6;
    double line_height = 12;  // one line of table text
    double cell_padding = 2;  // above and below a row's lines, left and right of a cell's text
    double footer_height = 18;

    double table_width() const { return page_width - 2 * margin; }
    double header_row_top() const {
        return margin + title_height + info_lines * info_height + header_gap;
    }
    double body_top() const { return header_row_top() + line_height + 2 * cell_padding; }
    double body_bottom() const { return page_height - margin - footer_height; }
};

// A row, or the part of it that fits on one page, as it is to be drawn.
struct PlacedRow {
    const Row* row = nullptr;
    const std::vector<QStringList>* lines = nullptr;  // per cell; a heading's in the first
    int first_line = 0;
    int line_count = 0;
    double top = 0;
    double height = 0;
    bool ruled_above = true;  // false inside a group, below a line of the same group
};

class PageSink {
  public:
    virtual ~PageSink() = default;
    virtual bool begin_page(int page) = 0;  // 1-based; false stops the flow
    virtual void draw_row(const PlacedRow& row) = 0;
    virtual void end_page(int page) = 0;
};

// Pours rows into pages: each row's cells wrapped to their columns, a row that does not fit
// moved whole to the next page, and one taller than a page split between lines. A group (a row
// and the rows that join it) is kept on one page the same way, so an entry's sides are carried
// together; only a group longer than a page is split, from where it starts. With a carry,
// every page keeps room at its foot for the row of sums carried to the next. The same rows give
// the same pages every time, so a first pass can count the pages that a second one draws.
class PageFlow {
  public:
    PageFlow(PageGeometry geometry, std::vector<Column> columns, const TextMeasure& measure,
             PageSink& sink, const PageCarry* carry = nullptr);

    // False once the sink stopped the flow.
    bool add(const Row& row);
    // Closes the report with its total, if it carries sums, and its last page; a report with no
    // rows still gets one page.
    bool finish();
    int pages() const { return page_; }
    const PageGeometry& geometry() const { return geometry_; }
    const std::vector<Column>& columns() const { return columns_; }

  private:
    struct Held {
        Row row;
        std::vector<QStringList> lines;
        double height = 0;
    };

    bool place(const Row& row);
    void hold(const Row& row);
    bool release(bool keep_whole);
    double whole_page_room();
    void wrap(const QStringList& cells, RowStyle style, std::vector<QStringList>& lines) const;
    bool next_page();
    bool break_page();
    double row_height(int lines) const;
    int wrap_carry(PageCarry::Kind kind, const CarriedSums& sums);
    void draw_carry(PageCarry::Kind kind);
    int line_total() const;

    PageGeometry geometry_;
    std::vector<Column> columns_;
    const TextMeasure& measure_;
    PageSink& sink_;
    const PageCarry* carry_;
    int page_ = 0;
    double y_ = 0;
    bool page_empty_ = true;  // no row of the report on the page yet
    bool stopped_ = false;
    std::vector<QStringList> lines_;
    CarriedSums sums_;
    Row carry_row_;
    std::vector<QStringList> carry_lines_;
    // The group read so far, placed once it is known whole or known longer than a page.
    std::vector<Held> held_;
    double held_height_ = 0;
    double held_room_ = 0;  // what a page holds for the group
    bool long_group_ = false;
};

}  // namespace pdf
