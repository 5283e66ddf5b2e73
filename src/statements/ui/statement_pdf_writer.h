#pragma once

#include "bookkeeping/result.h"
#include "pdf/ui/pdf_document.h"
#include "statements/statement_pdf.h"
#include "statements/statements.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace statements {

// What one tab prints: its title, the book and period lines, its tables (each from a new page)
// and, for the monthly table, its chart on a page of its own.
struct StatementPdf {
    QString title;
    QStringList info;
    std::vector<PdfTable> tables;
    const MonthlyTrend* chart = nullptr;
    bool landscape = false;
};

// The width a table of the document's orientation has, in points.
double pdf_table_width(bool landscape);

// Writes the document as an A4 PDF in the report font: every page with the title, the info
// lines, the table's header row and "{page} / {pages}" beside the output date. Pages are counted
// before they are drawn, through the same page flow. The file takes path's place only when
// complete. Failure: "エクスポートエラー".
bookkeeping::Result<pdf::Outcome> write_statement_pdf(const QString& path, const StatementPdf& doc,
                                                      const QString& output_date,
                                                      const bookkeeping::Progress& progress = {});

}  // namespace statements
