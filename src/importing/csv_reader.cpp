#include "importing/csv_reader.h"

#include <algorithm>
#include <map>
#include <utility>

namespace importing {

namespace {

const QString IMPORT_ERROR = QStringLiteral("インポートエラー");

class Reader {
  public:
    Reader(QStringView text, QChar delimiter) : text_(text), delimiter_(delimiter) {}

    bookkeeping::Result<std::vector<CsvRecord>> run() {
        std::vector<CsvRecord> records;
        while (pos_ < text_.size()) {
            if (at_line_end()) {
                skip_line_end();
                continue;
            }
            auto record = read_record();
            if (!record) return record.failure();
            records.push_back(std::move(*record));
        }
        return records;
    }

  private:
    bool at_line_end() const {
        const QChar c = text_[pos_];
        return c == u'\n' || c == u'\r';
    }

    void skip_line_end() {
        if (text_[pos_] == u'\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\n') ++pos_;
        ++pos_;
        ++line_;
    }

    bookkeeping::Failure fail(int line, const QString& what) const {
        return bookkeeping::warning(IMPORT_ERROR, QStringLiteral("%1行目：%2").arg(line).arg(what));
    }

    bookkeeping::Result<CsvRecord> read_record() {
        CsvRecord record{line_, {}};
        const qsizetype start = pos_;
        QString field;
        bool field_done = false;
        for (;;) {
            if (pos_ - start > MAX_RECORD_CHARS)
                return fail(record.line, QStringLiteral("1行が長すぎます。"));
            if (pos_ >= text_.size() || at_line_end()) {
                record.fields.push_back(field);
                if (pos_ < text_.size()) skip_line_end();
                return record;
            }
            const QChar c = text_[pos_];
            if (c == delimiter_) {
                record.fields.push_back(field);
                if (record.fields.size() >= MAX_FIELDS)
                    return fail(record.line, QStringLiteral("項目が多すぎます。"));
                field.clear();
                field_done = false;
                ++pos_;
            } else if (c == u'"' && field.isEmpty() && !field_done) {
                if (auto quoted = read_quoted(record.line, start); !quoted)
                    return quoted.failure();
                else
                    field = std::move(*quoted);
                field_done = true;
            } else {
                field.append(c);
                ++pos_;
            }
        }
    }

    // The quoted field starting at pos_, which is left after its closing quote.
    bookkeeping::Result<QString> read_quoted(int record_line, qsizetype record_start) {
        const int opened_at = line_;
        ++pos_;
        QString field;
        for (;;) {
            if (pos_ >= text_.size()) {
                return fail(opened_at,
                            QStringLiteral("この行で始まる引用符（\"）が閉じられていません。"));
            }
            if (pos_ - record_start > MAX_RECORD_CHARS)
                return fail(record_line, QStringLiteral("1行が長すぎます。"));
            const QChar c = text_[pos_];
            if (c == u'"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'"') {
                    field.append(c);
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return field;
            }
            if (c == u'\r' || c == u'\n') {
                // Kept as written (CR LF, LF or CR): a description's own line breaks are part
                // of it, and the book's own export must come back as it went out.
                const qsizetype from = pos_;
                skip_line_end();
                field.append(text_.sliced(from, pos_ - from));
                continue;
            }
            field.append(c);
            ++pos_;
        }
    }

    QStringView text_;
    QChar delimiter_;
    qsizetype pos_ = 0;
    int line_ = 1;
};

}  // namespace

bookkeeping::Result<std::vector<CsvRecord>> read_records(QStringView text, QChar delimiter) {
    return Reader(text, delimiter).run();
}

namespace {

// The number of fields of each of the first records of text read with delimiter, quotes
// honoured; records whose fields are all blank are left out.
std::vector<int> field_counts(QStringView text, QChar delimiter, int records) {
    std::vector<int> counts;
    int fields = 1;
    bool quoted = false;
    bool at_field_start = true;
    bool blank = true;
    const auto end_record = [&] {
        if (!blank) counts.push_back(fields);
        fields = 1;
        blank = true;
        at_field_start = true;
    };
    bool just_closed = false;
    for (qsizetype i = 0; i < text.size() && static_cast<int>(counts.size()) < records; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
                just_closed = true;
            }
            blank = false;
            continue;
        }
        if (c == u'"' && (at_field_start || just_closed)) {
            // An opening quote, or the second of a doubled one.
            quoted = true;
            at_field_start = false;
            just_closed = false;
            continue;
        }
        just_closed = false;
        if (c == u'\n' || c == u'\r') {
            end_record();
        } else if (c == delimiter) {
            ++fields;
            at_field_start = true;
        } else {
            at_field_start = false;
            if (!c.isSpace()) blank = false;
        }
    }
    if (static_cast<int>(counts.size()) < records) end_record();
    return counts;
}

// How strongly the records say they are split at delimiter: the most records that share one
// field count above one, then that count. The header and the data rows agree with each other; a
// title line above them, or amounts like 1,000 split at the wrong delimiter, do not.
std::pair<int, int> delimiter_score(QStringView text, QChar delimiter) {
    constexpr int RECORDS_LOOKED_AT = 100;
    std::map<int, int> by_count;
    for (const int fields : field_counts(text, delimiter, RECORDS_LOOKED_AT)) {
        if (fields > 1) ++by_count[fields];
    }
    std::pair<int, int> best{0, 0};
    for (const auto& [fields, records] : by_count)
        best = std::max(best, std::pair{records, fields});
    return best;
}

}  // namespace

QChar guess_delimiter(QStringView text) {
    return delimiter_score(text, u'\t') > delimiter_score(text, u',') ? QChar(u'\t') : QChar(u',');
}

}  // namespace importing
