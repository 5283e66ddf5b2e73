/*
 * Breaks table rows into lines and lays them down numbered pages, handing each placed piece to a
 * sink. Rows go to add in order, and finish must follow to release the last group and close the
 * last page. Rows that join the one before are held and measured until their group ends, so that a
 * group which fits on one page can be kept whole. Placing a row moves y_, page_empty_ and sums_
 * on, and the sums feed the optional carry rows at page breaks. Once the sink refuses a page,
 * stopped_ makes later calls return false.
 */
#include "pdf/page_flow.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

constexpr double GAP_HEIGHT = 6;

struct CodePoint {
    char32_t value;
    qsizetype size;  // in UTF-16 units
};

// i must lie inside text. A lone surrogate comes back as one unit, so a caller stepping by size
// still moves on.
CodePoint code_point_at(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[i + 1]), 2};
    return {c.unicode(), 1};
}

bool is_break(char32_t c) {
    return c == u'\n' || c == u'\r';
}

bool is_control(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// Kana, kanji, hangul and full-width forms: a line may break before or after any of them.
bool is_wide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// Adds single advances just as wrap_text does, so a remainder measured here agrees with a line
// built character by character.
double text_width(QStringView text, bool bold, const TextMeasure& measure) {
    double width = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = code_point_at(text, i);
        width += measure.advance(c.value, bold);
        i += c.size;
    }
    return width;
}

// The result is never empty: empty text gives one empty line, and text ending in a line break
// gives an empty last line.
QStringList wrap_text(QStringView text, double width, bool bold, const TextMeasure& measure) {
    QStringList lines;
    QString line;
    double line_width = 0;
    // Where the line may last be broken: at a space, which goes, or beside a wide character.
    qsizetype break_at = -1;
    bool at_space = false;
    bool wide_before = false;  // the line's last character is wide
    const auto end_line = [&] {
        lines.append(line);
        line.clear();
        line_width = 0;
        break_at = -1;
        wide_before = false;
    };
    for (qsizetype i = 0; i < text.size();) {
        CodePoint c = code_point_at(text, i);
        i += c.size;
        if (is_break(c.value)) {
            // CR LF counts as one break; without the skip it would leave an extra empty line.
            if (c.value == u'\r' && i < text.size() && text[i] == u'\n') ++i;
            end_line();
            continue;
        }
        // Tabs and other controls are measured and broken at as spaces. Line breaks lie in the
        // same range, so they have to be handled first.
        if (is_control(c.value)) c = {u' ', 1};
        const double advance = measure.advance(c.value, bold);
        const bool wide = is_wide(c.value);
        // A space that does not fit is dropped, so it does not start the next line.
        if (!line.isEmpty() && line_width + advance > width && c.value == u' ') {
            end_line();
            continue;
        }
        // What is carried to the next line is measured again with the character, which may
        // still not fit beside it.
        while (!line.isEmpty() && line_width + advance > width) {
            // With a width of 10 and advances of 1, the d of "hello world" overflows "hello worl":
            // break_at is 5, "hello" ends the line and "worl" is carried on with width 4. A break
            // at 0 is not used, as it would leave an empty line.
            if (break_at > 0 && !wide && !wide_before) {
                QString rest = line.mid(break_at + (at_space ? 1 : 0));
                line.truncate(break_at);
                end_line();
                line = std::move(rest);
                line_width = text_width(line, bold, measure);
            } else {
                // The line ends right before this character, even inside a long word. A character
                // wider than the whole width still gets placed, because an empty line ends the
                // loop.
                end_line();
            }
        }
        if (c.value == u' ' || wide) {
            break_at = line.size();
            at_space = c.value == u' ';
        }
        if (c.size == 2) {
            line.append(text[i - 2]);
            line.append(text[i - 1]);
        } else {
            line.append(QChar(static_cast<char16_t>(c.value)));
        }
        line_width += advance;
        if (wide) {
            break_at = line.size();
            at_space = false;
        }
        wide_before = wide;
    }
    lines.append(line);
    return lines;
}

PageFlow::PageFlow(PageGeometry geometry, std::vector<Column> columns, const TextMeasure& measure,
                   PageSink& sink, const PageCarry* carry)
    : geometry_(geometry),
      columns_(std::move(columns)),
      measure_(measure),
      sink_(sink),
      carry_(carry) {}

