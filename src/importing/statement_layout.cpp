/*
 * Turns the CSV records of a bank or card statement into rows with a date, a description and money
 * in or out, and guesses the layout that says which column holds what. Reading goes from
 * read_statement_rows through read_statement_part to a RowReader, which puts a problem into the
 * row's error instead of stopping the whole read; check_balances then runs over the finished rows.
 * Guessing starts from the header's words, and for a signed column it reads a sample both ways
 * through that same path. Layouts number records from 1 while vectors count from 0, hence the
 * shifts by one.
 */
#include "importing/statement_layout.h"

#include "bookkeeping/text_fold.h"
#include "importing/balance_check.h"
#include "importing/statement_amount.h"
#include "importing/statement_date.h"

#include <algorithm>

namespace importing {

namespace {

using AmountStatus = StatementAmount::Status;

// Columns count from 0 inside but from 1 in messages: column 2 shows as 3列目.
QString column_name(int column) {
    return QStringLiteral("%1列目").arg(column + 1);
}

// The field, or none when the record is too short.
const QString* field(const CsvRecord& record, int column) {
    // A negative column counts as absent too. Otherwise the pointer leads into the record and must
    // not outlive it.
    if (column < 0 || column >= record.fields.size()) return nullptr;
    return &record.fields[column];
}

// Gives the message for an amount that did not read, or an empty text when there is nothing to
// report. A blank cell is no problem here, because a row with money in one column of an in-and-out
// pair may leave the other blank.
QString amount_problem(const StatementAmount& amount, int column, const QString& text) {
    switch (amount.status) {
        case AmountStatus::ok:
        case AmountStatus::empty:
            return {};
        case AmountStatus::fraction:
            return QStringLiteral("%1の金額に小数があります（%2）。")
                .arg(column_name(column), text);
        case AmountStatus::out_of_range:
            return QStringLiteral("%1の金額が扱える範囲を超えています（%2）。")
                .arg(column_name(column), text);
        case AmountStatus::not_a_number:
            break;
    }
    return QStringLiteral("%1を金額として読めません（%2）。").arg(column_name(column), text);
}

// Sets the row's money in or out from a signed amount, positive meaning in when positive_is_in.
void set_signed(StatementRow& row, std::int64_t value, bool positive_is_in) {
    // Magnitudes only: -INT64_MIN has no 64-bit value.
    if (value == INT64_MIN) {
        row.error = QStringLiteral("金額が扱える範囲を超えています。");
        return;
    }
    // With positive_is_in true, -500 gives false == true, so money_out becomes 500. With it false,
    // as for a card, -500 gives false == false and becomes 500 of money_in, a refund.
    const bool in = (value > 0) == positive_is_in;
    const std::int64_t magnitude = value < 0 ? -value : value;
    (in ? row.money_in : row.money_out) = magnitude;
}

// Reads single records through one layout. The caller finds the balance column once, since it
// depends on the header and not on the record. The layout is held by reference and must outlive
// the reader.
class RowReader {
  public:
    RowReader(const StatementLayout& layout, int balance_column)
        : layout_(layout), balance_column_(balance_column) {
        // Folded once here; read_amount folds each record's direction text, so both sides of the
        // comparison have the same form.
        in_folded_ = bookkeeping::fold(layout.in_text.trimmed());
        out_folded_ = bookkeeping::fold(layout.out_text.trimmed());
    }

