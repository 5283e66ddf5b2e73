#include "journal/journal_csv.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"
#include "storage/csv_file.h"
#include "storage/database.h"

#include <QByteArray>
#include <QHash>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <tuple>

#include <charconv>
#include <iterator>

namespace journal {

namespace {

using bookkeeping::LineSide;
using bookkeeping::side_of;
using storage::bytes_of;

constexpr std::uint32_t NONE = UINT32_MAX;

// The positions of ids, found again by id: a plain table when the ids are dense, as
// AUTOINCREMENT ids are, and sorted pairs otherwise.
class IdPositions {
  public:
    explicit IdPositions(const std::vector<std::int64_t>& ids) {
        if (ids.empty()) return;
        const auto [low, high] = std::minmax_element(ids.begin(), ids.end());
        min_ = *low;
        const std::uint64_t range =
            static_cast<std::uint64_t>(*high) - static_cast<std::uint64_t>(*low);
        if (range < ids.size() * 4 + 1024) {
            dense_.assign(static_cast<std::size_t>(range) + 1, NONE);
            for (std::size_t i = 0; i < ids.size(); ++i)
                dense_[static_cast<std::size_t>(offset(ids[i]))] = static_cast<std::uint32_t>(i);
            return;
        }
        sorted_.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i)
            sorted_.emplace_back(ids[i], static_cast<std::uint32_t>(i));
        std::sort(sorted_.begin(), sorted_.end());
    }

    std::uint32_t find(std::int64_t id) const {
        if (!dense_.empty()) {
            if (id < min_ || offset(id) >= dense_.size()) return NONE;
            return dense_[static_cast<std::size_t>(offset(id))];
        }
        const auto found = std::lower_bound(sorted_.begin(), sorted_.end(),
                                            std::pair<std::int64_t, std::uint32_t>(id, 0));
        return found != sorted_.end() && found->first == id ? found->second : NONE;
    }

