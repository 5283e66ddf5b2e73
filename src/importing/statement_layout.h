#pragma once

#include "importing/csv_reader.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace importing {

// How the amount of a statement row is written.
enum class AmountColumns {
    in_and_out,      // a column for money in and one for money out
    signed_amount,   // one column, its sign telling the way
    with_direction,  // one column, and another saying which way
};

// Where a statement's fields are. Columns count from 0; rows are record numbers from 1 (blank
// lines are no records). last_row 0 reads to the end.
struct StatementLayout {
    int first_row = 2;
    int last_row = 0;
    int date_column = 0;
    std::vector<int> description_columns{1};
    AmountColumns amount_columns = AmountColumns::in_and_out;
    int in_column = 2;
    int out_column = 3;
    int amount_column = 2;
    int direction_column = 3;
    QString in_text = QStringLiteral("入金");   // direction text meaning money in
    QString out_text = QStringLiteral("出金");  // direction text meaning money out
    bool positive_is_in = true;                 // a card statement lists spending as positive
    friend bool operator==(const StatementLayout&, const StatementLayout&) = default;
};

// One data row of a statement, read through a layout.
struct StatementRow {
    int line = 0;               // file line the record starts on
    QString date;               // "yyyy-MM-dd"; empty when error says why
    QString description;        // the description columns joined by a space, blanks trimmed
    std::int64_t money_in = 0;  // at most one of the two is above zero
    std::int64_t money_out = 0;
    QString error;  // why the row cannot be imported as it is; empty when it can
};

// The header a layout is remembered by: the record just before the first data row, its fields
// joined by tabs; empty when there is none.
QString layout_header(const std::vector<CsvRecord>& records, const StatementLayout& layout);

// A first guess from the header words statements use (日付, 摘要, 入金, 出金, 金額, ...) among the
// first records; the defaults where no header is recognised.
StatementLayout guess_layout(const std::vector<CsvRecord>& records);

// The data rows of the records through layout, one per record from first_row to last_row; each
// field the layout reads but the record lacks, and each date or amount that does not read, is the
// row's error.
std::vector<StatementRow> read_statement_rows(const std::vector<CsvRecord>& records,
                                              const StatementLayout& layout);

}  // namespace importing
