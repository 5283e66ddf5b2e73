#include "importing/statement_layout.h"

#include "bookkeeping/text_fold.h"
#include "importing/statement_amount.h"
#include "importing/statement_date.h"

#include <algorithm>

namespace importing {

namespace {

using AmountStatus = StatementAmount::Status;

QString column_name(int column) {
    return QStringLiteral("%1列目").arg(column + 1);
}

// The field, or none when the record is too short.
const QString* field(const CsvRecord& record, int column) {
    if (column < 0 || column >= record.fields.size()) return nullptr;
    return &record.fields[column];
}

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
    const bool in = (value > 0) == positive_is_in;
    const std::int64_t magnitude = value < 0 ? -value : value;
    (in ? row.money_in : row.money_out) = magnitude;
}

class RowReader {
  public:
    explicit RowReader(const StatementLayout& layout) : layout_(layout) {
        in_folded_ = bookkeeping::fold(layout.in_text.trimmed());
        out_folded_ = bookkeeping::fold(layout.out_text.trimmed());
    }

    StatementRow read(const CsvRecord& record) const {
        StatementRow row;
        row.line = record.line;
        const QString* date = field(record, layout_.date_column);
        if (!date) return missing(row, layout_.date_column);
        if (const auto parsed = parse_statement_date(*date)) {
            row.date = *parsed;
        } else {
            row.error = QStringLiteral("日付を読めません（%1）。").arg(date->trimmed());
            return row;
        }
        QStringList parts;
        for (const int column : layout_.description_columns) {
            const QString* text = field(record, column);
            if (!text) return missing(row, column);
            const QString part = text->simplified();
            if (!part.isEmpty()) parts << part;
        }
        row.description = parts.join(u' ');
        read_amount(record, row);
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
        row.error = amount_problem(amount, column, text->trimmed());
        if (!row.error.isEmpty()) return std::nullopt;
        return amount.value;
    }

    void read_amount(const CsvRecord& record, StatementRow& row) const {
        switch (layout_.amount_columns) {
            case AmountColumns::in_and_out: {
                const auto in = amount_at(record, layout_.in_column, row);
                if (!in) return;
                const auto out = amount_at(record, layout_.out_column, row);
                if (!out) return;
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
                const bool in = !in_folded_.isEmpty() && said.contains(in_folded_);
                const bool out = !out_folded_.isEmpty() && said.contains(out_folded_);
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
    QString in_folded_;
    QString out_folded_;
};

}  // namespace

QString layout_header(const std::vector<CsvRecord>& records, const StatementLayout& layout) {
    const int header_row = layout.first_row - 1;
    if (header_row < 1 || header_row > static_cast<int>(records.size())) return {};
    return records[static_cast<std::size_t>(header_row) - 1].fields.join(u'\t');
}

std::vector<StatementRow> read_statement_rows(const std::vector<CsvRecord>& records,
                                              const StatementLayout& layout) {
    std::vector<StatementRow> rows;
    const int count = static_cast<int>(records.size());
    const int first = std::max(layout.first_row, 1);
    const int last = layout.last_row > 0 ? std::min(layout.last_row, count) : count;
    if (first > last) return rows;
    const auto begin = static_cast<std::size_t>(first) - 1;
    const auto end = static_cast<std::size_t>(last);
    rows.reserve(end - begin);
    const RowReader reader(layout);
    for (std::size_t r = begin; r < end; ++r)
        rows.push_back(reader.read(records[r]));
    return rows;
}

namespace {

int column_named(const QStringList& fields, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words) {
        for (int c = 0; c < fields.size(); ++c) {
            if (fields[c].trimmed().contains(QStringView(word))) return c;
        }
    }
    return -1;
}

}  // namespace

StatementLayout guess_layout(const std::vector<CsvRecord>& records) {
    StatementLayout layout;
    const int look = std::min<int>(static_cast<int>(records.size()), 20);
    for (int r = 0; r < look; ++r) {
        const QStringList& fields = records[static_cast<std::size_t>(r)].fields;
        const int date = column_named(fields, {u"日付", u"取引日", u"利用日", u"年月日"});
        if (date < 0) continue;
        layout.first_row = r + 2;
        layout.date_column = date;
        const int description =
            column_named(fields, {u"摘要", u"内容", u"利用店名", u"ご利用先", u"取引先", u"備考"});
        layout.description_columns = {description >= 0 ? description : (date + 1)};
        const int in = column_named(fields, {u"入金", u"預入", u"お預かり"});
        const int out = column_named(fields, {u"出金", u"引出", u"お支払", u"支払金額"});
        const int amount = column_named(fields, {u"金額"});
        if (in >= 0 && out >= 0) {
            layout.amount_columns = AmountColumns::in_and_out;
            layout.in_column = in;
            layout.out_column = out;
        } else if (amount >= 0) {
            // A lone amount column is most often a card statement's spending.
            layout.amount_columns = AmountColumns::signed_amount;
            layout.amount_column = amount;
            layout.positive_is_in = false;
        }
        return layout;
    }
    return layout;
}

}  // namespace importing