    StatementRow read(const CsvRecord& record) const {
        StatementRow row;
        row.line = record.line;
        // Read first: a row in error still says where the account stood after it.
        if (const QString* balance = field(record, balance_column_)) {
            // A balance that does not read is left unset and makes no error, as the row's own
            // amount does not depend on it.
            const StatementAmount amount = parse_statement_amount(*balance);
            if (amount.ok()) row.balance = amount.value;
        }
        const QString* date = field(record, layout_.date_column);
        if (!date) return missing(row, layout_.date_column);
        // The date comes out as yyyy-MM-dd whatever style the statement uses; match_statement
        // relies on this when it compares dates as text.
        if (const auto parsed = parse_statement_date(*date)) {
            row.date = *parsed;
        } else {
            row.error = QStringLiteral("日付を読めません（%1）。").arg(date->trimmed());
            return row;
        }
        QStringList parts;
        // A column the record lacks is an error, while one that is there but blank adds nothing:
        // "ATM", "" and "渋谷" join to "ATM 渋谷".
        for (const int column : layout_.description_columns) {
            const QString* text = field(record, column);
            if (!text) return missing(row, column);
            // As the bank wrote it: a full-width blank or a line break inside is part of it.
            const QString part = text->trimmed();
            if (!part.isEmpty()) parts << part;
        }
        row.description = parts.join(u' ');
        read_amount(record, row);
        // An amount of zero ends up here as well, since it leaves both sides at zero. An error set
        // earlier is kept, as it says more.
        if (row.error.isEmpty() && row.money_in == 0 && row.money_out == 0)
            row.error = QStringLiteral("金額がありません。");
        return row;
    }

  private:
    static StatementRow& missing(StatementRow& row, int column) {
        row.error = QStringLiteral("%1がありません。").arg(column_name(column));
        return row;
    }

    // The amount in column, or none with the row's error set.
    std::optional<std::int64_t> amount_at(const CsvRecord& record, int column,
                                          StatementRow& row) const {
        const QString* text = field(record, column);
        if (!text) {
            missing(row, column);
            return std::nullopt;
        }
        const StatementAmount amount = parse_statement_amount(*text);
        // Overwrites the row's error, with an empty text when the amount is fine. Nothing is lost,
        // because reading stops at the first error and so arrives here with none set.
        row.error = amount_problem(amount, column, text->trimmed());
        if (!row.error.isEmpty()) return std::nullopt;
        return amount.value;
    }

    // Wherever amount_at gives none it has already set the error, so the cases just return. A row
    // left with neither an amount nor an error is reported by read.
    void read_amount(const CsvRecord& record, StatementRow& row) const {
        switch (layout_.amount_columns) {
            case AmountColumns::in_and_out: {
                const auto in = amount_at(record, layout_.in_column, row);
                if (!in) return;
                const auto out = amount_at(record, layout_.out_column, row);
                if (!out) return;
                // Only two non-zero amounts clash, so a statement that writes 0 in the unused
                // column still reads. A negative amount changes sides: -300 in the money-in column
                // becomes 300 of money_out.
                if (*in != 0 && *out != 0) {
                    row.error = QStringLiteral("入金と出金の両方に金額があります。");
                } else if (*in != 0) {
                    set_signed(row, *in, true);
                } else if (*out != 0) {
                    set_signed(row, *out, false);
                }
                return;
            }
            case AmountColumns::signed_amount: {
                if (const auto value = amount_at(record, layout_.amount_column, row))
                    set_signed(row, *value, layout_.positive_is_in);
                return;
            }
            case AmountColumns::with_direction: {
                const auto value = amount_at(record, layout_.amount_column, row);
                if (!value) return;
                const QString* direction = field(record, layout_.direction_column);
                if (!direction) {
                    missing(row, layout_.direction_column);
                    return;
                }
                const QString said = bookkeeping::fold(direction->trimmed());
                // An empty word is ruled out first, because contains is true for an empty text and
                // the word would then match whatever the column says.
                const bool in = !in_folded_.isEmpty() && said.contains(in_folded_);
                const bool out = !out_folded_.isEmpty() && said.contains(out_folded_);
                // Equal flags mean that neither word was found or that both were; in either case
                // the way cannot be told.
                if (in == out) {
                    row.error =
                        QStringLiteral("%1から入金か出金かを読めません（%2）。")
                            .arg(column_name(layout_.direction_column), direction->trimmed());
                    return;
                }
                // The direction column gives the way; a negative amount turns it round.
                set_signed(row, *value, in);
                return;
            }
        }
    }

