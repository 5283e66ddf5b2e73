#include "bookkeeping/csv.h"

#include "bookkeeping/utf8.h"

#include <QIODevice>

#include <algorithm>

namespace bookkeeping {

namespace {

constexpr qsizetype FLUSH_AT = 1 << 20;

bool formula_start(char16_t c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

}  // namespace

QByteArray csv_quote(const QString& field) {
    QByteArray utf8 = field.toUtf8();
    const bool needs_quotes =
        utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    if (!needs_quotes) return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void append_quoted_utf8(QByteArray& out, QByteArrayView utf8) {
    if (!valid_utf8(utf8)) {
        out += csv_quote(QString::fromUtf8(utf8));
        return;
    }
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(utf8.begin(), utf8.end(), special)) {
        out.append(utf8);
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool starts_like_formula(QByteArrayView utf8) {
    return !utf8.isEmpty() && formula_start(static_cast<unsigned char>(utf8.front()));
}

QString spreadsheet_safe(const QString& text) {
    if (text.isEmpty() || !formula_start(text.front().unicode())) return text;
    return QLatin1Char('\'') + text;
}

void append_quoted_text_utf8(QByteArray& out, QByteArrayView utf8) {
    if (!starts_like_formula(utf8)) {
        append_quoted_utf8(out, utf8);
        return;
    }
    QByteArray guarded;
    guarded.reserve(utf8.size() + 1);
    guarded += '\'';
    guarded += utf8;
    append_quoted_utf8(out, guarded);
}

CsvWriter::CsvWriter(QIODevice& device) : device_(device) {
    buffer_.reserve(FLUSH_AT + 4096);
}

CsvWriter::~CsvWriter() {
    flush();
}

void CsvWriter::field(const CsvField& value, bool first) {
    if (!first) buffer_ += ',';
    if (value) buffer_ += csv_quote(*value);
}

void CsvWriter::end_record() {
    buffer_ += "\r\n";
    if (buffer_.size() >= FLUSH_AT) flush();
}

void CsvWriter::record(std::initializer_list<CsvField> fields) {
    bool first = true;
    for (const auto& f : fields) {
        field(f, first);
        first = false;
    }
    end_record();
}

void CsvWriter::encoded_record(std::initializer_list<QByteArrayView> fields) {
    bool first = true;
    for (const auto& f : fields) {
        if (!first) buffer_ += ',';
        buffer_ += f;
        first = false;
    }
    end_record();
}

void CsvWriter::record(const std::vector<CsvField>& fields) {
    bool first = true;
    for (const auto& f : fields) {
        field(f, first);
        first = false;
    }
    end_record();
}

bool CsvWriter::flush() {
    if (buffer_.isEmpty() || failed_ || abandoned_) {
        buffer_.clear();
        return !failed_;
    }
    if (device_.write(buffer_) != buffer_.size()) failed_ = true;
    buffer_.clear();
    return !failed_;
}

CsvWritten write_csv(QIODevice& device, const std::function<void(CsvWriter&)>& write_records) {
    if (device.write("\xEF\xBB\xBF", 3) != 3) return CsvWritten::failed;
    CsvWriter writer(device);
    write_records(writer);
    if (writer.abandoned()) return CsvWritten::abandoned;
    return writer.flush() ? CsvWritten::done : CsvWritten::failed;
}

}  // namespace bookkeeping
