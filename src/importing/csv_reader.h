#pragma once

#include "bookkeeping/result.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace importing {

// One record of a CSV or tab-separated file, with the file line it starts on (a quoted field may
// run over several lines).
struct CsvRecord {
    int line = 0;
    QStringList fields;
    friend bool operator==(const CsvRecord&, const CsvRecord&) = default;
};

// Bounds that keep a hostile file from taking the program's memory or time.
inline constexpr qsizetype MAX_RECORD_CHARS = qsizetype{64} * 1024;
inline constexpr qsizetype MAX_FIELDS = 256;

// Every record of text, fields split at delimiter. A field may be quoted with '"', a quote inside
// doubled, and every character inside quotes kept as it is, line ends included; line ends are
// CR LF, LF or CR; blank lines are left out; spaces are kept. Leniently,
// text after a closing quote joins the field, and a quote inside an unquoted field is text.
// Failures ("インポートエラー", naming the file line): a quote that never closes, a record over
// MAX_RECORD_CHARS characters or MAX_FIELDS fields.
bookkeeping::Result<std::vector<CsvRecord>> read_records(QStringView text, QChar delimiter);

// Tab or comma, whichever splits the first records (the header and the data rows, not a title
// line above them) into the same number of fields more consistently; comma when neither does.
QChar guess_delimiter(QStringView text);

}  // namespace importing
