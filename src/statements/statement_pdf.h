#pragma once

#include "pdf/report_rows.h"
#include "statements/period.h"
#include "statements/statement_table.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace statements {

// One table of a statement's PDF, its columns fitted to the page's width.
struct PdfTable {
    std::vector<pdf::Column> columns;
    std::vector<pdf::Row> rows;
};

// The statement as the tables its pages print: the label column twice as wide as a figure's (at
// most 150 points), at most max_figures figures in one table, so a long monthly table continues in
// further tables that repeat the label column; the last figure (合計) is never left alone in a
// table, and makes the one before it a figure wider instead. Rows keep the screen's look: headings,
// grey subtotals and staged profits, totals on blue, red rows red; figures exactly as shown.
std::vector<PdfTable> pdf_tables(const StatementTable& table, double table_width, int max_figures);

// The lines under the title: the book, then the period (and the year compared with).
QStringList pdf_info(const QString& book_name, const Period& period,
                     const std::optional<Period>& previous);

// A table's rows for the page flow.
class PdfTableRows : public pdf::RowSource {
  public:
    explicit PdfTableRows(const PdfTable& table) : table_(table) {}
    bookkeeping::Status each_row(const std::function<bool(const pdf::Row&)>& visit) override;

  private:
    const PdfTable& table_;
};

}  // namespace statements