  private:
    std::uint64_t offset(std::int64_t id) const {
        return static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(min_);
    }
    std::int64_t min_ = 0;
    std::vector<std::uint32_t> dense_;
    std::vector<std::pair<std::int64_t, std::uint32_t>> sorted_;
};

// Whether the selection is read entry by entry through a table of its ids rather than by
// walking the whole book: when it holds a small part of the book, so that an export costs what
// its records cost.
bool read_by_id(SQLite::Database& db, BookId book, const EntrySelection* only) {
    if (!only) return false;
    SQLite::Statement count(db, "SELECT COUNT(*) FROM journal_entries WHERE book_id = ?");
    count.bind(1, raw(book));
    count.executeStep();
    if (only->size() * 4 >= static_cast<std::uint64_t>(count.getColumn(0).getInt64())) return false;
    db.exec("CREATE TEMP TABLE selected_entries (id INTEGER PRIMARY KEY)");
    SQLite::Statement insert(db, "INSERT OR IGNORE INTO temp.selected_entries (id) VALUES (?)");
    for (const std::int64_t id : *only) {
        insert.bind(1, id);
        insert.exec();
        insert.reset();
    }
    return true;
}

// Reads the book's entries (only the selected ones, when there is a selection) in record order
// into result, their texts into its store, and gives their ids in that order.
std::vector<std::int64_t> read_entries(SQLite::Database& db, BookId book,
                                       const EntrySelection* only, bool by_id,
                                       JournalLines& result) {
    SQLite::Statement entries(
        db, by_id ? "SELECT e.id, e.entry_date, e.description FROM temp.selected_entries s "
                    "CROSS JOIN journal_entries e ON e.id = s.id WHERE e.book_id = ? "
                    "ORDER BY e.entry_date, e.id"
                  : "SELECT id, entry_date, description FROM journal_entries "
                    "WHERE book_id = ? ORDER BY entry_date, id");
    entries.bind(1, raw(book));
    const auto store = [&result](std::string_view bytes) {
        const JournalLines::Text text{static_cast<std::size_t>(result.texts.size()), bytes.size()};
        result.texts.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return text;
    };
    std::vector<std::int64_t> ids;
    while (entries.executeStep()) {
        const std::int64_t id = entries.getColumn(0).getInt64();
        if (only && !std::binary_search(only->begin(), only->end(), id)) continue;
        ids.push_back(id);
        result.entries.push_back(
            {id, store(bytes_of(entries.getColumn(1))), store(bytes_of(entries.getColumn(2)))});
    }
    if (result.entries.size() >= NONE) throw std::length_error("too many entries");
    return ids;
}

using AccountPositions = QHash<std::int64_t, std::uint32_t>;

// Every account of every book into result, as a line's account is found by its id alone; gives
// each id's position.
AccountPositions read_accounts(SQLite::Database& db, JournalLines& result) {
    AccountPositions positions;
    SQLite::Statement accounts(db, "SELECT id, code, name FROM accounts");
    while (accounts.executeStep()) {
        positions.insert(accounts.getColumn(0).getInt64(),
                         static_cast<std::uint32_t>(result.accounts.size()));
        result.accounts.push_back(
            {accounts.getColumn(1).getInt64(), storage::text_or_empty(accounts.getColumn(2))});
    }
    return positions;
}

struct UnorderedLine {
    std::int64_t id;
    std::uint32_t entry;
    std::uint32_t account;
    LineSide side;
    std::int64_t amount;
};

// Every line of the entries and accounts read, in table order. None as soon as a line's type is
// anything but the text "debit" or "credit": where the types are of mixed kinds, only SQLite's
// own comparison settles their order.
std::optional<std::vector<UnorderedLine>> read_lines_in_table_order(
    SQLite::Database& db, bool by_id, const IdPositions& entries,
    const AccountPositions& accounts) {
    std::vector<UnorderedLine> read;
    if (!by_id) {
        read.reserve(static_cast<std::size_t>(
            db.execAndGet("SELECT COUNT(*) FROM journal_details").getInt64()));
    }
    SQLite::Statement lines(
        db, by_id ? "SELECT d.id, d.entry_id, d.account_id, d.type, d.amount "
                    "FROM temp.selected_entries s CROSS JOIN journal_details d "
                    "ON d.entry_id = s.id"
                  : "SELECT id, entry_id, account_id, type, amount FROM journal_details "
                    "NOT INDEXED");
    while (lines.executeStep()) {
        // Only whole-number ids match a row's id, as the join's equality would.
        const SQLite::Column entry_id = lines.getColumn(1);
        const SQLite::Column account_id = lines.getColumn(2);
        if (!entry_id.isInteger() || !account_id.isInteger()) continue;
        const std::uint32_t entry = entries.find(entry_id.getInt64());
        if (entry == NONE) continue;
        const auto account = accounts.constFind(account_id.getInt64());
        if (account == accounts.constEnd()) continue;
        const SQLite::Column type = lines.getColumn(3);
        const LineSide side = side_of(bytes_of(type));
        if (!type.isText() || side == LineSide::other) return std::nullopt;
        read.push_back(
            {lines.getColumn(0).getInt64(), entry, *account, side, lines.getColumn(4).getInt64()});
    }
    return read;
}

// The lines by entry (entries are already in record order), then debit before credit, then id:
// what ORDER BY type DESC gives when every type is "debit" or "credit".
std::vector<JournalLines::Line> in_record_order(const std::vector<UnorderedLine>& read,
                                                std::size_t entry_count) {
    // By entry through counts, then each entry's few lines by side and id.
    std::vector<std::uint32_t> first(entry_count + 1, 0);
    for (const auto& line : read)
        ++first[line.entry + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<std::uint32_t> order(read.size());
    {
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (std::size_t i = 0; i < read.size(); ++i)
            order[next[read[i].entry]++] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t e = 0; e < entry_count; ++e) {
        const auto begin = order.begin() + first[e];
        const auto end = order.begin() + first[e + 1];
        if (end - begin < 2) continue;
        std::sort(begin, end, [&read](std::uint32_t a, std::uint32_t b) {
            return std::tie(read[a].side, read[a].id) < std::tie(read[b].side, read[b].id);
        });
    }
    std::vector<JournalLines::Line> lines;
    lines.reserve(read.size());
    for (const std::uint32_t i : order)
        lines.push_back({read[i].entry, read[i].account, read[i].amount, read[i].side});
    return lines;
}

// The lines in the order the joining query gives, for a book whose types the program does not
// order itself.
std::vector<JournalLines::Line> read_lines_joined(SQLite::Database& db, BookId book,
                                                  const IdPositions& entries,
                                                  const AccountPositions& accounts) {
    SQLite::Statement query(db,
                            "SELECT e.id, a.id, d.type, d.amount FROM journal_entries e "
                            "JOIN journal_details d ON d.entry_id = e.id "
                            "JOIN accounts a ON a.id = d.account_id WHERE e.book_id = ? "
                            "ORDER BY e.entry_date, e.id, d.type DESC, d.id");
    query.bind(1, raw(book));
    std::vector<JournalLines::Line> lines;
    while (query.executeStep()) {
        const std::uint32_t entry = entries.find(query.getColumn(0).getInt64());
        if (entry == NONE) continue;  // not selected
        lines.push_back({entry, accounts.value(query.getColumn(1).getInt64()),
                         query.getColumn(3).getInt64(), side_of(bytes_of(query.getColumn(2)))});
    }
    return lines;
}

}  // namespace

// The entries come in record order through the book's date index; the lines are read in one
// pass over the table and put in order here. A small selection is read through its ids instead. A
// single query that joins and sorts them all costs SQLite more than twice as much at a million
// lines.
bookkeeping::Result<JournalLines> read_journal_lines(const QString& db_path, BookId book,
                                                     const EntrySelection* only) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        // One snapshot, even if another copy of the program writes meanwhile.
        SQLite::Transaction snapshot(db);
        JournalLines result;
        const bool by_id = read_by_id(db, book, only);
        const IdPositions entries(read_entries(db, book, only, by_id, result));
        const AccountPositions accounts = read_accounts(db, result);
        auto read = read_lines_in_table_order(db, by_id, entries, accounts);
        result.lines = read ? in_record_order(*read, result.entries.size())
                            : read_lines_joined(db, book, entries, accounts);
        return result;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("仕訳帳のエクスポートに失敗しました: ") + storage::engine_message(e));
    }
}

bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path,
                                       const EntrySelection* only) {
    if (auto target = storage::check_csv_target(db_path, path); !target) return target;
    auto read = read_journal_lines(db_path, book, only);
    if (!read) return read.failure();
    const JournalLines& journal = *read;
    return storage::write_csv_file(db_path, path, [&](bookkeeping::CsvWriter& csv) {
        csv.record({QStringLiteral("仕訳ID"), QStringLiteral("日付"), QStringLiteral("摘要"),
                    QStringLiteral("勘定コード"), QStringLiteral("勘定科目名"),
                    QStringLiteral("借方金額"), QStringLiteral("貸方金額")});
        // The fields an entry or an account repeats on each of its lines are encoded once.
        std::vector<QByteArray> accounts;
        accounts.reserve(journal.accounts.size());
        for (const auto& account : journal.accounts) {
            accounts.push_back(bookkeeping::format_plain(account.code).toUtf8() + ',' +
                               bookkeeping::csv_quote(bookkeeping::spreadsheet_safe(account.name)));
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
                bookkeeping::append_quoted_utf8(entry, journal.text(e.entry_date));
                entry += ',';
                bookkeeping::append_quoted_text_utf8(entry, journal.text(e.description));
            }
            char digits[24];
            const auto end = std::to_chars(std::begin(digits), std::end(digits), line.amount).ptr;
            const QByteArrayView amount(digits, end - digits);
            const bool debit = line.side == LineSide::debit;
            const bool credit = line.side == LineSide::credit;
            csv.encoded_record({entry, accounts[line.account], debit ? amount : QByteArrayView(),
                                credit ? amount : QByteArrayView()});
        }
    });
}

}  // namespace journal
