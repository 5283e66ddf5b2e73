/*
 * Writes a document of table sections and freely painted pages as a PDF, in two passes over the
 * same rows. The first pass lays everything out against a sink that draws nothing, because each
 * footer needs the total number of pages; the second draws through TablePainter and Pages. Both
 * must use the same geometry, columns and font measure, or the count would not match the pages
 * drawn. Output goes through HeldTail into a QSaveFile, so the target is replaced only by the
 * final commit, and a failure or a stop on the way leaves it alone.
 */
#include "pdf/ui/pdf_document.h"

#include "pdf/subset_tags.h"
#include "pdf/ui/report_font.h"
#include "storage/owned_files.h"
#include "widgets/grid_table.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <utility>
#include <vector>

namespace pdf {

namespace {

// Device units per point: fine enough that text placed in points lands where it is measured.
constexpr int RESOLUTION = 720;
// 720 / 72 = 10 device units to the point. Layout is reckoned in points and multiplied by this
// only when it reaches the painter.
constexpr double UNIT = RESOLUTION / 72.0;

constexpr double TABLE_POINTS = 8;
constexpr double INFO_POINTS = 9;
constexpr double TITLE_POINTS = 14;

const QColor RULE{0x99, 0x99, 0x99};

bookkeeping::Failure write_failure(const QString& reason) {
    return bookkeeping::error(
        QStringLiteral("エクスポートエラー"),
        QStringLiteral("PDFファイルの書き込み中にエラーが発生しました: ") + reason);
}

QFont font_of(double points, bool bold) {
    QFont font(report_font_family());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Character widths asked of the font once each: wrapping measures every character of every
// cell twice, and a book's text uses few distinct characters.
class FontMeasure : public TextMeasure {
  public:
    FontMeasure(const QFont& regular, const QFont& bold, QPaintDevice* device)
        : metrics_{QFontMetricsF(regular, device), QFontMetricsF(bold, device)} {
        // A negative width marks a character not measured yet, as 0 is a possible width.
        for (auto& cache : basic_)
            cache.assign(0x10000, -1.0F);
    }

    double advance(char32_t c, bool bold) const override {
        const int which = bold ? 1 : 0;
        // The first 65536 code points are looked up by index, which costs two arrays of floats but
        // no hashing; the rarer ones above go into the hash.
        if (c < 0x10000) {
            float& width = basic_[which][c];
            if (width < 0) width = static_cast<float>(measure(c, which));
            return width;
        }
        // The lowest bit tells bold from regular, so U+20000 in bold has the key 0x40001 and
        // cannot collide with another character.
        const quint64 key = (static_cast<quint64>(c) << 1) | static_cast<quint64>(which);
        const auto found = other_.constFind(key);
        if (found != other_.constEnd()) return *found;
        const double width = measure(c, which);
        other_.insert(key, width);
        return width;
    }

    const QFontMetricsF& metrics(bool bold) const { return metrics_[bold ? 1 : 0]; }

  private:
    double measure(char32_t c, int which) const {
        // Through a string, so a character the font lacks is measured in the fallback font
        // that will draw it.
        return metrics_[which].horizontalAdvance(QString::fromUcs4(&c, 1)) / UNIT;
    }

    QFontMetricsF metrics_[2];
    // Filled from the const advance(), so one measure must not be used by two threads at once.
    mutable std::vector<float> basic_[2];
    mutable QHash<quint64, double> other_;
};

// Accepts every page and draws nothing; the number of pages is then read from the flow itself.
class PageCounter : public PageSink {
  public:
    bool begin_page(int) override { return true; }
    void draw_row(const PlacedRow&) override {}
    void end_page(int) override {}
};

// Both passes take their geometry from here, with as many info lines as the header has, so the
// table starts at the same height in each.
PageGeometry geometry_for(bool landscape, qsizetype info_lines, double line_height) {
    PageGeometry geometry;
    if (landscape) std::swap(geometry.page_width, geometry.page_height);
    geometry.info_lines = static_cast<int>(info_lines);
    geometry.line_height = line_height;
    return geometry;
}

// The margins are 0 because PageGeometry brings its own; others set here would shift everything
// drawn.
QPageLayout page_layout(bool landscape) {
    return QPageLayout(QPageSize(QPageSize::A4),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

QPointF point(double x, double y) {
    return {x * UNIT, y * UNIT};
}

QRectF rect(double x, double y, double w, double h) {
    return {x * UNIT, y * UNIT, w * UNIT, h * UNIT};
}

// What every page of the document shares: the writer and its painter, the fonts, the number of
// pages, and how far the drawing has got.
class Pages {
  public:
    Pages(QPdfWriter& writer, QPainter& device_painter, const FontMeasure& font_measure,
          bool landscape, int total, const QString& output_date, const Progress& progress)
        : painter(device_painter),
          measure(font_measure),
          table{font_of(TABLE_POINTS, false), font_of(TABLE_POINTS, true)},
          writer_(writer),
          landscape_(landscape),
          total_(total),
          output_date_(output_date),
          progress_(progress),
          info_(font_of(INFO_POINTS, false)),
          title_(font_of(TITLE_POINTS, true)) {}

    // Whether to go on, as progress says, counted in pages drawn.
    bool going() {
        // Once the drawing has ended, progress is not asked again, so a stop cannot be taken back
        // by a later answer.
        if (ended()) return false;
        if (progress_ && !progress_(page_, total_)) stopped_ = true;
        return !stopped_;
    }
    bool failed() const { return failed_; }
    bool stopped() const { return stopped_; }
    bool ended() const { return failed_ || stopped_; }

    // Starts the next page, in its orientation, with the title and lines.
    bool start(const QString& title, const QStringList& info, const PageGeometry& geometry,
               bool landscape) {
        if (!going()) return false;
        // The writer already has its first page when the painter begins, in the layout write_pdf
        // gave it, so only later pages are requested. A new layout has to be set before newPage()
        // to apply to the page it starts.
        if (page_ > 0) {
            if (landscape != landscape_) writer_.setPageLayout(page_layout(landscape));
            if (!writer_.newPage()) {
                failed_ = true;
                return false;
            }
        }
        landscape_ = landscape;
        ++page_;
        const double left = geometry.margin;
        double y = geometry.margin;
        painter.setPen(Qt::black);
        painter.setFont(title_);
        // drawText takes the baseline, so the ascent is added to place the top of the line at y.
        painter.drawText(point(left, y + ascent(title_)), title);
        y += geometry.title_height;
        painter.setFont(info_);
        for (const QString& line : info) {
            painter.drawText(point(left, y + ascent(info_)), line);
            y += geometry.info_height;
        }
        return true;
    }

    // "{page} / {pages}" in the middle, the output date ending at right.
    void footer(const PageGeometry& geometry, double right) {
        painter.setPen(Qt::black);
        painter.setFont(table[0]);
        const double baseline = geometry.page_height - geometry.margin - geometry.footer_height +
                                geometry.line_height + ascent(table[0]) / 2;
        // The parts set apart by more than a space's width: text readers that place words by
        // their gaps would otherwise give "1/2".
        const QString parts[] = {QString::number(page_), QStringLiteral("/"),
                                 QString::number(total_)};
        const double gap = text_width(QStringLiteral("0"), false, measure);
        // Three parts and the two gaps between them are centred together: with parts of 4 points
        // each and a gap of 4, the width is 20 and x starts 10 left of the middle.
        double width = 2 * gap;
        for (const QString& part : parts)
            width += text_width(part, false, measure);
        double x = geometry.page_width / 2 - width / 2;
        for (const QString& part : parts) {
            painter.drawText(point(x, baseline), part);
            x += text_width(part, false, measure) + gap;
        }
        const QString date = QStringLiteral("出力日: ") + output_date_;
        painter.drawText(point(right - text_width(date, false, measure), baseline), date);
    }

    // Only metrics at the table's size are kept, so the ascent is scaled: a 14 point title has 14
    // / 8 of the bold table font's. Dividing by UNIT turns device units into points.
    double ascent(const QFont& font) const {
        return measure.metrics(font.bold()).ascent() * font.pointSizeF() / TABLE_POINTS / UNIT;
    }

    QPainter& painter;
    const FontMeasure& measure;
    // Regular at 0, bold at 1.
    const QFont table[2];

  private:
    QPdfWriter& writer_;
    bool landscape_;
    const int total_;
    const QString output_date_;
    const Progress& progress_;
    const QFont info_;
    const QFont title_;
    int page_ = 0;
    bool failed_ = false;
    bool stopped_ = false;
};

// Draws one section's pages: the header row on each, then the rows as the flow places them.
class TablePainter : public PageSink {
  public:
    TablePainter(Pages& pages, const Section& section, const PageGeometry& geometry)
        : pages_(pages), painter_(pages.painter), section_(section), geometry_(geometry) {
        // One more edge than there are columns, so column c lies between edges c and c + 1. The
        // trial balance gets 36, 186, 409.28 and 559.28.
        double x = geometry.margin;
        for (const auto& column : section.header.columns) {
            edges_.push_back(x);
            x += column.width;
        }
        edges_.push_back(x);
    }

    bool begin_page(int) override {
        const ReportHeader& header = section_.header;
        // False here, after a stop or when no new page could be had, also ends the flow that asked
        // for the page.
        if (!pages_.start(header.title, header.info, geometry_, section_.landscape)) return false;
        const double left = geometry_.margin;
        const double top = geometry_.header_row_top();
        const double height = geometry_.body_top() - top;
        painter_.fillRect(rect(left, top, geometry_.table_width(), height),
                          grid::HEADER_BACKGROUND);
        const QFont& bold = pages_.table[1];
        painter_.setFont(bold);
        for (std::size_t c = 0; c < header.columns.size(); ++c) {
            const QString& text = header.columns[c].header;
            const double width = text_width(text, true, pages_.measure);
            const double x = edges_[c] + (header.columns[c].width - width) / 2;
            painter_.drawText(point(x, top + geometry_.cell_padding + pages_.ascent(bold)), text);
        }
        rule_row(top, height, true, true);
        table_bottom_ = top + height;
        return true;
    }

    void draw_row(const PlacedRow& placed) override {
        const Row& row = *placed.row;
        // Closes the table above the spacer with a line, as rows rule only their upper side.
        // table_bottom_ stays where it was, so if the page ends here, end_page repeats the line in
        // the same place instead of drawing it below the gap.
        if (row.style == RowStyle::gap) {
            painter_.setPen(QPen(RULE, 0.5 * UNIT));
            painter_.drawLine(point(edges_.front(), table_bottom_),
                              point(edges_.back(), table_bottom_));
            return;
        }
        // The background goes first, since whatever is painted later covers it.
        fill_row(row.style, placed);
        const bool bold = is_bold(row.style);
        const QFont& font = pages_.table[bold ? 1 : 0];
        painter_.setFont(font);
        painter_.setPen(row.style == RowStyle::total_unbalanced ? QColor(Qt::red)
                                                                : QColor(Qt::black));
        const double baseline = placed.top + geometry_.cell_padding + pages_.ascent(font);
        const bool heading = row.style == RowStyle::heading;
        // A heading has text only in its first cell, which is drawn across the whole table.
        const std::size_t cells = heading ? 1 : section_.header.columns.size();
        for (std::size_t c = 0; c < cells; ++c) {
            const double cell_left = edges_[c];
            const double cell_right = heading ? edges_.back() : edges_[c + 1];
            const Align align = heading ? Align::left : section_.header.columns[c].align;
            const QStringList& lines = (*placed.lines)[c];
            const int last =
                std::min(static_cast<int>(lines.size()), placed.first_line + placed.line_count);
            for (int i = placed.first_line; i < last; ++i) {
                if (lines[i].isEmpty()) continue;
                // Counted from the part's first line, so a row continued on a new page starts at
                // the top of its place there.
                const double y = baseline + (i - placed.first_line) * geometry_.line_height;
                painter_.drawText(point(text_left(lines[i], bold, align, cell_left, cell_right), y),
                                  lines[i]);
            }
        }
        rule_row(placed.top, placed.height, !heading, placed.ruled_above);
        table_bottom_ = placed.top + placed.height;
    }

    void end_page(int) override {
        // Rows rule only above themselves, so that a group's lines run on without one.
        painter_.setPen(QPen(RULE, 0.5 * UNIT));
        painter_.drawLine(point(edges_.front(), table_bottom_),
                          point(edges_.back(), table_bottom_));
        pages_.footer(geometry_, edges_.back());
    }

  private:
    void fill_row(RowStyle style, const PlacedRow& placed) {
        const double left = geometry_.margin;
        const double width = geometry_.table_width();
        if (style == RowStyle::subtotal)
            painter_.fillRect(rect(left, placed.top, width, placed.height),
                              grid::SUBTOTAL_BACKGROUND);
        else if (style == RowStyle::total || style == RowStyle::total_unbalanced)
            painter_.fillRect(rect(left, placed.top, width, placed.height),
                              grid::HEADER_BACKGROUND);
    }

    double text_left(const QString& text, bool bold, Align align, double left, double right) const {
        if (align == Align::left) return left + geometry_.cell_padding;
        // Measured with the same weight the text is drawn in; otherwise bold figures would miss
        // the right edge.
        const double width = text_width(text, bold, pages_.measure);
        if (align == Align::right) return right - geometry_.cell_padding - width;
        return left + (right - left - width) / 2;
    }

    void rule_row(double top, double height, bool columns, bool above) {
        painter_.setPen(QPen(RULE, 0.5 * UNIT));
        painter_.setBrush(Qt::NoBrush);
        const double left = edges_.front();
        const double right = edges_.back();
        if (above) painter_.drawLine(point(left, top), point(right, top));
        painter_.drawLine(point(left, top), point(left, top + height));
        painter_.drawLine(point(right, top), point(right, top + height));
        if (!columns) return;
        // The outer edges are drawn above, so only the inner ones are left.
        for (std::size_t c = 1; c + 1 < edges_.size(); ++c)
            painter_.drawLine(point(edges_[c], top), point(edges_[c], top + height));
    }

    Pages& pages_;
    QPainter& painter_;
    const Section& section_;
    const PageGeometry& geometry_;
    std::vector<double> edges_;
    // The lower edge of the last row drawn, or of the header row, where end_page() closes the
    // table.
    double table_bottom_ = 0;
};

// Passes the writer's output on to the file, and from hold() on keeps it instead, so that the
// end of the file, where Qt writes the fonts, can be mended before it goes out.
class HeldTail : public QIODevice {
  public:
    explicit HeldTail(QIODevice& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    void hold() { holding_ = true; }
    // Call after the painter has ended, when the cross-reference table and trailer are in the held
    // bytes. passed_ is then the offset in the file of the first held byte, as tag_subset_fonts
    // needs it.
    bool release() {
        holding_ = false;
        const QByteArray tail = tag_subset_fonts(held_, passed_);
        held_.clear();
        return file_.write(tail) == tail.size();
    }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (holding_) {
            held_.append(data, size);
            // Held bytes count as written; an error in writing them to the file shows only in
            // release().
            return size;
        }
        const qint64 written = file_.write(data, size);
        // Counts what the file took, not what was offered, so the base offset stays right after a
        // short write or an error.
        if (written > 0) passed_ += written;
        return written;
    }

  private:
    QIODevice& file_;
    bool holding_ = false;
    qint64 passed_ = 0;
    QByteArray held_;
};

// Feeds a pass's rows to its flow, asking every so many rows whether to go on.
class Pass {
  public:
    Pass(PageFlow& flow, std::function<bool(std::int64_t done)> going)
        : flow_(flow), going_(std::move(going)) {}

    bool operator()(const Row& row) {
        ++done_;
        // Asked at rows 64, 128 and so on, so a shorter section does not ask here at all.
        if (done_ % 64 == 0 && !going_(done_)) {
            stopped_ = true;
            return false;
        }
        return flow_.add(row);
    }
    // True only when going refused. A flow stopped by its sink also ends the pass, but leaves this
    // false.
    bool stopped() const { return stopped_; }

  private:
    PageFlow& flow_;
    std::function<bool(std::int64_t)> going_;
    std::int64_t done_ = 0;
    bool stopped_ = false;
};

struct Counted {
    int pages = 0;
    bool stopped = false;
};

// Lays out every section without drawing, for the number of pages.
bookkeeping::Result<Counted> count_pages(const Document& document, const FontMeasure& measure,
                                         double line_height, const Progress& progress) {
    // Each whole page takes one page, so only the sections have to be laid out.
    Counted counted{static_cast<int>(document.whole_pages.size())};
    for (const Section& section : document.sections) {
        PageCounter counter;
        PageFlow flow(geometry_for(section.landscape, section.header.info.size(), line_height),
                      section.header.columns, measure, counter, section.rows->carry());
        // Progress gets the rows read so far in this section and a total of 0, as the number of
        // pages is still unknown.
        Pass pass(flow, [&](std::int64_t done) { return !progress || progress(done, 0); });
        // std::ref keeps the function from holding a copy of the pass, whose stopped() would
        // otherwise never change here.
        const auto read = section.rows->each_row(std::ref(pass));
        if (!read) return read.failure();
        if (pass.stopped()) return Counted{0, true};
        // Must come before pages(), because it places the rows still held back and the closing
        // total, which may start another page.
        flow.finish();
        counted.pages += flow.pages();
    }
    return counted;
}

// Draws every section, then the whole pages; a row source's failure ends the drawing.
bookkeeping::Status draw_pages(const Document& document, Pages& pages, double line_height) {
    for (const Section& section : document.sections) {
        const PageGeometry geometry =
            geometry_for(section.landscape, section.header.info.size(), line_height);
        TablePainter painter(pages, section, geometry);
        PageFlow flow(geometry, section.header.columns, pages.measure, painter,
                      section.rows->carry());
        Pass pass(flow, [&pages](std::int64_t) { return pages.going(); });
        auto drawn = section.rows->each_row(std::ref(pass));
        if (!drawn) return drawn;
        // A stop or a failed page is no failure of the rows, so it returns Done; write_pdf tells
        // the cases apart by asking pages.
        if (pass.stopped() || pages.ended() || !flow.finish()) return bookkeeping::Done{};
    }
    for (const WholePage& whole : document.whole_pages) {
        const PageGeometry geometry = geometry_for(whole.landscape, whole.info.size(), line_height);
        if (!pages.start(whole.title, whole.info, geometry, whole.landscape)) break;
        const double top = geometry.header_row_top();
        // Whatever the callback changes in the painter is undone before the footer and the next
        // page are drawn.
        pages.painter.save();
        pages.painter.setFont(pages.table[0]);
        whole.paint(
            pages.painter,
            rect(geometry.margin, top, geometry.table_width(), geometry.body_bottom() - top), UNIT);
        pages.painter.restore();
        pages.footer(geometry, geometry.page_width - geometry.margin);
    }
    return bookkeeping::Done{};
}

// The orientation of the page drawn first: sections come before whole pages, and an empty document
// is portrait.
bool first_landscape(const Document& document) {
    if (!document.sections.empty()) return document.sections.front().landscape;
    return !document.whole_pages.empty() && document.whole_pages.front().landscape;
}

}  // namespace

double table_width(bool landscape) {
    // Info lines and line height have no part in the width, so zeros will do: 523.28 points in
    // portrait, 769.89 in landscape.
    return geometry_for(landscape, 0, 0).table_width();
}

bookkeeping::Result<Outcome> write_pdf(const QString& db_path, const QString& path,
                                       const Document& document, const QString& output_date,
                                       const Progress& progress) {
    const storage::ExportTarget target = storage::export_target(path, db_path);
    if (!target.refusal.isEmpty()) return write_failure(target.refusal);
    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly)) return write_failure(file.errorString());
    // The reason is read before the call, so it still names the original error after
    // cancelWriting().
    const auto fail = [&file](const QString& reason) {
        file.cancelWriting();
        return write_failure(reason);
    };
    {
        // Declared before the writer and so destroyed after it. The block closes both before the
        // file is committed.
        HeldTail output(file);
        QPdfWriter writer(&output);
        const bool landscape = first_landscape(document);
        writer.setPageLayout(page_layout(landscape));
        writer.setResolution(RESOLUTION);
        writer.setTitle(document.title);
        writer.setCreator(QStringLiteral("Plovane"));
        // Made after the resolution is set, because the metrics take their scale from the writer.
        const FontMeasure measure(font_of(TABLE_POINTS, false), font_of(TABLE_POINTS, true),
                                  &writer);
        const double line_height = measure.metrics(false).height() / UNIT;
        const auto counted = count_pages(document, measure, line_height, progress);
        if (!counted || counted->stopped) file.cancelWriting();
        if (!counted) return counted.failure();
        if (counted->stopped) return Outcome::stopped;

        QPainter painter;
        if (!painter.begin(&writer)) return fail(file.errorString());
        Pages pages(writer, painter, measure, landscape, counted->pages, output_date, progress);
        const auto drawn = draw_pages(document, pages, line_height);
        // Held back only from here on, so the pages already drawn need not stay in memory; ending
        // the painter then writes the rest of the document into the held part.
        output.hold();
        painter.end();
        if (!drawn) {
            file.cancelWriting();
            return drawn.failure();
        }
        // Checked before the stop, so that a page that could not be started is reported as an
        // error.
        if (pages.failed()) return fail(file.errorString());
        if (pages.stopped()) {
            file.cancelWriting();
            return Outcome::stopped;
        }
        if (!output.release()) return fail(file.errorString());
    }
    // Tells the caller that the drawing is complete; the answer is ignored, as it is too late to
    // stop.
    if (progress) progress(1, 1);
    if (!file.commit()) return write_failure(file.errorString());
    return Outcome::written;
}

bookkeeping::Result<Outcome> write_report_pdf(const QString& db_path, const QString& path,
                                              const ReportHeader& header, RowSource& rows,
                                              const QString& output_date,
                                              const Progress& progress) {
    Document document;
    document.title = header.title;
    // The section only points to rows, which must live until write_pdf returns and is read twice,
    // once to count and once to draw.
    document.sections.push_back({header, &rows, false});
    return write_pdf(db_path, path, document, output_date, progress);
}

}  // namespace pdf
