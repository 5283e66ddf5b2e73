/*
 * Reads one account's ledger for a period: the lines dated before the start are netted into an
 * opening balance, then the period's lines are walked in date order, each stored with the balance
 * after it. read_ledger runs check_request, begin_ledger and read_all_lines in that order, and
 * each relies on what the one before put into the shared Ledger. All database reads go through one
 * BookReader, so opening balance and lines belong to the same state. Dates and descriptions lie as
 * bytes in one text store and counter-account names in one list; the transactions hold only
 * offsets and indexes into them.
 */
#include "reports/ledger.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/categories.h"
#include "bookkeeping/date_text.h"
#include "reports/exact_sum.h"
#include "reports/ledger_lines.h"
#include "storage/database.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace reports {

namespace {

using bookkeeping::Failure;
using bookkeeping::LineSide;
using bookkeeping::side_of;
using storage::bytes_of;

Failure no_account() {
    return bookkeeping::error(QStringLiteral("エラー"),
                              QStringLiteral("勘定情報の取得に失敗しました。"));
}

// The view points into the store's buffer and holds only until the next append, which may move the
// bytes.
std::string_view text_at(const QByteArray& texts, TextRef ref) {
    return std::string_view(texts.constData() + ref.offset, ref.size);
}

// Lines of the account are found through the account_id index and each line's entry by its
// primary key; the counter-account comes from the entry's other lines through the entry_id index:
// NULL when there is none, the account's id when there is one, 'compound' when there are more.
constexpr const char* LINES_SQL =
    "SELECT " PLOVANE_LEDGER_LINE_COLUMNS
    " FROM journal_details d CROSS JOIN journal_entries e ON e.id = d.entry_id"
    " WHERE d.account_id = ? AND e.entry_date BETWEEN ? AND ? AND e.book_id = ?"
    " ORDER BY e.entry_date, e.id, d.id";

// Appends bytes to the ledger's text store; none once the store would outgrow its 32-bit offsets.
std::optional<TextRef> store_text(QByteArray& texts, std::string_view bytes) {
    const auto offset = static_cast<std::uint64_t>(texts.size());
    // Tested before the append, so a refused text leaves the store as it was.
    if (offset + bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    texts.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return TextRef{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(bytes.size())};
}

// About how many lines the account has in the ledger's period: by month from the month sums
// where they serve, else all of the account's lines, counted in its index.
std::int64_t expected_lines(const BookReader& reader, std::int64_t account, const Ledger& ledger) {
    // Whole months are counted, so a period that starts or ends within a month can expect more
    // lines than it has. The figure serves progress only; no line is read or left out because of
    // it.
    if (const BookMonths* book = reader.months()) {
        const auto found = book->accounts.find(account);
        if (found == book->accounts.end()) return 0;
        MonthCell in_period;
        add_months(in_period, found->second, month_text(storage::utf8(ledger.start_date)),
                   next_month(month_text(storage::utf8(ledger.end_date))));
        return in_period.lines;
    }
    SQLite::Statement count(reader.db(),
                            "SELECT COUNT(*) FROM journal_details WHERE account_id = ?");
    count.bind(1, account);
    count.executeStep();
    return count.getColumn(0).getInt64();
}

}  // namespace

Failure ledger_overflow() {
    return bookkeeping::error(
        QStringLiteral("エラー"),
        QStringLiteral("金額の合計が扱える範囲を超えるため、元帳を作成できません。"));
}

Failure ledger_too_long() {
    return bookkeeping::error(QStringLiteral("エラー"),
                              QStringLiteral("元帳が大きすぎるため、作成できません。"));
}

QString ledger_read_failure() {
    return QStringLiteral("元帳データの取得に失敗しました: ");
}

// The names, the map and the compound index belong to the caller and must outlive this object. The
// compound index has to come in below zero, which means the name is not in the list yet.
CounterNames::CounterNames(SQLite::Database& db, std::vector<QString>& names,
                           QHash<std::int64_t, std::int32_t>& indexes, std::int32_t& compound)
    : query_(db, "SELECT name FROM accounts WHERE id = ?"),
      names_(names),
      indexes_(indexes),
      compound_(compound) {}

// The name enters the list at the first compound entry and its index is reused from then on.
std::int32_t CounterNames::compound() {
    if (compound_ < 0) compound_ = add(QStringLiteral("複合仕訳"));
    return compound_;
}

// Each account is looked up once. A missing row or an empty name is remembered as -1 too, so it is
// not queried again for later lines.
std::int32_t CounterNames::account(std::int64_t id) {
    const auto found = indexes_.constFind(id);
    if (found != indexes_.constEnd()) return *found;
    // SQLite takes no new binding on a statement that has been stepped until it is reset.
    query_.reset();
    query_.bind(1, id);
    // A line whose account row is gone names no account.
    const std::int32_t index =
        query_.executeStep() ? add(storage::text_or_empty(query_.getColumn(0))) : -1;
    indexes_.insert(id, index);
    return index;
}

std::int32_t CounterNames::add(const QString& name) {
    // An empty name gets the same -1 as no counter-account; full_desc then takes an empty text
    // without touching the list.
    if (name.isEmpty()) return -1;
    names_.push_back(name);
    return static_cast<std::int32_t>(names_.size() - 1);
}

// Turns the current row into a transaction and moves the running balance on. The row's bytes are
// valid only until the next step, so they are copied into the store here. After a failure the
// store may already hold texts of a line that was not added.
Status append_line(SQLite::Statement& lines, bool debit_normal, Ledger& ledger,
                   std::int64_t& balance, CounterNames& counters) {
    LedgerTransaction t;
    // Lines come in date order: one stored date serves every line of that day.
    const std::string_view date = bytes_of(lines.getColumn(0));
    if (ledger.transactions.empty() ||
        date != text_at(ledger.texts, ledger.transactions.back().entry_date)) {
        const auto stored = store_text(ledger.texts, date);
        if (!stored) return ledger_too_long();
        t.entry_date = *stored;
    } else {
        t.entry_date = ledger.transactions.back().entry_date;
    }

    const SQLite::Column description = lines.getColumn(1);
    // The flag keeps a NULL description apart from an empty one, which is stored with size 0.
    if (!description.isNull()) {
        const auto stored = store_text(ledger.texts, bytes_of(description));
        if (!stored) return ledger_too_long();
        t.description = *stored;
        t.has_description = true;
    }

    const SQLite::Column counter = lines.getColumn(4);
    // The value's own type decides: an integer is an account id, another non-null value the
    // compound marker.
    if (counter.isInteger())
        t.counter = counters.account(counter.getInt64());
    else if (!counter.isNull())
        t.counter = counters.compound();

    t.side = side_of(bytes_of(lines.getColumn(2)));
    t.amount = lines.getColumn(3).getInt64();
    // A line that is neither debit nor credit is listed but leaves the balance alone, just as
    // add_line keeps it out of both sums behind the opening balance.
    if (t.side != LineSide::other) {
        // With a balance of 1000, a debit of 300 gives 1300 on a debit-normal account and 700 on a
        // credit-normal one; a credit of 300 does the reverse.
        const bool normal_side = (t.side == LineSide::debit) == debit_normal;
        const auto next = normal_side ? bookkeeping::checked_add(balance, t.amount)
                                      : bookkeeping::checked_sub(balance, t.amount);
        // Each step must fit in 64 bits, even if a later line would bring the balance back into
        // range.
        if (!next) return ledger_overflow();
        balance = *next;
    }
    t.balance = balance;
    ledger.transactions.push_back(t);
    return bookkeeping::Done{};
}

// Gives the book and the account's code, which is not yet its id. Missing dates become the
// earliest and latest date texts, so the later queries can bind both ends.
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

Result<LedgerAccount> begin_ledger(const BookReader& reader, std::int64_t code, Ledger& ledger) {
    SQLite::Statement query(
        reader.db(), "SELECT id, name, category FROM accounts WHERE book_id = ? AND code = ?");
    query.bind(1, raw(reader.book()));
    query.bind(2, code);
    if (!query.executeStep()) return no_account();
    const LedgerAccount account{
        query.getColumn(0).getInt64(),
        bookkeeping::is_debit_balance_account(storage::text_or_empty(query.getColumn(2)))};
    ledger.account_code = code;
    ledger.account_name = storage::text_or_empty(query.getColumn(1));
    ledger.is_debit_balance_account = account.debit_normal;

    // The account's lines before the start, netted against its normal side.
    const SumsByAccount sums =
        reader.sums({std::nullopt, storage::utf8(ledger.start_date), Upper::excluded}, account.id);
    // An account without lines before the start is absent from the sums and opens at 0. The start
    // day itself was excluded there because LINES_SQL includes it; otherwise its lines would count
    // twice.
    const auto found = sums.find(account.id);
    const MonthCell before = found == sums.end() ? MonthCell{} : found->second;
    SplitSum opening = account.debit_normal ? before.debit : before.credit;
    opening.subtract(account.debit_normal ? before.credit : before.debit);
    // Netting comes before the range check, so huge debits and credits that cancel out still give
    // a balance. Debits of 5000 and credits of 1200 open a debit-normal account at 3800. A
    // credit-normal one gets low = -3800, which carries -1 into high, leaves 4294963496 and joins
    // up as -3800.
    const auto balance = opening.value();
    if (!balance) return ledger_overflow();
    ledger.opening_balance = *balance;
    return account;
}

// Replaces the figures the reading code reports with ledger lines. The counts are held by
// reference because total is set only once the read is under way, so they must outlive the
// callback. Being an estimate, total caps done: 120 lines read of 100 expected show as 100 of 100.
bookkeeping::Progress counting(const bookkeeping::Progress& keep_going, const LinesRead& lines) {
    if (!keep_going) return {};
    return [keep_going, &lines](std::int64_t, std::int64_t) {
        return keep_going(std::min(lines.done, lines.total), lines.total);
    };
}

Status read_all_lines(const BookReader& reader, const LedgerAccount& account, Ledger& ledger,
                      LinesRead& progress) {
    progress.total = expected_lines(reader, account.id, ledger);
    SQLite::Statement lines(reader.db(), LINES_SQL);
    lines.bind(1, account.id);
    lines.bind(2, storage::utf8(ledger.start_date));
    lines.bind(3, storage::utf8(ledger.end_date));
    lines.bind(4, raw(reader.book()));

    // Needed only while lines are read; the names themselves stay in the ledger, where the
    // transactions' indexes point.
    QHash<std::int64_t, std::int32_t> counter_indexes;
    std::int32_t compound = -1;
    CounterNames counters(reader.db(), ledger.counter_names, counter_indexes, compound);
    std::int64_t balance = ledger.opening_balance;
    while (lines.executeStep()) {
        if (auto added = append_line(lines, account.debit_normal, ledger, balance, counters);
            !added)
            return added;
        ++progress.done;
    }
    // Nothing is added after this, so spare capacity is given back. The buffers may move, which
    // offsets and indexes survive.
    ledger.transactions.shrink_to_fit();
    ledger.texts.squeeze();
    return bookkeeping::Done{};
}

// The transaction must come from this ledger, as its offsets mean nothing in another's store.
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

Result<std::optional<Ledger>> read_ledger(const QString& db_path, const LedgerRequest& request,
                                          const bookkeeping::Progress& keep_going) {
    Ledger ledger;
    // A bad request is turned down before a connection is opened.
    const auto checked = check_request(request, ledger);
    if (!checked) return checked.failure();
    // Named apart: a lambda cannot capture a structured binding in every compiler the program
    // is built with.
    const BookId book = checked->first;
    const std::int64_t code = checked->second;
    // Shared by the progress callback, which reads it, and the reading lambda, which fills it.
    LinesRead progress;
    return read_book<Ledger>(db_path, book, counting(keep_going, progress), ledger_read_failure(),
                             [&](const BookReader& reader) -> Result<std::optional<Ledger>> {
                                 const auto account = begin_ledger(reader, code, ledger);
                                 if (!account) return account.failure();
                                 if (auto read = read_all_lines(reader, *account, ledger, progress);
                                     !read)
                                     return read.failure();
                                 return std::optional(std::move(ledger));
                             });
}

Result<Ledger> get_ledger_data(const QString& db_path, const LedgerRequest& request) {
    auto read = read_ledger(db_path, request, {});
    if (!read) return read.failure();
    // The outer dereference takes the result, the inner one the optional; without a progress
    // callback nothing asks the read to stop, so a success is taken to hold a ledger.
    return std::move(**read);
}

}  // namespace reports