double PageFlow::row_height(int lines) const {
    return lines * geometry_.line_height + 2 * geometry_.cell_padding;
}

void PageFlow::wrap(const QStringList& cells, RowStyle style,
                    std::vector<QStringList>& lines) const {
    const bool bold = is_bold(style);
    const double padding = 2 * geometry_.cell_padding;
    lines.resize(columns_.size());
    // These styles use the first cell alone, wrapped across the whole table; the other columns get
    // no lines.
    if (style == RowStyle::heading || style == RowStyle::gap) {
        for (auto& cell : lines)
            cell.clear();
        const QString text = cells.isEmpty() ? QString() : cells.front();
        if (!lines.empty())
            lines[0] = wrap_text(text, geometry_.table_width() - padding, bold, measure_);
        return;
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const auto at = static_cast<qsizetype>(c);
        const QString text = at < cells.size() ? cells[at] : QString();
        lines[c] = wrap_text(text, columns_[c].width - padding, bold, measure_);
    }
}

// At least 1, so that place draws a row even when no column has lines.
int PageFlow::line_total() const {
    qsizetype most = 1;
    for (const auto& cell : lines_)
        most = std::max(most, cell.size());
    return static_cast<int>(most);
}

// Overwrites carry_row_ and carry_lines_ even when just the height is wanted, but leaves lines_ to
// the row being placed. carry_ must not be null.
int PageFlow::wrap_carry(PageCarry::Kind kind, const CarriedSums& sums) {
    carry_row_ = carry_->row(kind, sums);
    wrap(carry_row_.cells, carry_row_.style, carry_lines_);
    qsizetype most = 1;
    for (const auto& cell : carry_lines_)
        most = std::max(most, cell.size());
    return static_cast<int>(most);
}

// Draws the carry row of this kind with the sums so far where the page has got to.
void PageFlow::draw_carry(PageCarry::Kind kind) {
    const int lines = wrap_carry(kind, sums_);
    const double height = row_height(lines);
    // page_empty_ is not cleared here: a page with nothing but the brought row still counts as
    // empty, so place puts a line on it before breaking again.
    sink_.draw_row({&carry_row_, &carry_lines_, 0, lines, y_, height, true});
    y_ += height;
}

bool PageFlow::next_page() {
    if (page_ > 0) sink_.end_page(page_);
    ++page_;
    y_ = geometry_.body_top();
    page_empty_ = true;
    if (!sink_.begin_page(page_)) stopped_ = true;
    return !stopped_;
}

// Both carry rows show the same sums_, so it must not change between them.
bool PageFlow::break_page() {
    if (carry_) draw_carry(PageCarry::Kind::carried);
    if (!next_page()) return false;
    if (carry_) draw_carry(PageCarry::Kind::brought);
    return true;
}

bool PageFlow::add(const Row& row) {
    if (stopped_) return false;
    if (page_ == 0 && !next_page()) return false;
    if (row.joins_previous && row.style != RowStyle::gap) {
        if (long_group_) {
            wrap(row.cells, row.style, lines_);
            return place(row);
        }
        hold(row);
        // Past this height no page can hold the group, so the rows held are placed from the
        // current position and later ones go straight to place.
        if (held_height_ <= held_room_) return true;
        long_group_ = true;
        return release(false);
    }
    long_group_ = false;
    if (!release(true)) return false;
    if (row.style == RowStyle::gap) return place(row);
    hold(row);
    return true;
}

// The body of a page less the rows that bring the sums in and carry them on.
double PageFlow::whole_page_room() {
    double room = geometry_.body_bottom() - geometry_.body_top();
    if (carry_) {
        room -= row_height(wrap_carry(PageCarry::Kind::brought, sums_));
        room -= row_height(wrap_carry(PageCarry::Kind::carried, sums_));
    }
    return room;
}

void PageFlow::hold(const Row& row) {
    if (held_.empty()) held_room_ = whole_page_room();
    Held held{row, {}, 0};
    wrap(row.cells, row.style, held.lines);
    qsizetype most = 1;
    for (const auto& cell : held.lines)
        most = std::max(most, cell.size());
    held.height = row_height(static_cast<int>(most));
    held_height_ += held.height;
    held_.push_back(std::move(held));
}