    const StatementLayout& layout_;
    int balance_column_ = -1;
    QString in_folded_;
    QString out_folded_;
};

}  // namespace

QString layout_header(const std::vector<CsvRecord>& records, const StatementLayout& layout) {
    // With first_row 2 the header is record 1, at index 0. A layout whose data starts at record 1
    // has no header.
    const int header_row = layout.first_row - 1;
    if (header_row < 1 || header_row > static_cast<int>(records.size())) return {};
    return records[static_cast<std::size_t>(header_row) - 1].fields.join(u'\t');
}

std::vector<StatementRow> read_statement_part(const std::vector<CsvRecord>& records,
                                              const StatementLayout& layout, int first, int last) {
    std::vector<StatementRow> rows;
    const int count = static_cast<int>(records.size());
    // Narrows the part to the layout's rows and to the records there are; a last_row of 0 sets no
    // limit. With first_row 2, last_row 0, ten records and a part from 1 to 4, records 2 to 4 are
    // read, at indexes 1 to 3.
    first = std::max({first, layout.first_row, 1});
    last = std::min(last, layout.last_row > 0 ? std::min(layout.last_row, count) : count);
    if (first > last) return rows;
    const auto begin = static_cast<std::size_t>(first) - 1;
    const auto end = static_cast<std::size_t>(last);
    rows.reserve(end - begin);
    // Looked up in all the records, not in the part, so that parts read separately use the same
    // balance column.
    const RowReader reader(layout, balance_column(records, layout));
    for (std::size_t r = begin; r < end; ++r)
        rows.push_back(reader.read(records[r]));
    return rows;
}

std::vector<StatementRow> read_statement_rows(const std::vector<CsvRecord>& records,
                                              const StatementLayout& layout) {
    std::vector<StatementRow> rows =
        read_statement_part(records, layout, 1, static_cast<int>(records.size()));
    // Runs on the complete list, because a change of balance shows only against another row.
    check_balances(rows);
    return rows;
}

namespace {

using Words = std::initializer_list<const char16_t*>;

bool has(const QString& title, const char16_t* word) {
    return title.contains(QStringView(word));
}

template <std::size_t N>
bool names_any(const QString& title, const char16_t* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words),
                       [&](const char16_t* word) { return has(title, word); });
}

// Banks write both ways round: お預り金額 and お支払金額 side by side, お預入れ and お引出し.
constexpr const char16_t* IN_WORDS[] = {u"お預り", u"お預かり", u"預入",
                                        u"預け入", u"入金",     u"受入"};
constexpr const char16_t* OUT_WORDS[] = {u"お支払", u"お引出", u"引出", u"引き出",
                                         u"払出",   u"支払",   u"出金"};
// A card statement's words: its negative amounts are refunds.
constexpr const char16_t* CARD_WORDS[] = {u"利用日", u"利用店", u"利用金額"};
// Balances that are no account's: what is left to pay, points, a credit limit.
constexpr const char16_t* NOT_ACCOUNT_BALANCE_WORDS[] = {u"支払",     u"未払",     u"返済",
                                                         u"ポイント", u"利用可能", u"限度"};
// Words of columns that name no amount, however they begin: 支払先, 支払方法, お支払日, 入金内容.
constexpr const char16_t* NO_AMOUNT_WORDS[] = {u"先", u"方法", u"日", u"内容", u"店", u"名"};

// The order of the words counts before the order of the columns: with 日付 listed ahead of 取引日, a
// header of 取引日, 日付 gives column 1. Gives -1 when no word is found.
int column_named(const QStringList& fields, Words words) {
    for (const char16_t* word : words) {
        for (int c = 0; c < fields.size(); ++c) {
            if (fields[c].trimmed().contains(QStringView(word))) return c;
        }
    }
    return -1;
}

// What a header's words say each column holds.
struct HeaderColumns {
    // -1 means the header names no such column; guess_amount_columns then keeps the column the
    // layout already had.
    int in = -1;
    int out = -1;
    int amount = -1;
    int direction = -1;
    int balance = -1;
    bool card = false;
};

