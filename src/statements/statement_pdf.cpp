#include "statements/statement_pdf.h"

#include <algorithm>
#include <utility>

namespace statements {

namespace {

constexpr double MAX_LABEL_WIDTH = 150;  // points

pdf::RowStyle style_of(const StatementRow& row) {
    switch (row.kind) {
        case RowKind::section:
        case RowKind::heading:
            return pdf::RowStyle::heading;
        case RowKind::subtotal:
        case RowKind::stage:
            return pdf::RowStyle::subtotal;
        case RowKind::total:
            return row.red ? pdf::RowStyle::total_unbalanced : pdf::RowStyle::total;
        case RowKind::warning:
            return pdf::RowStyle::total_unbalanced;
        case RowKind::account:
            break;
    }
    return pdf::RowStyle::plain;
}

// Where each table's figures start and how many it takes: at most max_figures, except that the
// last figure (the monthly table's 合計) never stands in a table of its own, away from the months
// it sums; it joins the table before.
std::vector<std::pair<int, int>> parts_of(int figures, int max_figures) {
    std::vector<std::pair<int, int>> parts;
    for (int first = 0; first < std::max(figures, 1); first += max_figures)
        parts.emplace_back(first, std::min(max_figures, figures - first));
    if (parts.size() > 1 && parts.back().second == 1) {
        parts.pop_back();
        ++parts.back().second;
    }
    return parts;
}

}  // namespace

std::vector<PdfTable> pdf_tables(const StatementTable& table, double table_width, int max_figures) {
    std::vector<PdfTable> tables;
    const int figures = static_cast<int>(table.columns.size());
    max_figures = std::max(max_figures, 1);
    for (const auto& [first, count] : parts_of(figures, max_figures)) {
        // Labels get twice a figure's width, but no more than they need, so that few figures get
        // room for the largest amounts.
        const double label = std::min(2 * table_width / (2 + count), MAX_LABEL_WIDTH);
        const double unit = count > 0 ? (table_width - label) / count : 0;
        PdfTable part;
        part.columns.push_back({table.label_header, table_width - unit * count, pdf::Align::left});
        for (int c = first; c < first + count; ++c)
            part.columns.push_back({table.columns[c], unit, pdf::Align::right});
        for (const StatementRow& source : table.rows) {
            pdf::Row row;
            row.style = style_of(source);
            row.cells << QString(source.indent, QChar(0x3000)) + source.label;
            for (int c = first; c < first + count; ++c) {
                const auto cell = static_cast<std::size_t>(c);
                row.cells << (cell < source.cells.size() && source.cells[cell]
                                  ? source.cells[cell]->grouped()
                                  : QString());
            }
            part.rows.push_back(std::move(row));
        }
        tables.push_back(std::move(part));
    }
    return tables;
}

QStringList pdf_info(const QString& book_name, const Period& period,
                     const std::optional<Period>& previous) {
    QString dates = QStringLiteral("期間: %1 〜 %2").arg(period.start, period.end);
    if (previous) dates += QStringLiteral("（前期: %1 〜 %2）").arg(previous->start, previous->end);
    return {QStringLiteral("帳簿: ") + book_name, dates};
}

bookkeeping::Status PdfTableRows::each_row(const std::function<bool(const pdf::Row&)>& visit) {
    for (const pdf::Row& row : table_.rows) {
        if (!visit(row)) break;
    }
    return bookkeeping::Done{};
}

}  // namespace statements
