#include "reports/ledger.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/categories.h"
#include "bookkeeping/csv.h"
#include "bookkeeping/date_text.h"
#include "bookkeeping/line_side.h"
#include "reports/exact_sum.h"
#include "reports/month_sums.h"
#include "storage/database.h"
#include "storage/stop_on_request.h"
#include "storage/tracked_write.h"

#include <sqlite3.h>

#include <algorithm>

#include <charconv>
#include <iterator>
#include <limits>
#include <string_view>

namespace reports {

namespace {

using bookkeeping::LineSide;
using bookkeeping::side_of;

using bookkeeping::Failure;

Failure no_account() {
    return bookkeeping::error(QStringLiteral("エラー"),
                              QStringLiteral("勘定情報の取得に失敗しました。"));
}

Failure overflow() {
    return bookkeeping::error(
        QStringLiteral("エラー"),
        QStringLiteral("金額の合計が扱える範囲を超えるため、元帳を作成できません。"));
}

Failure too_long() {
    return bookkeeping::error(QStringLiteral("エラー"),
                              QStringLiteral("元帳が大きすぎるため、作成できません。"));
}

std::string_view text_at(const QByteArray& texts, TextRef ref) {
    return std::string_view(texts.constData() + ref.offset, ref.size);
}

using storage::bytes_of;

// Lines of the account are found through the account_id index and each line's entry by its
// primary key; the counter-account comes from the entry's other lines through the entry_id index:
// NULL when there is none, the account's id when there is one, 'compound' when there are more.
//
// The balance carried forward sums the account's lines in the book's entries dated before the
// start. Two plans give the same sums: through the account's lines, each looking up its entry,
// or through the book's entries before the start, each looking up its lines. The second is far
// cheaper when few entries come before the start (a period from the book's first day), the first
// when many do; a probe of the date index with a cap picks one. The unary + keeps the second off
// the account index, which would scan all of the account's lines for each entry.
constexpr const char* OPENING_BY_ACCOUNT_SQL =
    "SELECT d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295)"
    " FROM journal_details d CROSS JOIN journal_entries e ON e.id = d.entry_id"
    " WHERE d.account_id = ?1 AND e.book_id = ?2 AND e.entry_date < ?3"
    " GROUP BY d.type";

constexpr const char* OPENING_BY_ENTRIES_SQL =
    "SELECT d.type, SUM(d.amount >> 32), SUM(d.amount & 4294967295)"
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
    " WHERE +d.account_id = ?1 AND e.book_id = ?2 AND e.entry_date < ?3"
    " GROUP BY d.type";

constexpr int FEW_ENTRIES_BEFORE = 2000;

constexpr const char* ENTRIES_BEFORE_SQL =
    "SELECT COUNT(*) FROM (SELECT 1 FROM journal_entries WHERE book_id = ? AND entry_date < ?"
    " LIMIT ?)";

constexpr const char* LINES_SQL =
    "SELECT e.entry_date, e.description, d.type, d.amount,"
    " (SELECT CASE COUNT(*) WHEN 0 THEN NULL WHEN 1 THEN MAX(o.account_id) ELSE 'compound' END"
    "    FROM journal_details o WHERE o.entry_id = d.entry_id AND o.type <> d.type),"
    " e.id, d.id"
    " FROM journal_details d CROSS JOIN journal_entries e ON e.id = d.entry_id"
    " WHERE d.account_id = ? AND e.entry_date BETWEEN ? AND ? AND e.book_id = ?"
    " ORDER BY e.entry_date, e.id, d.id";

// The same lines a page at a time, walking the book's entries by date within one month's texts
// and after the last line read (a key of date, entry and line; an empty date when there is none).
// Each entry's lines come through the entry_id index; the unary + keeps the planner off the
// account index, which would read all of the account's lines for every entry.
constexpr const char* WALK_SQL =
    "SELECT e.entry_date, e.description, d.type, d.amount,"
    " (SELECT CASE COUNT(*) WHEN 0 THEN NULL WHEN 1 THEN MAX(o.account_id) ELSE 'compound' END"
    "    FROM journal_details o WHERE o.entry_id = d.entry_id AND o.type <> d.type),"
    " e.id, d.id"
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
    " WHERE e.book_id = ?1 AND e.entry_date >= ?2 AND e.entry_date < ?3 AND e.entry_date <= ?4"
    " AND +d.account_id = ?5"
    " AND (e.entry_date > ?6 OR e.id > ?7 OR (e.id = ?7 AND d.id > ?8))"
    " ORDER BY e.entry_date, e.id, d.id LIMIT ?9";

// Counter-accounts as indexes into the ledger's names, each name read once.
// The indexes found so far live with the caller, so that the pages of one ledger share them.
class CounterNames {
  public:
    CounterNames(SQLite::Database& db, std::vector<QString>& names,
                 QHash<std::int64_t, std::int32_t>& indexes, std::int32_t& compound)
        : query_(db, "SELECT name FROM accounts WHERE id = ?"),
          names_(names),
          indexes_(indexes),
          compound_(compound) {}

