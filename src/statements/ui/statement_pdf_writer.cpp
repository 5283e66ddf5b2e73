/*
 * Turns one tab's tables and optional chart into a document for the shared PDF writer. The
 * sections and the chart callback point at rows and trend data held elsewhere, which must outlive
 * the write_pdf call.
 */
#include "statements/ui/statement_pdf_writer.h"

#include "statements/ui/monthly_chart.h"

#include <QPainter>

#include <algorithm>
#include <deque>

namespace statements {

bookkeeping::Result<pdf::Outcome> write_statement_pdf(const QString& db_path, const QString& path,
                                                      const StatementPdf& doc,
                                                      const QString& output_date,
                                                      const bookkeeping::Progress& progress) {
    // A deque leaves its elements in place as it grows at the end, so the &rows.back() stored in
    // an earlier section stays valid; a vector could move them.
    std::deque<PdfTableRows> rows;
    pdf::Document document;
    document.title = doc.title;
    for (const PdfTable& table : doc.tables) {
        rows.emplace_back(table);
        document.sections.push_back(
            {{doc.title, doc.info, table.columns}, &rows.back(), doc.landscape});
    }
    if (doc.chart) {
        const MonthlyTrend& trend = *doc.chart;
        document.whole_pages.push_back(
            {doc.title, doc.info, doc.landscape,
             [&trend](QPainter& painter, const QRectF& body, double unit) {
                 QRectF area = body;
                 // Caps the height at 55% of the width: a body 700 wide and 900 high gives a chart
                 // 385 high.
                 area.setHeight(std::min(body.height(), body.width() * 0.55));
                 paint_monthly_chart(painter, area, trend, unit * 0.75);
             }});
    }
    return pdf::write_pdf(db_path, path, document, output_date, progress);
}

}  // namespace statements
