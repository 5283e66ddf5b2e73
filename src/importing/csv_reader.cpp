#include "importing/csv_reader.h"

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
                // A line end inside a field is kept as one line feed.
                skip_line_end();
                field.append(u'\n');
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

QChar guess_delimiter(QStringView text) {
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
        ++end;
    const QStringView first = text.first(end);
    return first.count(u'\t') > first.count(u',') ? QChar(u'\t') : QChar(u',');
}

}  // namespace importing
