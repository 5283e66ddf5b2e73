#include "pdf/ui/pdf_document.h"

#include "pdf/subset_tags.h"
#include "pdf/ui/report_font.h"
#include "widgets/grid_table.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <vector>

namespace pdf {

namespace {

// Device units per point: fine enough that text placed in points lands where it is measured.
constexpr int RESOLUTION = 720;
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
        for (auto& cache : basic_)
            cache.assign(0x10000, -1.0F);
    }

    double advance(char32_t c, bool bold) const override {
        const int which = bold ? 1 : 0;
        if (c < 0x10000) {
            float& width = basic_[which][c];
            if (width < 0) width = static_cast<float>(measure(c, which));
            return width;
        }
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
    mutable std::vector<float> basic_[2];
    mutable QHash<quint64, double> other_;
};

class PageCounter : public PageSink {
  public:
    bool begin_page(int) override { return true; }
    void draw_row(const PlacedRow&) override {}
    void end_page(int) override {}
};

class PagePainter : public PageSink {
  public:
    PagePainter(QPdfWriter& writer, QPainter& painter, const ReportHeader& header,
                const PageGeometry& geometry, const FontMeasure& measure, int pages,
                const QString& output_date)
        : writer_(writer),
          painter_(painter),
          header_(header),
          geometry_(geometry),
          measure_(measure),
          pages_(pages),
          output_date_(output_date),
          table_{font_of(TABLE_POINTS, false), font_of(TABLE_POINTS, true)},
          info_(font_of(INFO_POINTS, false)),
          title_(font_of(TITLE_POINTS, true)) {
        double x = geometry.margin;
        for (const auto& column : header.columns) {
            edges_.push_back(x);
            x += column.width;
        }
        edges_.push_back(x);
    }

    bool failed() const { return failed_; }

    bool begin_page(int page) override {
        if (page > 1 && !writer_.newPage()) {
            failed_ = true;
            return false;
        }
        const double left = geometry_.margin;
        double y = geometry_.margin;
        painter_.setPen(Qt::black);
        painter_.setFont(title_);
        painter_.drawText(point(left, y + ascent(title_)), header_.title);
        y += geometry_.title_height;
        painter_.setFont(info_);
        for (const QString& line : header_.info) {
            painter_.drawText(point(left, y + ascent(info_)), line);
            y += geometry_.info_height;
        }

        const double top = geometry_.header_row_top();
        const double height = geometry_.body_top() - top;
        painter_.fillRect(rect(left, top, geometry_.table_width(), height),
                          grid::HEADER_BACKGROUND);
        painter_.setFont(table_[1]);
        for (std::size_t c = 0; c < header_.columns.size(); ++c) {
            const QString& text = header_.columns[c].header;
            const double width = text_width(text, true, measure_);
            const double x = edges_[c] + (header_.columns[c].width - width) / 2;
            painter_.drawText(point(x, top + geometry_.cell_padding + ascent(table_[1])), text);
        }
        rule_row(top, height, true, true);
        table_bottom_ = top + height;
        return true;
    }

    void draw_row(const PlacedRow& placed) override {
        const Row& row = *placed.row;
        if (row.style == RowStyle::gap) {
            painter_.setPen(QPen(RULE, 0.5 * UNIT));
            painter_.drawLine(point(edges_.front(), table_bottom_),
                              point(edges_.back(), table_bottom_));
            return;
        }
        const double left = geometry_.margin;
        const double width = geometry_.table_width();
        if (row.style == RowStyle::subtotal)
            painter_.fillRect(rect(left, placed.top, width, placed.height),
                              grid::SUBTOTAL_BACKGROUND);
        else if (row.style == RowStyle::total || row.style == RowStyle::total_unbalanced)
            painter_.fillRect(rect(left, placed.top, width, placed.height),
                              grid::HEADER_BACKGROUND);

        const bool bold = is_bold(row.style);
        const QFont& font = table_[bold ? 1 : 0];
        painter_.setFont(font);
        painter_.setPen(row.style == RowStyle::total_unbalanced ? QColor(Qt::red)
                                                                : QColor(Qt::black));
        const double baseline = placed.top + geometry_.cell_padding + ascent(font);
        const bool heading = row.style == RowStyle::heading;
        const std::size_t cells = heading ? 1 : header_.columns.size();
        for (std::size_t c = 0; c < cells; ++c) {
            const QStringList& lines = (*placed.lines)[c];
            const double cell_left = edges_[c];
            const double cell_right = heading ? edges_.back() : edges_[c + 1];
            const Align align = heading ? Align::left : header_.columns[c].align;
            const int last =
                std::min(static_cast<int>(lines.size()), placed.first_line + placed.line_count);
            for (int i = placed.first_line; i < last; ++i) {
                const QString& text = lines[i];
                if (text.isEmpty()) continue;
                const double y = baseline + (i - placed.first_line) * geometry_.line_height;
                double x = cell_left + geometry_.cell_padding;
                if (align != Align::left) {
                    const double room = cell_right - cell_left - text_width(text, bold, measure_);
                    x = align == Align::right
                            ? cell_right - geometry_.cell_padding - text_width(text, bold, measure_)
                            : cell_left + room / 2;
                }
                painter_.drawText(point(x, y), text);
            }
        }
        rule_row(placed.top, placed.height, !heading, placed.ruled_above);
        table_bottom_ = placed.top + placed.height;
    }