    std::int32_t compound() {
        if (compound_ < 0) compound_ = add(QStringLiteral("複合仕訳"));
        return compound_;
    }

    std::int32_t account(std::int64_t id) {
        const auto found = indexes_.constFind(id);
        if (found != indexes_.constEnd()) return *found;
        query_.reset();
        query_.bind(1, id);
        // A line whose account row is gone names no account.
        const std::int32_t index =
            query_.executeStep() ? add(storage::text_or_empty(query_.getColumn(0))) : -1;
        indexes_.insert(id, index);
        return index;
    }

  private:
    std::int32_t add(const QString& name) {
        if (name.isEmpty()) return -1;
        names_.push_back(name);
        return static_cast<std::int32_t>(names_.size() - 1);
    }

    SQLite::Statement query_;
    std::vector<QString>& names_;
    QHash<std::int64_t, std::int32_t>& indexes_;
    std::int32_t& compound_;
};

struct Account {
    std::int64_t id = 0;
    QString name;
    bool debit_normal = false;
};

std::optional<Account> find_account(SQLite::Database& db, BookId book, std::int64_t code) {
    SQLite::Statement query(
        db, "SELECT id, name, category FROM accounts WHERE book_id = ? AND code = ?");
    query.bind(1, raw(book));
    query.bind(2, code);
    if (!query.executeStep()) return std::nullopt;
    return Account{
        query.getColumn(0).getInt64(), storage::text_or_empty(query.getColumn(1)),
        bookkeeping::is_debit_balance_account(storage::text_or_empty(query.getColumn(2)))};
}

// The account's lines before the start netted against its normal side; none when the balance
// leaves the 64-bit range.
std::optional<std::int64_t> opening_balance(SQLite::Database& db, BookId book,
                                            const Account& account, const QString& start) {
    SQLite::Statement before(db, ENTRIES_BEFORE_SQL);
    before.bind(1, raw(book));
    before.bind(2, storage::utf8(start));
    before.bind(3, FEW_ENTRIES_BEFORE);
    before.executeStep();
    const bool few = before.getColumn(0).getInt64() < FEW_ENTRIES_BEFORE;

    SQLite::Statement sums(db, few ? OPENING_BY_ENTRIES_SQL : OPENING_BY_ACCOUNT_SQL);
    sums.bind(1, account.id);
    sums.bind(2, raw(book));
    sums.bind(3, storage::utf8(start));
    SplitSum opening;
    while (sums.executeStep()) {
        const LineSide side = side_of(bytes_of(sums.getColumn(0)));
        const SplitSum sum{sums.getColumn(1).getInt64(), sums.getColumn(2).getInt64()};
        if (side == LineSide::other) continue;
        if ((side == LineSide::debit) == account.debit_normal)
            opening.add(sum);
        else
            opening.subtract(sum);
    }
    return opening.value();
}

// Appends bytes to the ledger's text store; none once the store would outgrow its 32-bit offsets.
std::optional<TextRef> store_text(QByteArray& texts, std::string_view bytes) {
    const auto offset = static_cast<std::uint64_t>(texts.size());
    if (offset + bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    texts.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return TextRef{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(bytes.size())};
}

// Appends the line a statement of LINES_SQL's columns is on, with the running balance after it.
// Failures: too_long(), overflow().
Status append_line(SQLite::Statement& lines, bool debit_normal, Ledger& ledger,
                   std::int64_t& balance, CounterNames& counters) {
    LedgerTransaction t;
    // Lines come in date order: one stored date serves every line of that day.
    const std::string_view date = bytes_of(lines.getColumn(0));
    if (ledger.transactions.empty() ||
        date != text_at(ledger.texts, ledger.transactions.back().entry_date)) {
        const auto stored = store_text(ledger.texts, date);
        if (!stored) return too_long();
        t.entry_date = *stored;
    } else {
        t.entry_date = ledger.transactions.back().entry_date;
    }

    const SQLite::Column description = lines.getColumn(1);
    if (!description.isNull()) {
        const auto stored = store_text(ledger.texts, bytes_of(description));
        if (!stored) return too_long();
        t.description = *stored;
        t.has_description = true;
    }

    const SQLite::Column counter = lines.getColumn(4);
    if (counter.isInteger())
        t.counter = counters.account(counter.getInt64());
    else if (!counter.isNull())
        t.counter = counters.compound();

    t.side = side_of(bytes_of(lines.getColumn(2)));
    t.amount = lines.getColumn(3).getInt64();
    if (t.side != LineSide::other) {
        const bool normal_side = (t.side == LineSide::debit) == debit_normal;
        const auto next = normal_side ? bookkeeping::checked_add(balance, t.amount)
                                      : bookkeeping::checked_sub(balance, t.amount);
        if (!next) return overflow();
        balance = *next;
    }
    t.balance = balance;
    ledger.transactions.push_back(t);
    return bookkeeping::Done{};
}

// Appends the account's lines in the ledger's period, each with its counter-account and the
// running balance from the opening balance on. Failures: too_long(), overflow().
Status read_lines(SQLite::Database& db, BookId book, const Account& account, Ledger& ledger,
                  QHash<std::int64_t, std::int32_t>& counter_indexes, std::int32_t& compound) {
    SQLite::Statement lines(db, LINES_SQL);
    lines.bind(1, account.id);
    lines.bind(2, storage::utf8(ledger.start_date));
    lines.bind(3, storage::utf8(ledger.end_date));
    lines.bind(4, raw(book));

    CounterNames counters(db, ledger.counter_names, counter_indexes, compound);
    std::int64_t balance = ledger.opening_balance;
    while (lines.executeStep()) {
        if (auto added = append_line(lines, account.debit_normal, ledger, balance, counters);
            !added)
            return added;
    }
    ledger.transactions.shrink_to_fit();
    ledger.texts.squeeze();
    return bookkeeping::Done{};
}

// Appends up to limit lines, month by month from the cursor's month on, and moves the cursor past
// them. Months whose texts overlap (only odd stored dates have short ones) cannot repeat a line:
// every query starts after the last line read. Failures: too_long(), overflow().
Status walk_lines(SQLite::Database& db, LedgerCursor& cursor, Ledger& ledger, int limit) {
    SQLite::Statement lines(db, WALK_SQL);
    CounterNames counters(db, ledger.counter_names, cursor.counters, cursor.compound);
    int read = 0;
    while (cursor.month < cursor.months.size() && read < limit) {
        const std::string& month = cursor.months[cursor.month];
        std::string lower = std::max(month, cursor.start);
        const bool keyed = cursor.after_line && cursor.after_date >= lower;
        if (keyed) lower = cursor.after_date;
        lines.reset();
        lines.bind(1, raw(cursor.book));
        lines.bind(2, lower);
        lines.bind(3, next_month(month));
        lines.bind(4, cursor.end);
        lines.bind(5, cursor.account_id);
        // Without a key every date in the month lies after the empty text.
        lines.bind(6, keyed ? cursor.after_date : std::string());
        lines.bind(7, keyed ? cursor.after_entry : std::int64_t{0});
        lines.bind(8, keyed ? cursor.after_id : std::int64_t{0});
        const int wanted = limit - read;
        lines.bind(9, wanted);
        int here = 0;
        while (lines.executeStep()) {
            if (auto added =
                    append_line(lines, cursor.debit_normal, ledger, cursor.balance, counters);
                !added)
                return added;
            cursor.after_line = true;
            cursor.after_date.assign(bytes_of(lines.getColumn(0)));
            cursor.after_entry = lines.getColumn(5).getInt64();
            cursor.after_id = lines.getColumn(6).getInt64();
            ++here;
        }
        read += here;
        if (here < wanted) ++cursor.month;
    }
    cursor.complete = cursor.month >= cursor.months.size();
    return bookkeeping::Done{};
}

Failure database_error(const std::exception& e) {
    return bookkeeping::error(
        QStringLiteral("データベースエラー"),
        QStringLiteral("元帳データの取得に失敗しました: ") + storage::engine_message(e));
}

// The account's balance before the start from the month sums: the months before the start's
// month, then that month's lines before the start from the date index. None when it leaves the
// 64-bit range.
std::optional<std::int64_t> kept_opening_balance(SQLite::Database& db, BookId book,
                                                 const Account& account,
                                                 const std::map<std::string, MonthCell>& months,
                                                 const std::string& start) {
    const std::string first = month_text(start);
    MonthCell before;
    add_months(before, months, std::string(), first);
    const auto partial = read_range_sums(db, book, first, start, Upper::excluded);
    if (const auto found = partial.find(account.id); found != partial.end())
        before.add(found->second);
    SplitSum opening = account.debit_normal ? before.debit : before.credit;
    opening.subtract(account.debit_normal ? before.credit : before.debit);
    return opening.value();
}

// Whether walking the book's entries by date costs more than reading all of the account's lines
// through its index: the lines of the months walked for the first page, against the account's.
bool read_whole(const BookMonths& book, const std::map<std::string, MonthCell>& months,
                const std::vector<std::string>& walked, const LedgerPaging& paging) {
    std::int64_t account_lines = 0;
    for (const auto& [month, cell] : months)
        account_lines += cell.lines;
    if (paging.whole_account_lines == 0) return false;
    if (account_lines <= paging.whole_account_lines) return true;
    std::int64_t found = 0;
    std::int64_t cost = 0;
    for (const std::string& month : walked) {
        if (found >= paging.first_lines || cost > account_lines) break;
        found += months.at(month).lines;
        for (const auto& [id, other] : book.accounts) {
            const auto cell = other.find(month);
            if (cell != other.end()) cost += cell->second.lines;
        }
    }
    return cost > account_lines;
}

}  // namespace

QString Ledger::entry_date(const LedgerTransaction& t) const {
    return QString::fromUtf8(texts.constData() + t.entry_date.offset,
                             static_cast<qsizetype>(t.entry_date.size));
}

QString Ledger::full_desc(const LedgerTransaction& t) const {
    const QString description = t.has_description
                                    ? QString::fromUtf8(texts.constData() + t.description.offset,
                                                        static_cast<qsizetype>(t.description.size))
                                    : QString();
    const QString counter =
        t.counter >= 0 ? counter_names[static_cast<size_t>(t.counter)] : QString();
    QString text;
    append_full_description(text, QStringView(description), QStringView(counter));
    return text;
}

Failure no_account_chosen() {
    return bookkeeping::warning(QStringLiteral("入力エラー"),
                                QStringLiteral("勘定科目を選択してください。"));
}

namespace {

// The checks both ways of reading a ledger make before any connection opens, and the ledger's
// figures that need no reading.
Result<std::pair<BookId, std::int64_t>> check_request(const LedgerRequest& request,
                                                      Ledger& ledger) {
    if (!request.account) return no_account_chosen();
    // A code that is no whole number, or too large to be stored, names no account.
    const auto code = bookkeeping::parse_label_code(*request.account);
    if (!code.ok() || !request.book_id) return no_account();
    ledger.start_date = request.start_date.value_or(bookkeeping::EARLIEST_DATE_TEXT);
    ledger.end_date = request.end_date.value_or(bookkeeping::LATEST_DATE_TEXT);
    return std::pair{*request.book_id, code.value};
}

void describe_account(Ledger& ledger, std::int64_t code, const Account& account) {
    ledger.account_code = code;
    ledger.account_name = account.name;
    ledger.is_debit_balance_account = account.debit_normal;
}

}  // namespace

Result<Ledger> get_ledger_data(const QString& db_path, const LedgerRequest& request) {
    Ledger ledger;
    const auto checked = check_request(request, ledger);
    if (!checked) return checked.failure();
    const auto [book, code] = *checked;
    try {
        SQLite::Database db = storage::open_database(db_path);
        // One snapshot for the opening balance and the lines, even if another copy writes.
        SQLite::Transaction snapshot(db);

        const auto account = find_account(db, book, code);
        if (!account) return no_account();
        describe_account(ledger, code, *account);

        const auto opening = opening_balance(db, book, *account, ledger.start_date);
        if (!opening) return overflow();
        ledger.opening_balance = *opening;

        QHash<std::int64_t, std::int32_t> counters;
        std::int32_t compound = -1;
        if (auto read = read_lines(db, book, *account, ledger, counters, compound); !read)
            return read.failure();
        return ledger;
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Result<std::optional<LedgerOpening>> open_ledger(const QString& db_path,
                                                 const LedgerRequest& request,
                                                 const LedgerPaging& paging,
                                                 const bookkeeping::Progress& keep_going) {
    LedgerOpening opening;
    Ledger& ledger = opening.ledger;
    const auto checked = check_request(request, ledger);
    if (!checked) return checked.failure();
    const auto [book, code] = *checked;
    try {
        SQLite::Database db = storage::open_database(db_path);
        const storage::StopOnRequest stopper(db.getHandle(), keep_going);
        try {
            SQLite::Transaction snapshot(db);
            // Before anything else is read, so the sums are checked against the state read after.
            const auto kept = MonthSumsCache::instance().current(db);
            const auto account = find_account(db, book, code);
            if (!account) return no_account();
            describe_account(ledger, code, *account);

            const std::string start = storage::utf8(ledger.start_date);
            const std::string end = storage::utf8(ledger.end_date);
            const auto stamp = storage::read_database_stamp(db);
            if (kept && stamp && kept->book(book).usable() && is_plain_date(start) &&
                is_plain_date(end)) {
                const BookMonths& book_months = kept->book(book);
                static const std::map<std::string, MonthCell> none;
                const auto found = book_months.accounts.find(account->id);
                const auto& months = found == book_months.accounts.end() ? none : found->second;
                const auto balance = kept_opening_balance(db, book, *account, months, start);
                if (!balance) return overflow();
                ledger.opening_balance = *balance;

                LedgerCursor cursor;
                cursor.book = book;
                cursor.account_id = account->id;
                cursor.debit_normal = account->debit_normal;
                cursor.stamp = *stamp;
                cursor.start = start;
                cursor.end = end;
                cursor.balance = ledger.opening_balance;
                const std::string last = next_month(month_text(end));
                for (auto it = months.lower_bound(month_text(start));
                     it != months.end() && it->first < last; ++it) {
                    if (it->second.lines > 0) cursor.months.push_back(it->first);
                }
                if (!read_whole(book_months, months, cursor.months, paging)) {
                    if (auto read = walk_lines(db, cursor, ledger, paging.first_lines); !read)
                        return read.failure();
                    if (!cursor.complete) opening.more = std::move(cursor);
                    return std::optional(std::move(opening));
                }
            } else {
                const auto balance = opening_balance(db, book, *account, ledger.start_date);
                if (!balance) return overflow();
                ledger.opening_balance = *balance;
            }
            QHash<std::int64_t, std::int32_t> counters;
            std::int32_t compound = -1;
            if (auto read = read_lines(db, book, *account, ledger, counters, compound); !read)
                return read.failure();
            return std::optional(std::move(opening));
        } catch (const std::exception&) {
            if (stopper.stopped()) return std::optional<LedgerOpening>();
            throw;
        }
    } catch (const std::exception& e) {
        return database_error(e);
    }
}

Result<PageRead> read_ledger_page(const QString& db_path, LedgerCursor& cursor, Ledger& ledger,
                                  int limit) {
    if (cursor.complete) return PageRead::read;
    // Nothing of the cursor or the ledger changes unless the whole page is read.
    LedgerCursor next = cursor;
    const std::size_t lines = ledger.transactions.size();
    const qsizetype texts = ledger.texts.size();
    const std::size_t names = ledger.counter_names.size();
    try {
        SQLite::Database db = storage::open_database(db_path);
        SQLite::Transaction snapshot(db);
        if (storage::read_database_stamp(db) != cursor.stamp) return PageRead::changed;
        if (auto read = walk_lines(db, next, ledger, limit); !read) {
            ledger.transactions.resize(lines);
            ledger.texts.resize(texts);
            ledger.counter_names.resize(names);
            return read.failure();
        }
    } catch (const std::exception& e) {
        ledger.transactions.resize(lines);
        ledger.texts.resize(texts);
        ledger.counter_names.resize(names);
        return database_error(e);
    }
    cursor = std::move(next);
    return PageRead::read;
}

Status export_ledger_csv(const QString& db_path, const QString& path, const Ledger& ledger) {
    using bookkeeping::format_plain;
    return bookkeeping::write_csv_file(db_path, path, [&ledger](bookkeeping::CsvWriter& csv) {
        csv.record(
            {bookkeeping::spreadsheet_safe(QStringLiteral("勘定科目: ") + ledger.account_name)});
        csv.record({QStringLiteral("期間: ") + ledger.start_date + QStringLiteral(" から ") +
                    ledger.end_date});
        csv.record(std::vector<bookkeeping::CsvField>{});
        csv.record({QStringLiteral("日付"), QStringLiteral("摘要"), QStringLiteral("借方"),
                    QStringLiteral("貸方"), QStringLiteral("残高")});
        csv.record({std::nullopt, QStringLiteral("前期繰越"), std::nullopt, std::nullopt,
                    format_plain(ledger.opening_balance)});
        // The records are put together from the ledger's UTF-8 store: a QString for each field
        // of each line costs more than the rest of the export.
        std::vector<QByteArray> counters;
        counters.reserve(ledger.counter_names.size());
        for (const QString& name : ledger.counter_names)
            counters.push_back(name.toUtf8());
        const auto text = [&ledger](TextRef ref) {
            return QByteArrayView(ledger.texts.constData() + ref.offset,
                                  static_cast<qsizetype>(ref.size));
        };
        QByteArray record;
        QByteArray description;
        char digits[24];
        const auto append_number = [&record, &digits](std::int64_t value) {
            const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
            record.append(digits, end - digits);
        };
        for (const auto& t : ledger.transactions) {
            record.resize(0);
            bookkeeping::append_quoted_utf8(record, text(t.entry_date));
            record += ',';
            description.resize(0);
            append_full_description(
                description, t.has_description ? text(t.description) : QByteArrayView(),
                t.counter >= 0 ? QByteArrayView(counters[static_cast<size_t>(t.counter)])
                               : QByteArrayView());
            bookkeeping::append_quoted_text_utf8(record, description);
            record += ',';
            if (t.side == LineSide::debit) append_number(t.amount);
            record += ',';
            if (t.side == LineSide::credit) append_number(t.amount);
            record += ',';
            append_number(t.balance);
            csv.encoded_record({record});
        }
    });
}

}  // namespace reports
