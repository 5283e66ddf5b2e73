/*
 * Writes a finished statement table to a CSV file: write_csv_file takes a callback that puts out
 * the records in order, from the info lines to the last row.
 */
#include "statements/statement_csv.h"

#include "bookkeeping/csv.h"
#include "storage/csv_file.h"

namespace statements {

bookkeeping::Status export_statement_csv(const QString& db_path, const QString& path,
                                         const StatementTable& table, const QStringList& info) {
    return storage::write_csv_file(db_path, path, [&](bookkeeping::CsvWriter& csv) {
        // The book's name comes from the user or a book file.
        for (const QString& line : info)
            csv.record({bookkeeping::spreadsheet_safe(line)});
        csv.record(std::vector<bookkeeping::CsvField>{});
        std::vector<bookkeeping::CsvField> fields{table.label_header};
        for (const QString& column : table.columns)
            fields.emplace_back(column);
        csv.record(fields);
        for (const StatementRow& row : table.rows) {
            // assign drops the previous record's fields and puts the label first.
            fields.assign(1, bookkeeping::spreadsheet_safe(row.label));
            // A blank cell still adds a field, so the figures after it stay under their own
            // columns.
            for (const auto& cell : row.cells)
                fields.emplace_back(cell ? cell->plain() : QString());
            csv.record(fields);
        }
    });
}

}  // namespace statements
