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

// Writes the document through the program's PDF writer: a section per table, then the chart's
// page. Failure: "エクスポートエラー".
bookkeeping::Result<pdf::Outcome> write_statement_pdf(const QString& db_path, const QString& path,
                                                      const StatementPdf& doc,
                                                      const QString& output_date,
                                                      const bookkeeping::Progress& progress = {});

}  // namespace statements
