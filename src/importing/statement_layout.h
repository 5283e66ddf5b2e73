#pragma once

#include "importing/csv_reader.h"

#include <QString>

#include <cstdint>
#include <optional>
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

// Whether a row's amount agrees with the change of the statement's balance column.
enum class BalanceCheck {
    none,     // no balance column, or nothing to compare with
    agrees,   // the balance moved by the row's amount
    differs,  // it did not: the row's error says so
};

// One data row of a statement, read through a layout.
struct StatementRow {
    int line = 0;         // file line the record starts on
    QString date;         // "yyyy-MM-dd"; empty when error says why
    QString description;  // the description columns joined by a space, each as written but for
                          // blanks at its ends
    std::int64_t money_in = 0;  // at most one of the two is above zero
    std::int64_t money_out = 0;
    std::optional<std::int64_t> balance;  // the statement's balance after the row, where given
    BalanceCheck balance_check = BalanceCheck::none;
    QString error;  // why the row cannot be imported as it is; empty when it can
};

// The header a layout is remembered by: the record just before the first data row, its fields
// joined by tabs; empty when there is none.
QString layout_header(const std::vector<CsvRecord>& records, const StatementLayout& layout);

// A first guess from the header words statements use (日付, 摘要, 入金, 出金, 金額, ...) among the
// first records, its amount columns as guess_amount_columns gives them; the defaults where no
// header is recognised.
StatementLayout guess_layout(const std::vector<CsvRecord>& records);

// layout with its amount written as kind, the columns for it taken from the header just before
// layout.first_row where its words say (money in: お預り, 預入, 入金, 受入, ...; money out:
// お支払, 引出, 支払, 出金, ...; one amount: 金額; which way: 区分, 入出金), the rest as they were.
// A signed column counts a positive amount as money in when the balance column bears that out,
// or, with no balance to go by, when some amount is negative and the header is not a card's
// (利用日, ご利用金額): a card statement lists spending as positive and refunds as negative.
StatementLayout guess_amount_columns(const std::vector<CsvRecord>& records, StatementLayout layout,
                                     AmountColumns kind);

// The column the header before the data rows names as the account's balance (残高, 差引残高; not
// 支払残高 or ポイント残高), -1 for none.
// Data rows left out above first_row are passed over on the way up to the header; a column the
// layout reads the amount from is no balance.
int balance_column(const std::vector<CsvRecord>& records, const StatementLayout& layout);

// The data rows of the records through layout, one per record from first_row to last_row; each
// field the layout reads but the record lacks, and each date or amount that does not read, is the
// row's error. Where the header names a balance column, each row's amount is checked against the
// balance's change (see check_balances).
std::vector<StatementRow> read_statement_rows(const std::vector<CsvRecord>& records,
                                              const StatementLayout& layout);

// The data rows of records first to last (record numbers from 1) that lie between the layout's
// first_row and last_row, read as read_statement_rows reads them but with their balances not yet
// checked: for reading a long statement in parts, then check_balances once over all the rows.
std::vector<StatementRow> read_statement_part(const std::vector<CsvRecord>& records,
                                              const StatementLayout& layout, int first, int last);

}  // namespace importing
