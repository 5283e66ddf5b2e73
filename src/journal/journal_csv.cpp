#include "journal/journal_csv.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"
#include "storage/database.h"

#include <QHash>

namespace journal {

using bookkeeping::CsvField;

bookkeeping::Result<std::vector<CsvLine>> read_journal_lines(const QString& db_path, BookId book) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        // One pass over the entries in table order and one sort: reading through the date index
        // fetches rows in a random order only to sort them again.
        SQLite::Statement query(
            db,
            "SELECT e.id, e.entry_date, e.description, a.code, a.name, d.type, d.amount "
            "FROM journal_entries e NOT INDEXED "
            "JOIN journal_details d ON d.entry_id = e.id "
            "JOIN accounts a ON a.id = d.account_id "
            "WHERE e.book_id = ? "
            "ORDER BY e.entry_date ASC, e.id ASC, d.type DESC, d.id ASC");
        query.bind(1, raw(book));
        std::vector<CsvLine> lines;
        // Texts repeated on many lines share one copy.
        QHash<std::int64_t, QString> names;
        std::int64_t previous_entry = 0;
        QString date;
        std::optional<QString> description;
        while (query.executeStep()) {
            CsvLine line;
            line.entry_id = query.getColumn(0).getInt64();
            if (lines.empty() || line.entry_id != previous_entry) {
                date = storage::text_or_empty(query.getColumn(1));
                description = storage::optional_text(query.getColumn(2));
                previous_entry = line.entry_id;
            }
            line.entry_date = date;
            line.description = description;
            line.code = query.getColumn(3).getInt64();
            auto name = names.find(line.code);
            if (name == names.end())
                name = names.insert(line.code, storage::text_or_empty(query.getColumn(4)));
            line.name = *name;
            const std::string type = query.getColumn(5).getString();
            const std::int64_t amount = query.getColumn(6).getInt64();
            if (type == "debit") {
                line.debit = amount;
            } else if (type == "credit") {
                line.credit = amount;
            }
            lines.push_back(std::move(line));
        }
        return lines;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("仕訳帳のエクスポートに失敗しました: ") + storage::engine_message(e));
    }
}

bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path) {
    auto lines = read_journal_lines(db_path, book);
    if (!lines) return lines.failure();
    return bookkeeping::write_csv_file(path, [&](bookkeeping::CsvWriter& csv) {
        csv.record({QStringLiteral("仕訳ID"), QStringLiteral("日付"), QStringLiteral("摘要"),
                    QStringLiteral("勘定コード"), QStringLiteral("勘定科目名"),
                    QStringLiteral("借方金額"), QStringLiteral("貸方金額")});
        const auto number = [](const std::optional<std::int64_t>& value) -> CsvField {
            if (!value) return QString();
            return bookkeeping::format_plain(*value);
        };
        for (const CsvLine& line : *lines) {
            csv.record({bookkeeping::format_plain(line.entry_id), line.entry_date, line.description,
                        bookkeeping::format_plain(line.code), line.name, number(line.debit),
                        number(line.credit)});
        }
    });
}

}  // namespace journal
