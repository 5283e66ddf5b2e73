#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace journal {

// Every journal line of a book with its entry and account, in record order. Entries and accounts
// are held once and referred to by position, since an export may hold millions of lines.
struct JournalLines {
    struct Entry {
        std::int64_t id = 0;
        QString entry_date;
        std::optional<QString> description;
    };
    struct Account {
        std::int64_t code = 0;
        QString name;
    };
    enum class Side : std::uint8_t { debit, credit, other };
    struct Line {
        std::uint32_t entry = 0;    // position in entries
        std::uint32_t account = 0;  // position in accounts
        std::int64_t amount = 0;
        Side side = Side::other;  // a type other than debit or credit fills neither column
    };
    std::vector<Entry> entries;
    std::vector<Account> accounts;
    std::vector<Line> lines;
};

// Record order: date, entry id, debit lines before credit lines (type in descending text order),
// line id. Entries without lines give no line. Failure: "データベースエラー".
bookkeeping::Result<JournalLines> read_journal_lines(const QString& db_path, BookId book);

// Reads every line first, then writes the file, so a database error leaves no file behind.
// Failures: "データベースエラー", or "エクスポートエラー" when the file cannot be written.
bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path);

}  // namespace journal