// Sorts the titles by the words they contain. The first column that fits a purpose keeps it, so a
// second 金額 further right does not displace the first.
HeaderColumns read_header(const QStringList& fields) {
    HeaderColumns h;
    for (int c = 0; c < fields.size(); ++c) {
        const QString title = fields[c].trimmed();
        if (title.isEmpty()) continue;
        if (names_any(title, CARD_WORDS)) h.card = true;
        // A balance title must not reach the amount tests below: 支払残高 contains 支払 and would pass
        // for money out.
        if (has(title, u"残高")) {
            if (h.balance < 0 && !names_any(title, NOT_ACCOUNT_BALANCE_WORDS)) h.balance = c;
            continue;
        }
        // 入出金 is a way, not one of the two: "入出金区分", "入出金額".
        const bool both_ways = has(title, u"入出金") || has(title, u"区分");
        // 入出金 contains 出金, so without the both_ways test 入出金額 would be taken for a money-out
        // column.
        const bool amount = !both_ways && !names_any(title, NO_AMOUNT_WORDS);
        const bool in = amount && names_any(title, IN_WORDS);
        const bool out = amount && names_any(title, OUT_WORDS);
        // A title with words for both ways settles neither column.
        if (in && !out && h.in < 0) h.in = c;
        if (out && !in && h.out < 0) h.out = c;
        // Titles for both ways part here: 入出金区分 lacks 金額 and becomes the direction column, while
        // 入出金額 has it and becomes the amount column on the next line.
        if (both_ways && !has(title, u"金額") && h.direction < 0) h.direction = c;
        if (has(title, u"金額") && !in && !out && h.amount < 0) h.amount = c;
    }
    // A lone money-in or money-out column is no pair, but may well be the one amount.
    if (h.amount < 0 && (h.in < 0) != (h.out < 0)) h.amount = std::max(h.in, h.out);
    return h;
}

const QStringList* header_before(const std::vector<CsvRecord>& records,
                                 const StatementLayout& layout) {
    const int header_row = layout.first_row - 1;
    if (header_row < 1 || header_row > static_cast<int>(records.size())) return nullptr;
    return &records[static_cast<std::size_t>(header_row) - 1].fields;
}

// How many rows read with layout agree with the balance column, and whether any amount is
// negative, over the first rows only: enough to tell, and quick on a long statement.
struct SignEvidence {
    int agreeing = 0;
    bool negative = false;
};

SignEvidence sign_evidence(const std::vector<CsvRecord>& records, StatementLayout layout) {
    constexpr int SAMPLE_ROWS = 200;
    const int end = layout.first_row + SAMPLE_ROWS - 1;
    // With first_row 2 the sample ends at record 201. A last_row of 0 means no end, so it must not
    // go into std::min, which would pick the 0. The layout is a copy, so the caller's range stays
    // as it was.
    layout.last_row = layout.last_row > 0 ? std::min(layout.last_row, end) : end;
    SignEvidence e;
    for (const StatementRow& row : read_statement_rows(records, layout)) {
        if (row.balance_check == BalanceCheck::agrees) ++e.agreeing;
    }
    const int first = std::max(layout.first_row, 1);
    const int last = std::min(layout.last_row, static_cast<int>(records.size()));
    // Signs are taken from the raw fields, since a StatementRow holds magnitudes only. One
    // negative amount is enough to stop.
    for (int r = first; r <= last && !e.negative; ++r) {
        const QStringList& fields = records[static_cast<std::size_t>(r) - 1].fields;
        if (layout.amount_column < fields.size()) {
            const StatementAmount amount = parse_statement_amount(fields[layout.amount_column]);
            e.negative = amount.ok() && amount.value < 0;
        }
    }
    return e;
}

// Reads the sample under each meaning of the sign and lets the balances decide. If the balance
// goes from 1000 to 700 beside an amount of -300, only positive_is_in true gives 300 out, which
// agrees. On a tie, including no balance column at all, the sign and the card words decide.
bool guess_positive_is_in(const std::vector<CsvRecord>& records, StatementLayout layout,
                          bool card) {
    layout.positive_is_in = true;
    const SignEvidence in = sign_evidence(records, layout);
    layout.positive_is_in = false;
    const SignEvidence out = sign_evidence(records, layout);
    if (in.agreeing != out.agreeing) return in.agreeing > out.agreeing;
    // A bank writes withdrawals as minus amounts; a card statement only its refunds.
    return in.negative && !card;
}

}  // namespace

