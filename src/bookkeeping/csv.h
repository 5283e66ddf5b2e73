#pragma once

#include "bookkeeping/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QIODevice;

namespace bookkeeping {

// An absent value (a missing description) is written as an empty field.
using CsvField = std::optional<QString>;

// Writes UTF-8 records ending in CR LF; a field with a comma, a double quote, CR or LF is quoted
// and its quotes doubled. Buffers and flushes in large chunks, since an export may be millions of
// lines.
class CsvWriter {
  public:
    explicit CsvWriter(QIODevice& device);
    ~CsvWriter();
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    void record(std::initializer_list<CsvField> fields);
    void record(const std::vector<CsvField>& fields);
    // A record of fields already passed through csv_quote, for exports that repeat a field on
    // many records and encode it once.
    void encoded_record(std::initializer_list<QByteArrayView> fields);
    bool flush();  // false when the device refused a write
    bool failed() const { return failed_; }
    // Drops the records and writes no more: write_csv_file then makes no file and leaves one
    // already at the path as it was. For an export the user stopped.
    void abandon() {
        abandoned_ = true;
        buffer_.clear();
    }
    bool abandoned() const { return abandoned_; }

  private:
    void field(const CsvField& value, bool first);
    void end_record();

    QIODevice& device_;
    QByteArray buffer_;
    bool failed_ = false;
    bool abandoned_ = false;
};

QByteArray csv_quote(const QString& field);

// Appends what csv_quote gives for text already in UTF-8, without the detour through QString.
// Bytes that are not valid UTF-8 do take that detour, so they come out as U+FFFD all the same.
void append_quoted_utf8(QByteArray& out, QByteArrayView utf8);

// Text fields (descriptions, account names) may come from a book file. One that a spreadsheet
// would run as a formula, beginning with =, +, -, @, a tab or a carriage return, is written with
// a single quote before it. Numbers, dates and ids never go through these.
bool starts_like_formula(QByteArrayView utf8);
QString spreadsheet_safe(const QString& text);
// append_quoted_utf8 for a text field: the quote, where one is due, goes inside the field.
void append_quoted_text_utf8(QByteArray& out, QByteArrayView utf8);

// Refuses a CSV target that is the application database at db_path or one of its journal files
// (under any spelling, or through a link), which an export would otherwise replace. Exports that
// read long before they write ask this first; write_csv_file asks it again.
// Failure: "エクスポートエラー".
Status check_csv_target(const QString& db_path, const QString& path);

// Creates (or empties and rewrites) the file at path with the byte-order mark and the records
// that write_records emits, unless it abandons the writer. The file is written beside the target
// and replaces it only once every byte is written; where no file can be made beside it, nothing is
// written at all. Failure: "エクスポートエラー", for the application database as target (see
// check_csv_target) or with the system's description of what went wrong.
Status write_csv_file(const QString& db_path, const QString& path,
                      const std::function<void(CsvWriter&)>& write_records);

}  // namespace bookkeeping
