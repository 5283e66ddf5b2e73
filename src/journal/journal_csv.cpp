#include "journal/journal_csv.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"
#include "storage/database.h"

#include <QByteArray>
#include <QHash>

#include <SQLiteCpp/Transaction.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <charconv>
#include <iterator>

namespace journal {

namespace {

using storage::bytes_of;

JournalLines::Side side_of(std::string_view type) {
    if (type == "debit") return JournalLines::Side::debit;
    if (type == "credit") return JournalLines::Side::credit;
    return JournalLines::Side::other;
}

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

// The distinct values of the lines' type column, ranked in the order ORDER BY type DESC gives:
// blobs, then texts, then numbers, then NULL, bytes compared as the BINARY collation does.
class TypeRanks {
  public:
    std::uint32_t add(const SQLite::Column& column) {
        const int kind = column.isNull() ? 0 : column.isText() ? 2 : column.isBlob() ? 3 : 1;
        std::string key(1, static_cast<char>('0' + kind));
        key += bytes_of(column);
        const auto [found, inserted] =
            index_.try_emplace(std::move(key), static_cast<std::uint32_t>(values_.size()));
        if (inserted) values_.push_back({kind, kind == 1 ? column.getDouble() : 0.0, found->first});
        return found->second;
    }

    // Rank of each value added, by the number add gave it; equal values share a rank.
    std::vector<std::uint32_t> ranks() const {
        std::vector<std::uint32_t> order(values_.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<std::uint32_t>(i);
        std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
            return compare(values_[a], values_[b]) > 0;
        });
        std::vector<std::uint32_t> rank(values_.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            const bool tie = i > 0 && compare(values_[order[i - 1]], values_[order[i]]) == 0;
            rank[order[i]] = tie ? rank[order[i - 1]] : static_cast<std::uint32_t>(i);
        }
        return rank;
    }

  private:
    struct Value {
        int kind;
        double number;
        std::string_view key;  // kind digit, then the bytes
    };
    static int compare(const Value& a, const Value& b) {
        if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
        if (a.kind == 0) return 0;
        if (a.kind == 1) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
        const int bytes = a.key.substr(1).compare(b.key.substr(1));
        return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
    }
    std::unordered_map<std::string, std::uint32_t> index_;
    std::vector<Value> values_;
};

}  // namespace

// The entries come in record order through the book's date index; the lines are read in one
// pass over the table and put in order here. A single query that joins and sorts them all costs
// SQLite more than twice as much at a million lines.
bookkeeping::Result<JournalLines> read_journal_lines(const QString& db_path, BookId book,
                                                     const EntrySelection* only) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        // One snapshot, even if another copy of the program writes meanwhile.
        SQLite::Transaction snapshot(db);
        JournalLines result;

        std::vector<std::int64_t> entry_ids;
        {
            SQLite::Statement entries(db,
                                      "SELECT id, entry_date, description FROM journal_entries "
                                      "WHERE book_id = ? ORDER BY entry_date, id");
            entries.bind(1, raw(book));
            const auto store = [&result](std::string_view bytes) {
                const JournalLines::Text text{static_cast<std::size_t>(result.texts.size()),
                                              bytes.size()};
                result.texts.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
                return text;
            };
            while (entries.executeStep()) {
                const std::int64_t id = entries.getColumn(0).getInt64();
                if (only && !std::binary_search(only->begin(), only->end(), id)) continue;
                entry_ids.push_back(id);
                result.entries.push_back({id, store(bytes_of(entries.getColumn(1))),
                                          store(bytes_of(entries.getColumn(2)))});
            }
        }
        if (result.entries.size() >= NONE) throw std::length_error("too many entries");
        const IdPositions entry_position(entry_ids);
        entry_ids = {};

        QHash<std::int64_t, std::uint32_t> account_position;
        {
            SQLite::Statement accounts(db, "SELECT id, code, name FROM accounts");
            while (accounts.executeStep()) {
                account_position.insert(accounts.getColumn(0).getInt64(),
                                        static_cast<std::uint32_t>(result.accounts.size()));
                result.accounts.push_back({accounts.getColumn(1).getInt64(),
                                           storage::text_or_empty(accounts.getColumn(2))});
            }
        }

        struct Read {
            std::int64_t id;
            std::uint32_t entry;
            std::uint32_t type_rank;  // the type's number from TypeRanks::add until ranked
            std::uint32_t account;
            JournalLines::Side side;
            std::int64_t amount;
        };
        std::vector<Read> read;
        read.reserve(static_cast<std::size_t>(
            db.execAndGet("SELECT COUNT(*) FROM journal_details").getInt64()));
        TypeRanks types;
        {
            SQLite::Statement lines(
                db,
                "SELECT id, entry_id, account_id, type, amount FROM journal_details NOT INDEXED");
            while (lines.executeStep()) {
                // Only whole-number ids match a row's id, as the join's equality would.
                const SQLite::Column entry_id = lines.getColumn(1);
                const SQLite::Column account_id = lines.getColumn(2);
                if (!entry_id.isInteger() || !account_id.isInteger()) continue;
                const std::uint32_t entry = entry_position.find(entry_id.getInt64());
                if (entry == NONE) continue;
                const auto account = account_position.constFind(account_id.getInt64());
                if (account == account_position.constEnd()) continue;
                const SQLite::Column type = lines.getColumn(3);
                read.push_back({lines.getColumn(0).getInt64(), entry, types.add(type), *account,
                                side_of(bytes_of(type)), lines.getColumn(4).getInt64()});
            }
        }
        const std::vector<std::uint32_t> rank = types.ranks();
        for (auto& line : read)
            line.type_rank = rank[line.type_rank];

        // By entry through counts, then each entry's few lines by type and id.
        std::vector<std::uint32_t> first(result.entries.size() + 1, 0);
        for (const auto& line : read)
            ++first[line.entry + 1];
        std::partial_sum(first.begin(), first.end(), first.begin());
        std::vector<std::uint32_t> order(read.size());
        {
            std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
            for (std::size_t i = 0; i < read.size(); ++i)
                order[next[read[i].entry]++] = static_cast<std::uint32_t>(i);
        }
        for (std::size_t e = 0; e + 1 < first.size(); ++e) {
            const auto begin = order.begin() + first[e];
            const auto end = order.begin() + first[e + 1];
            if (end - begin < 2) continue;
            std::sort(begin, end, [&read](std::uint32_t a, std::uint32_t b) {
                return std::tie(read[a].type_rank, read[a].id) <
                       std::tie(read[b].type_rank, read[b].id);
            });
        }
        result.lines.reserve(read.size());
        for (const std::uint32_t i : order)
            result.lines.push_back({read[i].entry, read[i].account, read[i].amount, read[i].side});
        return result;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("仕訳帳のエクスポートに失敗しました: ") + storage::engine_message(e));
    }
}

bookkeeping::Status export_journal_csv(const QString& db_path, BookId book, const QString& path,
                                       const EntrySelection* only) {
    auto read = read_journal_lines(db_path, book, only);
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
            const bool debit = line.side == JournalLines::Side::debit;
            const bool credit = line.side == JournalLines::Side::credit;
            csv.encoded_record({entry, accounts[line.account], debit ? amount : QByteArrayView(),
                                credit ? amount : QByteArrayView()});
        }
    });
}

}  // namespace journal