    void end_page(int page) override {
        // Rows rule only above themselves, so that a group's lines run on without one.
        painter_.setPen(QPen(RULE, 0.5 * UNIT));
        painter_.drawLine(point(edges_.front(), table_bottom_),
                          point(edges_.back(), table_bottom_));
        painter_.setPen(Qt::black);
        painter_.setFont(table_[0]);
        const double baseline = geometry_.page_height - geometry_.margin - geometry_.footer_height +
                                geometry_.line_height + ascent(table_[0]) / 2;
        // "{page} / {pages}", its parts set apart by more than a space's width: text readers
        // that place words by their gaps would otherwise give "1/2".
        const QString parts[] = {QString::number(page), QStringLiteral("/"),
                                 QString::number(pages_)};
        const double gap = text_width(QStringLiteral("0"), false, measure_);
        double width = 2 * gap;
        for (const QString& part : parts)
            width += text_width(part, false, measure_);
        double x = geometry_.page_width / 2 - width / 2;
        for (const QString& part : parts) {
            painter_.drawText(point(x, baseline), part);
            x += text_width(part, false, measure_) + gap;
        }
        const QString date = QStringLiteral("出力日: ") + output_date_;
        painter_.drawText(point(edges_.back() - text_width(date, false, measure_), baseline), date);
    }

  private:
    static QPointF point(double x, double y) { return QPointF(x * UNIT, y * UNIT); }
    static QRectF rect(double x, double y, double w, double h) {
        return QRectF(x * UNIT, y * UNIT, w * UNIT, h * UNIT);
    }
    double ascent(const QFont& font) const {
        return measure_.metrics(font.bold()).ascent() * font.pointSizeF() / TABLE_POINTS / UNIT;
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
        for (std::size_t c = 1; c + 1 < edges_.size(); ++c)
            painter_.drawLine(point(edges_[c], top), point(edges_[c], top + height));
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    const ReportHeader& header_;
    const PageGeometry& geometry_;
    const FontMeasure& measure_;
    const int pages_;
    const QString output_date_;
    const QFont table_[2];
    const QFont info_;
    const QFont title_;
    std::vector<double> edges_;
    double table_bottom_ = 0;
    bool failed_ = false;
};

// Passes the writer's output on to the file, and from hold() on keeps it instead, so that the
// end of the file, where Qt writes the fonts, can be mended before it goes out.
class HeldTail : public QIODevice {
  public:
    explicit HeldTail(QIODevice& file) : file_(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    void hold() { holding_ = true; }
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
            return size;
        }
        const qint64 written = file_.write(data, size);
        if (written > 0) passed_ += written;
        return written;
    }

  private:
    QIODevice& file_;
    bool holding_ = false;
    qint64 passed_ = 0;
    QByteArray held_;
};

// Feeds a pass's rows to its flow, asking progress every so many rows whether to go on.
class Pass {
  public:
    Pass(PageFlow& flow, const Progress& progress, std::int64_t total)
        : flow_(flow), progress_(progress), total_(total) {}

    bool operator()(const Row& row) {
        ++done_;
        if (progress_ && done_ % 64 == 0 && !progress_(done_, total_)) {
            stopped_ = true;
            return false;
        }
        return flow_.add(row);
    }
    std::int64_t done() const { return done_; }
    bool stopped() const { return stopped_; }

  private:
    PageFlow& flow_;
    const Progress& progress_;
    std::int64_t total_;
    std::int64_t done_ = 0;
    bool stopped_ = false;
};

}  // namespace

bookkeeping::Result<Outcome> write_report_pdf(const QString& path, const ReportHeader& header,
                                              RowSource& rows, const QString& output_date,
                                              const Progress& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return write_failure(file.errorString());
    const auto give_up = [&file] {
        file.cancelWriting();
        return Outcome::stopped;
    };
    {
        HeldTail output(file);
        QPdfWriter writer(&output);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(RESOLUTION);
        writer.setTitle(header.title);
        writer.setCreator(QStringLiteral("Plovane"));

        const FontMeasure measure(font_of(TABLE_POINTS, false), font_of(TABLE_POINTS, true),
                                  &writer);
        PageGeometry geometry;
        geometry.info_lines = static_cast<int>(header.info.size());
        geometry.line_height = measure.metrics(false).height() / UNIT;

        PageCounter counter;
        PageFlow count(geometry, header.columns, measure, counter, rows.carry());
        Pass counting(count, progress, 0);
        const auto counted = rows.each_row(std::ref(counting));
        if (!counted) {
            give_up();
            return counted.failure();
        }
        if (counting.stopped()) return give_up();
        count.finish();

        QPainter painter;
        if (!painter.begin(&writer)) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return write_failure(reason);
        }
        PagePainter pages(writer, painter, header, geometry, measure, count.pages(), output_date);
        PageFlow flow(geometry, header.columns, measure, pages, rows.carry());
        Pass drawing(flow, progress, counting.done());
        const auto drawn = rows.each_row(std::ref(drawing));
        if (drawn && !drawing.stopped() && !pages.failed()) flow.finish();
        output.hold();
        painter.end();
        if (!drawn) {
            give_up();
            return drawn.failure();
        }
        if (pages.failed()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return write_failure(reason);
        }
        if (drawing.stopped()) return give_up();
        if (!output.release()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return write_failure(reason);
        }
    }
    if (progress) progress(1, 1);
    if (!file.commit()) return write_failure(file.errorString());
    return Outcome::written;
}

}  // namespace pdf
