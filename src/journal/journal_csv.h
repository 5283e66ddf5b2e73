#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace journal {

// One journal line with its entry and account, as one record of the journal CSV.
struct CsvLine {
    std::int64_t entry_id = 0;
    QString entry_date;
    std::optional<QString> description;
    std::int64_t code = 0;
    QString name;
    std::optional<std::int64_t> debit;
    std::optional<std::int64_t> credit;
    friend bool operator==(const CsvLine&, const CsvLine&) = default;
};

// Every line of the book in record order: date, entry id, debit lines before credit lines, line
// id. Failure: "データベースエラー".
bookkeeping::Result<std::vector<CsvLine>> read_journal_lines(const QString& db_path, BookId book);

// Reads every line first, then writes the file, so a database error leaves no file behind.
// Failures: "データベースエラー", or "エクスポートエラー" when the file cannot be written.
bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path);

}  // namespace journal