// Walks up from the record before first_row. A record with a readable date is a data row and is
// passed over; the first without one is taken as the header, and its answer is final even when it
// names no balance.
int balance_column(const std::vector<CsvRecord>& records, const StatementLayout& layout) {
    constexpr int MAX_ROWS_PASSED = 1000;
    const int last = std::min(layout.first_row - 1, static_cast<int>(records.size()));
    for (int r = last; r >= 1 && r >= last - MAX_ROWS_PASSED; --r) {
        const QStringList& fields = records[static_cast<std::size_t>(r) - 1].fields;
        if (layout.date_column < fields.size() && parse_statement_date(fields[layout.date_column]))
            continue;
        const int column = read_header(fields).balance;
        if (column < 0) return -1;
        // The layout may take its amount from the very column the header calls a balance. Checking
        // amounts against that same column would prove nothing, so it is then no balance.
        const bool read_as_amount = [&] {
            switch (layout.amount_columns) {
                case AmountColumns::in_and_out:
                    return column == layout.in_column || column == layout.out_column;
                case AmountColumns::signed_amount:
                case AmountColumns::with_direction:
                    return column == layout.amount_column;
            }
            return false;
        }();
        return read_as_amount ? -1 : column;
    }
    return -1;
}

StatementLayout guess_amount_columns(const std::vector<CsvRecord>& records, StatementLayout layout,
                                     AmountColumns kind) {
    layout.amount_columns = kind;
    const QStringList* header = header_before(records, layout);
    if (!header) return layout;
    const HeaderColumns h = read_header(*header);
    switch (kind) {
        case AmountColumns::in_and_out:
            if (h.in >= 0) layout.in_column = h.in;
            if (h.out >= 0) layout.out_column = h.out;
            break;
        case AmountColumns::signed_amount:
            if (h.amount >= 0) layout.amount_column = h.amount;
            // Must come after amount_columns and amount_column are set, because the guess reads
            // sample rows through this layout. Without a header this is not reached and the sign's
            // meaning stays as given.
            layout.positive_is_in = guess_positive_is_in(records, layout, h.card);
            break;
        case AmountColumns::with_direction:
            if (h.amount >= 0) layout.amount_column = h.amount;
            if (h.direction >= 0) layout.direction_column = h.direction;
            break;
    }
    return layout;
}

StatementLayout guess_layout(const std::vector<CsvRecord>& records) {
    StatementLayout layout;
    // The header need not be the first record, so the first 20 are searched and the first with a
    // date word is taken.
    const int look = std::min<int>(static_cast<int>(records.size()), 20);
    for (int r = 0; r < look; ++r) {
        const QStringList& fields = records[static_cast<std::size_t>(r)].fields;
        const int date =
            column_named(fields, {u"日付", u"取引日", u"取扱日", u"利用日", u"年月日"});
        if (date < 0) continue;
        // r counts from 0, so the header is record r + 1 and the data starts one later: a header
        // at r = 3 gives first_row 5.
        layout.first_row = r + 2;
        layout.date_column = date;
        const int description =
            column_named(fields, {u"摘要", u"内容", u"利用店名", u"ご利用先", u"取引先", u"備考"});
        // Where no title names a description, the column right after the date is assumed.
        layout.description_columns = {description >= 0 ? description : (date + 1)};
        const HeaderColumns h = read_header(fields);
        // A full pair goes before a single amount column, even if the header has both. With
        // neither, the default amount columns stay beside the date and description found here.
        if (h.in >= 0 && h.out >= 0)
            return guess_amount_columns(records, layout, AmountColumns::in_and_out);
        if (h.amount >= 0)
            return guess_amount_columns(records, layout, AmountColumns::signed_amount);
        return layout;
    }
    return layout;
}

}  // namespace importing
