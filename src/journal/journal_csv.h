#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/line_side.h"
#include "bookkeeping/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace journal {

// Every journal line of a book with its entry and account, in record order. Entries and accounts
// are held once and referred to by position, and the entries' texts are kept as stored (UTF-8) in
// one buffer, since an export may hold millions of lines.
struct JournalLines {
    struct Text {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    struct Entry {
        std::int64_t id = 0;
        Text entry_date;
        Text description;  // empty when there is none
    };
    struct Account {
        std::int64_t code = 0;
        QString name;
    };
    struct Line {
        std::uint32_t entry = 0;    // position in entries
        std::uint32_t account = 0;  // position in accounts
        std::int64_t amount = 0;
        bookkeeping::LineSide side = bookkeeping::LineSide::other;  // other fills neither column
    };
    std::vector<Entry> entries;  // by date, then id
    std::vector<Account> accounts;
    std::vector<Line> lines;
    QByteArray texts;

    QByteArrayView text(Text t) const {
        return QByteArrayView(texts.constData() + t.offset, static_cast<qsizetype>(t.size));
    }
};

// Entry ids in ascending order; an export given one leaves every other entry out.
using EntrySelection = std::vector<std::int64_t>;

// Record order: date, entry id, debit lines before credit lines (type in descending text order),
// line id; the order SQLite gives those keys. Entries without lines give no line, nor do lines
// whose account row is missing. Failure: "データベースエラー".
bookkeeping::Result<JournalLines> read_journal_lines(const QString& db_path, BookId book,
                                                     const EntrySelection* only = nullptr);

// Reads every line first, then writes the file, so a database error leaves no file behind.
// Failures: "データベースエラー", or "エクスポートエラー" when the file cannot be written or is the
// application database (refused before anything is read).
bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path,
                                       const EntrySelection* only = nullptr);

}  // namespace journal
