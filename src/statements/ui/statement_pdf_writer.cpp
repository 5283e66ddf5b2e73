#include "statements/ui/statement_pdf_writer.h"

#include "pdf/page_flow.h"
#include "pdf/ui/report_font.h"
#include "statements/ui/monthly_chart.h"
#include "widgets/grid_table.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace statements {

namespace {

// Device units per point, as the program's other reports use.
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
    QFont font(pdf::report_font_family());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

pdf::PageGeometry geometry_for(bool landscape) {
    pdf::PageGeometry geometry;
    if (landscape) std::swap(geometry.page_width, geometry.page_height);
    return geometry;
}

class Measure : public pdf::TextMeasure {
  public:
    explicit Measure(QPaintDevice* device)
        : metrics_{QFontMetricsF(font_of(TABLE_POINTS, false), device),
                   QFontMetricsF(font_of(TABLE_POINTS, true), device)} {}

    double advance(char32_t c, bool bold) const override {
        const quint64 key = (static_cast<quint64>(c) << 1) | (bold ? 1U : 0U);
        const auto found = widths_.constFind(key);
        if (found != widths_.constEnd()) return *found;
        const double width =
            metrics_[bold ? 1 : 0].horizontalAdvance(QString::fromUcs4(&c, 1)) / UNIT;
        widths_.insert(key, width);
        return width;
    }
    const QFontMetricsF& metrics(bool bold) const { return metrics_[bold ? 1 : 0]; }

  private:
    QFontMetricsF metrics_[2];
    mutable QHash<quint64, double> widths_;
};

class Counter : public pdf::PageSink {
  public:
    bool begin_page(int) override { return true; }
    void draw_row(const pdf::PlacedRow&) override {}
    void end_page(int) override {}
};

QPointF point(double x, double y) {
    return {x * UNIT, y * UNIT};
}
QRectF rect(double x, double y, double w, double h) {
    return {x * UNIT, y * UNIT, w * UNIT, h * UNIT};
}

// Draws the pages of the whole document; each table's flow numbers its pages from 1, so the
// painter counts them on.
class Painter : public pdf::PageSink {
  public:
    Painter(QPdfWriter& writer, QPainter& painter, const StatementPdf& doc,
            const pdf::PageGeometry& geometry, const Measure& measure, int pages,
            const QString& output_date)
        : writer_(writer),
          painter_(painter),
          doc_(doc),
          geometry_(geometry),
          measure_(measure),
          pages_(pages),
          output_date_(output_date),
          table_{font_of(TABLE_POINTS, false), font_of(TABLE_POINTS, true)} {}

    void set_columns(const std::vector<pdf::Column>& columns) {
        columns_ = &columns;
        edges_.clear();
        double x = geometry_.margin;
        for (const auto& column : columns) {
            edges_.push_back(x);
            x += column.width;
        }
        edges_.push_back(x);
    }
    bool failed() const { return failed_; }

    // Starts the next page of the document with its title and info lines.
    bool start_page() {
        if (page_ > 0 && !writer_.newPage()) {
            failed_ = true;
            return false;
        }
        ++page_;
        painter_.setPen(Qt::black);
        const QFont title = font_of(TITLE_POINTS, true);
        painter_.setFont(title);
        double y = geometry_.margin;
        painter_.drawText(point(geometry_.margin, y + ascent(title)), doc_.title);
        y += geometry_.title_height;
        const QFont info = font_of(INFO_POINTS, false);
        painter_.setFont(info);
        for (const QString& line : doc_.info) {
            painter_.drawText(point(geometry_.margin, y + ascent(info)), line);
            y += geometry_.info_height;
        }
        return true;
    }

    bool begin_page(int) override {
        if (!start_page()) return false;
        const double top = geometry_.header_row_top();
        const double height = geometry_.body_top() - top;
        painter_.fillRect(rect(edges_.front(), top, edges_.back() - edges_.front(), height),
                          grid::HEADER_BACKGROUND);
        painter_.setFont(table_[1]);
        for (std::size_t c = 0; c < columns_->size(); ++c) {
            const QString& text = (*columns_)[c].header;
            const double x =
                edges_[c] + ((*columns_)[c].width - pdf::text_width(text, true, measure_)) / 2;
            painter_.drawText(point(x, top + geometry_.cell_padding + ascent(table_[1])), text);
        }
        rule(top, height, true);
        return true;
    }

    void draw_row(const pdf::PlacedRow& placed) override {
        const pdf::Row& row = *placed.row;
        const double left = edges_.front();
        const double width = edges_.back() - left;
        if (row.style == pdf::RowStyle::subtotal)
            painter_.fillRect(rect(left, placed.top, width, placed.height),
                              grid::SUBTOTAL_BACKGROUND);
        else if (row.style == pdf::RowStyle::total || row.style == pdf::RowStyle::total_unbalanced)
            painter_.fillRect(rect(left, placed.top, width, placed.height),
                              grid::HEADER_BACKGROUND);
        const bool bold = pdf::is_bold(row.style);
        painter_.setFont(table_[bold ? 1 : 0]);
        painter_.setPen(row.style == pdf::RowStyle::total_unbalanced ? QColor(Qt::red)
                                                                     : QColor(Qt::black));
        const bool heading = row.style == pdf::RowStyle::heading;
        const double baseline = placed.top + geometry_.cell_padding + ascent(table_[bold ? 1 : 0]);
        const std::size_t cells = heading ? 1 : columns_->size();
        for (std::size_t c = 0; c < cells; ++c) {
            const QStringList& lines = (*placed.lines)[c];
            const int last =
                std::min(static_cast<int>(lines.size()), placed.first_line + placed.line_count);
            for (int i = placed.first_line; i < last; ++i) {
                const double y = baseline + (i - placed.first_line) * geometry_.line_height;
                const bool right = !heading && (*columns_)[c].align == pdf::Align::right;
                const double x = right ? edges_[c + 1] - geometry_.cell_padding -
                                             pdf::text_width(lines[i], bold, measure_)
                                       : edges_[c] + geometry_.cell_padding;
                painter_.drawText(point(x, y), lines[i]);
            }
        }
        rule(placed.top, placed.height, !heading);
    }

