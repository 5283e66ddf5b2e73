#include "journal/journal_csv.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"
#include "storage/database.h"

#include <QByteArray>
#include <QHash>

#include <charconv>
#include <iterator>

namespace journal {

namespace {

// The column's text as stored, without the detour through std::string that a million-line
// export would pay twice per field.
QString column_text(const SQLite::Column& column) {
    return QString::fromUtf8(static_cast<const char*>(column.getBlob()), column.getBytes());
}

std::optional<QString> optional_column_text(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return column_text(column);
}

JournalLines::Side side_of(const SQLite::Column& column) {
    const QByteArrayView type(static_cast<const char*>(column.getBlob()), column.getBytes());
    if (type == "debit") return JournalLines::Side::debit;
    if (type == "credit") return JournalLines::Side::credit;
    return JournalLines::Side::other;
}

}  // namespace

bookkeeping::Result<JournalLines> read_journal_lines(const QString& db_path, BookId book) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        // One pass over the entries in table order and one sort: reading through the date index
        // fetches rows in a random order only to sort them again.
        SQLite::Statement query(
            db,
            "SELECT e.id, e.entry_date, e.description, a.id, a.code, a.name, d.type, d.amount "
            "FROM journal_entries e NOT INDEXED "
            "JOIN journal_details d ON d.entry_id = e.id "
            "JOIN accounts a ON a.id = d.account_id "
            "WHERE e.book_id = ? "
            "ORDER BY e.entry_date ASC, e.id ASC, d.type DESC, d.id ASC");
        query.bind(1, raw(book));
        JournalLines result;
        // Counting whole tables only walks their pages; the upper bounds spare the vectors their
        // growth by copying, which costs more than the count at a million lines.
        result.entries.reserve(static_cast<std::size_t>(
            db.execAndGet("SELECT COUNT(*) FROM journal_entries").getInt64()));
        result.lines.reserve(static_cast<std::size_t>(
            db.execAndGet("SELECT COUNT(*) FROM journal_details").getInt64()));
        QHash<std::int64_t, std::uint32_t> account_position;
        while (query.executeStep()) {
            const std::int64_t entry_id = query.getColumn(0).getInt64();
            if (result.entries.empty() || result.entries.back().id != entry_id) {
                result.entries.push_back({entry_id, column_text(query.getColumn(1)),
                                          optional_column_text(query.getColumn(2))});
            }
            const std::int64_t account_id = query.getColumn(3).getInt64();
            auto account = account_position.find(account_id);
            if (account == account_position.end()) {
                account = account_position.insert(
                    account_id, static_cast<std::uint32_t>(result.accounts.size()));
                result.accounts.push_back(
                    {query.getColumn(4).getInt64(), storage::text_or_empty(query.getColumn(5))});
            }
            result.lines.push_back({static_cast<std::uint32_t>(result.entries.size() - 1), *account,
                                    query.getColumn(7).getInt64(), side_of(query.getColumn(6))});
        }
        return result;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("仕訳帳のエクスポートに失敗しました: ") + storage::engine_message(e));
    }
}

bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path) {
    auto read = read_journal_lines(db_path, book);
    if (!read) return read.failure();
    const JournalLines& journal = *read;
    return bookkeeping::write_csv_file(path, [&](bookkeeping::CsvWriter& csv) {
        csv.record({QStringLiteral("仕訳ID"), QStringLiteral("日付"), QStringLiteral("摘要"),
                    QStringLiteral("勘定コード"), QStringLiteral("勘定科目名"),
                    QStringLiteral("借方金額"), QStringLiteral("貸方金額")});
        // The fields an entry or an account repeats on each of its lines are encoded once.
        std::vector<QByteArray> accounts;
        accounts.reserve(journal.accounts.size());
        for (const auto& account : journal.accounts) {
            accounts.push_back(bookkeeping::format_plain(account.code).toUtf8() + ',' +
                               bookkeeping::csv_quote(account.name));
        }
        std::uint32_t current = UINT32_MAX;
        QByteArray entry;
        for (const auto& line : journal.lines) {
            if (line.entry != current) {
                current = line.entry;
                const auto& e = journal.entries[current];
                entry.resize(0);
                entry += QByteArray::number(e.id);
                entry += ',';
                entry += bookkeeping::csv_quote(e.entry_date);
                entry += ',';
                if (e.description) entry += bookkeeping::csv_quote(*e.description);
            }
            char digits[24];
            const auto end = std::to_chars(std::begin(digits), std::end(digits), line.amount).ptr;
            const QByteArrayView amount(digits, end - digits);
            const bool debit = line.side == JournalLines::Side::debit;
            const bool credit = line.side == JournalLines::Side::credit;
            csv.encoded_record({entry, accounts[line.account], debit ? amount : QByteArrayView(),
                                credit ? amount : QByteArrayView()});
        }
    });
}

}  // namespace journal
