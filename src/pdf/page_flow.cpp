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

}  // namespace

double text_width(QStringView text, bool bold, const TextMeasure& measure) {
    double width = 0;
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint c = code_point_at(text, i);
        width += measure.advance(c.value, bold);
        i += c.size;
    }
    return width;
}

QStringList wrap_text(QStringView text, double width, bool bold, const TextMeasure& measure) {
    QStringList lines;
    QString line;
    double line_width = 0;
    qsizetype last_space = -1;  // in line
    const auto end_line = [&] {
        lines.append(line);
        line.clear();
        line_width = 0;
        last_space = -1;
    };
    for (qsizetype i = 0; i < text.size();) {
        CodePoint c = code_point_at(text, i);
        i += c.size;
        if (is_break(c.value)) {
            if (c.value == u'\r' && i < text.size() && text[i] == u'\n') ++i;
            end_line();
            continue;
        }
        if (is_control(c.value)) c = {u' ', 1};
        const double advance = measure.advance(c.value, bold);
        if (!line.isEmpty() && line_width + advance > width) {
            if (c.value == u' ') {
                end_line();
                continue;
            }
            if (last_space > 0) {
                QString rest = line.mid(last_space + 1);
                line.truncate(last_space);
                end_line();
                line = std::move(rest);
                line_width = text_width(line, bold, measure);
            } else {
                end_line();
            }
        }
        if (c.value == u' ') last_space = line.size();
        if (c.size == 2) {
            line.append(text[i - 2]);
            line.append(text[i - 1]);
        } else {
            line.append(QChar(static_cast<char16_t>(c.value)));
        }
        line_width += advance;
    }
    lines.append(line);
    return lines;
}

PageFlow::PageFlow(PageGeometry geometry, std::vector<Column> columns, const TextMeasure& measure,
                   PageSink& sink)
    : geometry_(geometry), columns_(std::move(columns)), measure_(measure), sink_(sink) {}

double PageFlow::row_height(int lines) const {
    return lines * geometry_.line_height + 2 * geometry_.cell_padding;
}

void PageFlow::wrap(const QStringList& cells, RowStyle style) {
    const bool bold = is_bold(style);
    const double padding = 2 * geometry_.cell_padding;
    lines_.resize(columns_.size());
    if (style == RowStyle::heading || style == RowStyle::gap) {
        for (auto& cell : lines_)
            cell.clear();
        const QString text = cells.isEmpty() ? QString() : cells.front();
        if (!lines_.empty())
            lines_[0] = wrap_text(text, geometry_.table_width() - padding, bold, measure_);
        return;
    }
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const auto at = static_cast<qsizetype>(c);
        const QString text = at < cells.size() ? cells[at] : QString();
        lines_[c] = wrap_text(text, columns_[c].width - padding, bold, measure_);
    }
}

bool PageFlow::next_page() {
    if (page_ > 0) sink_.end_page(page_);
    ++page_;
    y_ = geometry_.body_top();
    page_empty_ = true;
    if (!sink_.begin_page(page_)) stopped_ = true;
    return !stopped_;
}

bool PageFlow::add(const Row& row) {
    if (stopped_) return false;
    if (page_ == 0 && !next_page()) return false;
    const double bottom = geometry_.body_bottom();
    if (row.style == RowStyle::gap) {
        wrap({}, row.style);
        if (y_ + GAP_HEIGHT > bottom && !next_page()) return false;
        sink_.draw_row({&row, &lines_, 0, 0, y_, GAP_HEIGHT});
        y_ += GAP_HEIGHT;
        page_empty_ = false;
        return true;
    }

    const bool own_top = !row.page_top_cells.isEmpty();
    wrap(page_empty_ && own_top ? row.page_top_cells : row.cells, row.style);
    const auto line_total = [this] {
        qsizetype most = 1;
        for (const auto& cell : lines_)
            most = std::max(most, cell.size());
        return static_cast<int>(most);
    };
    int total = line_total();
    if (!page_empty_ && y_ + row_height(total) > bottom) {
        if (!next_page()) return false;
        if (own_top) {
            wrap(row.page_top_cells, row.style);
            total = line_total();
        }
    }
    int first = 0;
    while (first < total) {
        int fits = static_cast<int>(
            std::floor((bottom - y_ - 2 * geometry_.cell_padding) / geometry_.line_height + 1e-9));
        if (fits < 1 && !page_empty_) {
            if (!next_page()) return false;
            continue;
        }
        const int count = std::min(std::max(fits, 1), total - first);
        const PlacedRow placed{&row, &lines_, first, count, y_, row_height(count)};
        sink_.draw_row(placed);
        y_ += placed.height;
        page_empty_ = false;
        first += count;
        if (first < total && !next_page()) return false;
    }
    return true;
}

bool PageFlow::finish() {
    if (stopped_) return false;
    if (page_ == 0 && !next_page()) return false;
    sink_.end_page(page_);
    return true;
}

}  // namespace pdf