    void end_page(int) override { footer(); }

    // The chart of the monthly table on a page of its own.
    bool chart_page(const MonthlyTrend& trend) {
        if (!start_page()) return false;
        const double top = geometry_.header_row_top();
        QFont font = font_of(TABLE_POINTS, false);
        painter_.setFont(font);
        paint_monthly_chart(
            painter_,
            rect(geometry_.margin, top, geometry_.table_width(),
                 std::min(geometry_.body_bottom() - top, geometry_.table_width() * 0.55)),
            trend, UNIT * 0.75);
        footer();
        return true;
    }

  private:
    double ascent(const QFont& font) const {
        return measure_.metrics(font.bold()).ascent() * font.pointSizeF() / TABLE_POINTS / UNIT;
    }

    void rule(double top, double height, bool columns) {
        painter_.setPen(QPen(RULE, 0.5 * UNIT));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(rect(edges_.front(), top, edges_.back() - edges_.front(), height));
        if (!columns) return;
        for (std::size_t c = 1; c + 1 < edges_.size(); ++c)
            painter_.drawLine(point(edges_[c], top), point(edges_[c], top + height));
    }

    void footer() {
        painter_.setPen(Qt::black);
        painter_.setFont(table_[0]);
        const double baseline = geometry_.page_height - geometry_.margin - geometry_.footer_height +
                                geometry_.line_height + ascent(table_[0]) / 2;
        // The parts set apart by more than a space, so text readers give "1 / 2".
        const QString parts[] = {QString::number(page_), QStringLiteral("/"),
                                 QString::number(pages_)};
        const double gap = pdf::text_width(QStringLiteral("0"), false, measure_);
        double width = 2 * gap;
        for (const QString& part : parts)
            width += pdf::text_width(part, false, measure_);
        double x = geometry_.page_width / 2 - width / 2;
        for (const QString& part : parts) {
            painter_.drawText(point(x, baseline), part);
            x += pdf::text_width(part, false, measure_) + gap;
        }
        const QString date = QStringLiteral("出力日: ") + output_date_;
        painter_.drawText(
            point(geometry_.page_width - geometry_.margin - pdf::text_width(date, false, measure_),
                  baseline),
            date);
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    const StatementPdf& doc_;
    const pdf::PageGeometry& geometry_;
    const Measure& measure_;
    const int pages_;
    const QString output_date_;
    const QFont table_[2];
    const std::vector<pdf::Column>* columns_ = nullptr;
    std::vector<double> edges_;
    int page_ = 0;
    bool failed_ = false;
};

// Pours every table through a flow into sink; the pages they take.
int pour(const StatementPdf& doc, const pdf::PageGeometry& geometry, const Measure& measure,
         pdf::PageSink& sink, Painter* painter) {
    int pages = 0;
    for (const PdfTable& table : doc.tables) {
        if (painter) painter->set_columns(table.columns);
        pdf::PageFlow flow(geometry, table.columns, measure, sink);
        PdfTableRows rows(table);
        bool going = true;
        (void)rows.each_row([&](const pdf::Row& row) { return going = flow.add(row); });
        if (!going || !flow.finish()) return -1;
        pages += flow.pages();
    }
    return pages;
}

}  // namespace

double pdf_table_width(bool landscape) {
    return geometry_for(landscape).table_width();
}

bookkeeping::Result<pdf::Outcome> write_statement_pdf(const QString& path, const StatementPdf& doc,
                                                      const QString& output_date,
                                                      const bookkeeping::Progress& progress) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return write_failure(file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4),
                        doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        writer.setResolution(RESOLUTION);
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("Plovane"));
        const Measure measure(&writer);
        pdf::PageGeometry geometry = geometry_for(doc.landscape);
        geometry.info_lines = static_cast<int>(doc.info.size());
        geometry.line_height = measure.metrics(false).height() / UNIT;

        Counter counter;
        const int table_pages = pour(doc, geometry, measure, counter, nullptr);
        if (progress && !progress(0, 1)) {
            file.cancelWriting();
            return pdf::Outcome::stopped;
        }
        QPainter painter;
        if (!painter.begin(&writer)) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return write_failure(reason);
        }
        Painter pages(writer, painter, doc, geometry, measure, table_pages + (doc.chart ? 1 : 0),
                      output_date);
        const bool drawn = pour(doc, geometry, measure, pages, &pages) >= 0 &&
                           (!doc.chart || pages.chart_page(*doc.chart));
        painter.end();
        if (!drawn || pages.failed()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return write_failure(reason);
        }
    }
    if (progress) progress(1, 1);
    if (!file.commit()) return write_failure(file.errorString());
    return pdf::Outcome::written;
}

}  // namespace statements