// Places the rows held; keep_whole starts a group that does not fit where the page has got to on
// the next page.
bool PageFlow::release(bool keep_whole) {
    if (held_.empty()) return true;
    // A single row needs no check here, since place moves it on by itself.
    if (keep_whole && held_.size() > 1 && !page_empty_) {
        CarriedSums after = sums_;
        for (const Held& held : held_) {
            after.debit.add(split_amount(held.row.debit));
            after.credit.add(split_amount(held.row.credit));
        }
        const double bottom =
            geometry_.body_bottom() -
            (carry_ ? row_height(wrap_carry(PageCarry::Kind::carried, after)) : 0.0);
        // With a line height of 12 and padding of 2, three one-line rows take 48; at y_ 660 with
        // bottom 700 they would reach 708, so the group starts a new page.
        if (y_ + held_height_ > bottom && !break_page()) return false;
    }
    std::vector<Held> held;
    held.swap(held_);
    held_height_ = 0;
    for (Held& row : held) {
        lines_ = std::move(row.lines);
        if (!place(row.row)) return false;
    }
    return true;
}

// Places one row whose cells are wrapped in lines_.
bool PageFlow::place(const Row& row) {
    // Room is kept for the row that would carry the sums, this row's included, to the next page.
    const CarriedSums after = [&] {
        CarriedSums sums = sums_;
        sums.debit.add(split_amount(row.debit));
        sums.credit.add(split_amount(row.credit));
        return sums;
    }();
    const double bottom = geometry_.body_bottom() -
                          (carry_ ? row_height(wrap_carry(PageCarry::Kind::carried, after)) : 0.0);
    if (row.style == RowStyle::gap) {
        wrap({}, row.style, lines_);
        if (y_ + GAP_HEIGHT > bottom && !break_page()) return false;
        sink_.draw_row({&row, &lines_, 0, 0, y_, GAP_HEIGHT, true});
        y_ += GAP_HEIGHT;
        sums_ = after;
        page_empty_ = false;
        return true;
    }

    const bool own_top = !row.page_top_cells.isEmpty();
    if (page_empty_ && own_top) wrap(row.page_top_cells, row.style, lines_);
    int total = line_total();
    // A row too tall for the space left moves on whole; it is split just when it does not fit on
    // an empty page either.
    if (!page_empty_ && y_ + row_height(total) > bottom) {
        if (!break_page()) return false;
        // The row now opens a page, so its top cells replace the usual ones and the line count may
        // change.
        if (own_top) {
            wrap(row.page_top_cells, row.style, lines_);
            total = line_total();
        }
    }
    int first = 0;
    while (first < total) {
        // With 100 left, padding 2 and line height 12, 96 / 12 gives 8 lines; the small addition
        // keeps a rounding error from making that 7.
        int fits = static_cast<int>(
            std::floor((bottom - y_ - 2 * geometry_.cell_padding) / geometry_.line_height + 1e-9));
        if (fits < 1 && !page_empty_) {
            if (!break_page()) return false;
            continue;
        }
        // At least one line is taken even on a page too short for it, or the loop would never end.
        const int count = std::min(std::max(fits, 1), total - first);
        const bool ruled = !row.joins_previous || page_empty_;
        const PlacedRow placed{&row, &lines_, first, count, y_, row_height(count), ruled};
        sink_.draw_row(placed);
        y_ += placed.height;
        page_empty_ = false;
        // The figures stand on the row's first line, so they count from where it is drawn.
        if (first == 0) sums_ = after;
        first += count;
        // sums_ already includes this row, so the carry rows around its remaining lines match the
        // room kept in bottom.
        if (first < total && !break_page()) return false;
    }
    return true;
}

bool PageFlow::finish() {
    if (stopped_) return false;
    // With no rows added, this still produces one page.
    if (page_ == 0 && !next_page()) return false;
    if (!release(true)) return false;
    if (carry_) {
        const double height = row_height(wrap_carry(PageCarry::Kind::total, sums_));
        // The total takes the place of the carried row; if it does not fit, the page is broken
        // with the usual carry rows first.
        if (!page_empty_ && y_ + height > geometry_.body_bottom() && !break_page()) return false;
        draw_carry(PageCarry::Kind::total);
    }
    sink_.end_page(page_);
    return true;
}

}  // namespace pdf
