#pragma once

#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "pdf/report_rows.h"

#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace pdf {

enum class Outcome { written, stopped };

using bookkeeping::Progress;

// Pages that print one table: each with the header's title and lines, the table's header row,
// and its rows in order.
struct Section {
    ReportHeader header;
    RowSource* rows = nullptr;
    bool landscape = false;
};

// A page drawn whole (a chart) under its title and lines. paint gets the page's body, below the
// lines and above the footer, in device units, and the device units in a point.
struct WholePage {
    QString title;
    QStringList info;
    bool landscape = false;
    std::function<void(QPainter& painter, const QRectF& body, double unit)> paint;
};

// The sections in order, then the whole pages.
struct Document {
    QString title;  // the file's own
    std::vector<Section> sections;
    std::vector<WholePage> whole_pages;
};

// The width of a table on an A4 page of this orientation, in points.
double table_width(bool landscape);

// Writes the document as an A4 PDF in the report font, embedded as a tagged subset: every page
// with its title and lines, "{page} / {pages}" counted over the whole document and the output
// date. One pass lays out the rows to count the pages, a second draws them through the same flow,
// telling progress page by page and stopping when it says so. The file is made beside path, or
// beside the file its links lead to, and takes its place only when complete, so a stopped or
// failed export leaves whatever was there as it was; a file the program owns (see
// storage::export_target) is never the target. Failures: "エクスポートエラー" with the reason, or
// a row source's own.
bookkeeping::Result<Outcome> write_pdf(const QString& db_path, const QString& path,
                                       const Document& document, const QString& output_date,
                                       const Progress& progress = {});

// A document of one portrait section.
bookkeeping::Result<Outcome> write_report_pdf(const QString& db_path, const QString& path,
                                              const ReportHeader& header, RowSource& rows,
                                              const QString& output_date,
                                              const Progress& progress = {});

}  // namespace pdf
