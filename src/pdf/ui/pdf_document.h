#pragma once

#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "pdf/report_rows.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace pdf {

enum class Outcome { written, stopped };

using bookkeeping::Progress;

// Writes the report as an A4 PDF: every page with the title, the header's lines, the table's
// header row and "{page} / {pages}" beside the output date; the font embedded. One pass lays out
// the rows to count the pages, a second draws them. The file is made beside path and takes its
// place only when complete, so a stopped or failed export leaves whatever was at path as it was.
// Failures: "エクスポートエラー" with the reason, or the row source's own.
bookkeeping::Result<Outcome> write_report_pdf(const QString& path, const ReportHeader& header,
                                              RowSource& rows, const QString& output_date,
                                              const Progress& progress = {});

}  // namespace pdf
