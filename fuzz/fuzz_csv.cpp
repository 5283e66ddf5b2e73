#include "bookkeeping/csv.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

// A strict reader of what the writer produces: CR LF records, quoted fields with doubled quotes.
QList<QList<QByteArray>> read_csv(const QByteArray& bytes) {
    QList<QList<QByteArray>> records;
    QList<QByteArray> record;
    QByteArray field;
    bool quoted = false;
    bool field_started = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && !field_started) {
            quoted = true;
            field_started = true;
        } else if (c == ',') {
            record << field;
            field.clear();
            field_started = false;
        } else if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            if (field_started || !record.isEmpty() || !field.isEmpty()) record << field;
            records << record;
            record.clear();
            field.clear();
            field_started = false;
            ++i;
        } else {
            field += c;
            field_started = true;
        }
    }
    return records;
}

}  // namespace

// Arbitrary fields (split at 0x1F, records at 0x1E): reading back what was written gives them back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<QList<QByteArray>> expected;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        bookkeeping::CsvWriter writer(buffer);
        for (const QByteArray& line : input.split('\x1E')) {
            std::vector<bookkeeping::CsvField> fields;
            QList<QByteArray> utf8_fields;
            for (const QByteArray& part : line.split('\x1F')) {
                // Only valid UTF-8 round-trips byte for byte; the program writes QString text.
                const QString text = QString::fromUtf8(part);
                // Text fields quoted from stored bytes come out as they would from the text.
                QByteArray stored;
                bookkeeping::append_quoted_text_utf8(stored, part);
                if (stored != bookkeeping::csv_quote(bookkeeping::spreadsheet_safe(text)))
                    std::abort();
                fields.emplace_back(text);
                utf8_fields << text.toUtf8();
            }
            if (utf8_fields.size() == 1 && utf8_fields[0].isEmpty()) {
                fields.clear();
                utf8_fields.clear();
            }
            writer.record(fields);
            expected << utf8_fields;
        }
    }
    if (read_csv(buffer.data()) != expected) std::abort();
    return 0;
}
