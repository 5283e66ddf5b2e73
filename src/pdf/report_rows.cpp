/*
 * Turns the journal, an account's ledger and the trial balance into headers and table rows. Each
 * each_row hands its rows one at a time to a visitor, whose false ends the pass early and still
 * counts as success. The journal streams its lines from SQLite inside a transaction begun by
 * JournalRows::open, while the other two walk reports held by reference, which must outlive them.
 * The cells of a row follow the column order of the matching header, so the two have to be changed
 * together.
 */
#include "pdf/report_rows.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/line_side.h"
#include "reports/ledger.h"
#include "reports/trial_balance.h"
#include "storage/database.h"

#include <numeric>
#include <optional>
#include <string>

namespace pdf {

namespace {

using bookkeeping::format_grouped;

// Fixed columns take their widths; the one given none takes what the page leaves.
std::vector<Column> fit_to_page(std::vector<Column> columns) {
    // A column still without a width counts as 0, so this is what the fixed columns need: for the
    // journal 44 + 56 + 44 + 88 + 70 + 70 = 372 points.
    const double fixed = std::accumulate(columns.begin(), columns.end(), 0.0,
                                         [](double sum, const Column& c) { return sum + c.width; });
    for (auto& column : columns) {
        // The default portrait page has a table 595.28 - 2 * 36 = 523.28 points wide, which leaves
        // the journal's description 151.28. Only one column may come with width 0, since each such
        // column is given the whole remainder.
        if (column.width == 0) column.width = PageGeometry().table_width() - fixed;
    }
    return columns;
}

bookkeeping::Failure database_failure(const std::exception& e) {
    return bookkeeping::error(
        QStringLiteral("エクスポートエラー"),
        QStringLiteral("PDFの出力に失敗しました: ") + storage::engine_message(e));
}

// A sum as grouped figures, exact even beyond the 64-bit range.
QString grouped_sum(const reports::SplitSum& sum) {
    if (const auto value = sum.value()) return format_grouped(*value);
    // high * 2^32 + low as a sign and a magnitude in three 32-bit parts, then its decimal digits.
    const std::int64_t carried = sum.high + (sum.low >> 32);
    const std::uint64_t rest = static_cast<std::uint64_t>(sum.low) & 0xFFFFFFFFU;
    const bool negative = carried < 0;
    const auto bits = static_cast<std::uint64_t>(carried);
    std::uint64_t upper = negative ? ~bits : bits;
    std::uint64_t lower = rest;
    if (negative) {
        // -(c * 2^32 + r) = (-c - 1) * 2^32 + (2^32 - r), with -c - 1 = ~c.
        if (rest == 0) {
            // With no low part to borrow for, the magnitude is -c * 2^32, so the 1 that the
            // inversion took off is put back: c = -1 and r = 0 give upper 1 and lower 0, which is
            // 2^32.
            upper += 1;
        } else {
            lower = (std::uint64_t{1} << 32) - rest;
        }
    }
    std::uint64_t parts[3] = {upper >> 32, upper & 0xFFFFFFFFU, lower};
    std::string digits;
    // Long division by 10, highest part first, yields one decimal digit a round, the lowest digit
    // first. For 2^32 the parts are 0, 1, 0: the 1 is carried down as a remainder, and 4294967296
    // / 10 leaves the digit 6.
    while (parts[0] != 0 || parts[1] != 0 || parts[2] != 0) {
        std::uint64_t remainder = 0;
        for (auto& part : parts) {
            // The remainder is at most 9, so the shifted value stays well inside 64 bits and the
            // quotient fits 32 bits again.
            const std::uint64_t current = (remainder << 32) | part;
            part = current / 10;
            remainder = current % 10;
        }
        digits.insert(digits.begin(), static_cast<char>('0' + remainder));
    }
    bookkeeping::WideSum wide;
    wide.add_digits(negative, digits);
    return wide.grouped();
}

// Compares amounts rather than fields, because one amount can be split in different ways, as {1,
// 0} and {0, 2^32} are. The subtraction works on the copy in a, and a difference that has no
// 64-bit value counts as unequal.
bool same(reports::SplitSum a, const reports::SplitSum& b) {
    a.subtract(b);
    return a.value() == 0;
}

// The journal's sums stand in its amount columns, their name in the description's.
class JournalCarry : public PageCarry {
  public:
    Row row(Kind kind, const CarriedSums& sums) const override {
        Row row;
        const QString label = kind == Kind::carried   ? QStringLiteral("次頁へ繰越")
                              : kind == Kind::brought ? QStringLiteral("前頁より繰越")
                                                      : QStringLiteral("合計");
        row.cells = {QString(),
                     QString(),
                     label,
                     QString(),
                     QString(),
                     grouped_sum(sums.debit),
                     grouped_sum(sums.credit)};
        // A page may end inside an entry too long for one page, where the two sides need not agree
        // yet, so only the closing total is checked and can turn red.
        if (kind != Kind::total)
            row.style = RowStyle::subtotal;
        else
            row.style =
                same(sums.debit, sums.credit) ? RowStyle::total : RowStyle::total_unbalanced;
        return row;
    }
};

// Holds no state, so one instance serves every journal, and the pointer given out by carry() does
// not depend on any JournalRows.
const JournalCarry JOURNAL_CARRY{};

QString period_line(const QString& from, const QString& to) {
    return QStringLiteral("期間: ") + from + QStringLiteral(" から ") + to;
}

QString book_line(const QString& name) {
    return QStringLiteral("帳簿: ") + name;
}

// Record order as in the journal CSV: date, entry, debit lines before credit lines (type in
// descending order), line. Entries come through the book's date index and the last two keys are
// sorted entry by entry, so nothing is held for the whole book.
constexpr const char* JOURNAL_SQL =
    "SELECT e.id, e.entry_date, e.description, a.code, a.name, d.type, d.amount"
    " FROM journal_entries e CROSS JOIN journal_details d ON d.entry_id = e.id"
    " JOIN accounts a ON a.id = d.account_id"
    " WHERE e.book_id = ? ORDER BY e.entry_date, e.id, d.type DESC, d.id";

}  // namespace

bookkeeping::Result<QString> read_book_name(const QString& db_path, BookId book) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        SQLite::Statement query(db, "SELECT name FROM books WHERE id = ?");
        query.bind(1, raw(book));
        return query.executeStep() ? storage::text_or_empty(query.getColumn(0)) : QString();
    } catch (const std::exception& e) {
        return database_failure(e);
    }
}

// One connection with a transaction open on it for as long as the JournalRows lives. The members
// must stay in this order: snapshot is constructed on db and has to be destroyed, which ends the
// transaction, before the connection closes.
struct JournalRows::Connection {
    explicit Connection(const QString& db_path)
        : db(storage::open_database(db_path)), snapshot(db) {}
    SQLite::Database db;
    SQLite::Transaction snapshot;
    BookId book{};
};

JournalRows::JournalRows(std::unique_ptr<Connection> connection, ReportHeader header)
    : connection_(std::move(connection)), header_(std::move(header)) {}

// Defined here because deleting the Connection needs its full type, which the header only
// declares.
JournalRows::~JournalRows() = default;

bookkeeping::Result<std::unique_ptr<JournalRows>> JournalRows::open(const QString& db_path,
                                                                    BookId book) {
    try {
        auto connection = std::make_unique<Connection>(db_path);
        connection->book = book;
        SQLite::Database& db = connection->db;
        // A read inside the transaction takes the snapshot that every pass reads.
        SQLite::Statement name(db, "SELECT name FROM books WHERE id = ?");
        name.bind(1, raw(book));
        const QString book_name =
            name.executeStep() ? storage::text_or_empty(name.getColumn(0)) : QString();
        SQLite::Statement dates(
            db, "SELECT MIN(entry_date), MAX(entry_date) FROM journal_entries WHERE book_id = ?");
        dates.bind(1, raw(book));
        // An aggregate without GROUP BY gives one row even for a book without entries, with both
        // values NULL, so the step's result needs no check and the isNull test below detects the
        // empty journal.
        dates.executeStep();
        const QString first = storage::text_or_empty(dates.getColumn(0));
        const QString last = storage::text_or_empty(dates.getColumn(1));

        ReportHeader header;
        header.title = QStringLiteral("仕訳帳");
        header.info = {book_line(book_name), dates.getColumn(0).isNull()
                                                 ? QStringLiteral("期間: 仕訳なし")
                                                 : period_line(first, last)};
        header.columns = fit_to_page({{QStringLiteral("仕訳ID"), 44, Align::right},
                                      {QStringLiteral("日付"), 56, Align::center},
                                      {QStringLiteral("摘要"), 0, Align::left},
                                      {QStringLiteral("勘定コード"), 44, Align::right},
                                      {QStringLiteral("勘定科目名"), 88, Align::left},
                                      {QStringLiteral("借方金額"), 70, Align::right},
                                      {QStringLiteral("貸方金額"), 70, Align::right}});
        // The private constructor is out of reach of make_unique. Moving the pointer leaves the
        // Connection where it is, so the statements above keep a live database until they go out
        // of scope.
        return std::unique_ptr<JournalRows>(
            new JournalRows(std::move(connection), std::move(header)));
    } catch (const std::exception& e) {
        return database_failure(e);
    }
}

bookkeeping::Status JournalRows::each_row(const std::function<bool(const Row&)>& visit) {
    try {
        // Prepared anew for each pass, which therefore starts at the first line again. The CROSS
        // JOIN makes SQLite keep journal_entries as the outer loop, on which the walk by date
        // depends.
        SQLite::Statement lines(connection_->db, JOURNAL_SQL);
        lines.bind(1, raw(connection_->book));
        Row row;
        std::optional<std::int64_t> entry;
        while (lines.executeStep()) {
            const std::int64_t id = lines.getColumn(0).getInt64();
            const bookkeeping::LineSide side =
                bookkeeping::side_of(storage::bytes_of(lines.getColumn(5)));
            const std::int64_t amount = lines.getColumn(6).getInt64();
            // A type other than debit or credit fills neither column, as in the CSV.
            const bool is_debit = side == bookkeeping::LineSide::debit;
            const bool is_credit = side == bookkeeping::LineSide::credit;
            // The Row is reused for every line, so the side without an amount must go back to 0;
            // otherwise the sums carried between pages would count an earlier line's amount again.
            row.debit = is_debit ? amount : 0;
            row.credit = is_credit ? amount : 0;
            row.cells = {QString::number(id),
                         storage::text_or_empty(lines.getColumn(1)),
                         storage::text_or_empty(lines.getColumn(2)),
                         bookkeeping::format_plain(lines.getColumn(3).getInt64()),
                         storage::text_or_empty(lines.getColumn(4)),
                         is_debit ? format_grouped(amount) : QString(),
                         is_credit ? format_grouped(amount) : QString()};
            // Relies on the lines of one entry coming together. Ids 7, 7, 8 give false, true,
            // false; the very first line compares with an empty optional and so never joins.
            row.joins_previous = entry == id;
            row.page_top_cells.clear();
            if (row.joins_previous) {
                // Copied before the first three cells are blanked, so the full row is at hand if
                // this line starts a page.
                row.page_top_cells = row.cells;
                for (int c = 0; c < 3; ++c)
                    row.cells[c].clear();
            }
            entry = id;
            if (!visit(row)) break;
        }
        return bookkeeping::Done{};
    } catch (const std::exception& e) {
        return database_failure(e);
    }
}

const PageCarry* JournalRows::carry() const {
    return &JOURNAL_CARRY;
}

// Gives the opening balance, the lines, the totals and the closing balance through one reused Row.
// Its debit and credit stay 0, since the ledger offers no PageCarry.
bookkeeping::Status LedgerRows::each_row(const std::function<bool(const Row&)>& visit) {
    Row row;
    row.cells = {QString(), QStringLiteral("前期繰越"), QString(), QString(),
                 format_grouped(ledger_.opening_balance)};
    if (!visit(row)) return bookkeeping::Done{};
    reports::SplitSum debit;
    reports::SplitSum credit;
    for (const auto& line : ledger_.transactions) {
        const bool is_debit = line.side == bookkeeping::LineSide::debit;
        const bool is_credit = line.side == bookkeeping::LineSide::credit;
        row.cells = {ledger_.entry_date(line), ledger_.full_desc(line),
                     is_debit ? format_grouped(line.amount) : QString(),
                     is_credit ? format_grouped(line.amount) : QString(),
                     format_grouped(line.balance)};
        // Summed in split form, so the totals stay exact past 64 bits. The opening balance is not
        // part of them.
        if (is_debit) debit.add(split_amount(line.amount));
        if (is_credit) credit.add(split_amount(line.amount));
        if (!visit(row)) return bookkeeping::Done{};
    }
    row.cells = {QString(), QStringLiteral("合計"), grouped_sum(debit), grouped_sum(credit),
                 QString()};
    // Never marked unbalanced, since the debits and credits of a single account need not match.
    row.style = RowStyle::total;
    if (!visit(row)) return bookkeeping::Done{};
    // The last running balance closes the period; without any lines, an opening balance of 1000 is
    // also the closing one.
    const std::int64_t closing = ledger_.transactions.empty() ? ledger_.opening_balance
                                                              : ledger_.transactions.back().balance;
    row.cells = {QString(), QStringLiteral("次期繰越"), QString(), QString(),
                 format_grouped(closing)};
    row.style = RowStyle::subtotal;
    visit(row);
    return bookkeeping::Done{};
}

ReportHeader ledger_header(const reports::Ledger& ledger, const QString& book_name) {
    ReportHeader header;
    // One arg call fills both places at once, so a %1 within the account's name is printed as it
    // stands.
    header.title = QStringLiteral("総勘定元帳 %1 %2")
                       .arg(bookkeeping::format_plain(ledger.account_code), ledger.account_name);
    header.info = {book_line(book_name), QStringLiteral("勘定科目: ") + ledger.account_name,
                   period_line(ledger.start_date, ledger.end_date)};
    header.columns = fit_to_page({{QStringLiteral("日付"), 58, Align::center},
                                  {QStringLiteral("摘要"), 0, Align::left},
                                  {QStringLiteral("借方"), 90, Align::right},
                                  {QStringLiteral("貸方"), 90, Align::right},
                                  {QStringLiteral("残高"), 95, Align::right}});
    return header;
}

bookkeeping::Status TrialBalanceRows::each_row(const std::function<bool(const Row&)>& visit) {
    Row row;
    // Refills the shared row and passes the visitor's answer back, so that each caller can end the
    // pass at once on false.
    const auto show = [&row, &visit](QStringList cells, RowStyle style) {
        row.cells = std::move(cells);
        row.style = style;
        return visit(row);
    };
    for (const auto& group : report_.groups) {
        if (!show({QStringLiteral("【%1の部】").arg(group.category)}, RowStyle::heading))
            return bookkeeping::Done{};
        for (const auto& account : group.rows) {
            // A zero balance leaves its cell blank here, while subtotals and the total are
            // formatted whatever their value.
            if (!show({account.debit != 0 ? format_grouped(account.debit) : QString(), account.name,
                       account.credit != 0 ? format_grouped(account.credit) : QString()},
                      RowStyle::plain))
                return bookkeeping::Done{};
        }
        if (!show({format_grouped(group.total_debit), group.category + QStringLiteral("小計"),
                   format_grouped(group.total_credit)},
                  RowStyle::subtotal))
            return bookkeeping::Done{};
    }
    if (!show({}, RowStyle::gap)) return bookkeeping::Done{};
    show({format_grouped(report_.grand_debit), QStringLiteral("合計"),
          format_grouped(report_.grand_credit)},
         report_.balanced() ? RowStyle::total : RowStyle::total_unbalanced);
    return bookkeeping::Done{};
}

ReportHeader trial_balance_header(const reports::TrialBalance& report, const QString& book_name) {
    ReportHeader header;
    header.title = QStringLiteral("残高試算表");
    header.info = {book_line(book_name), QStringLiteral("%1 時点").arg(report.end_date)};
    // The account names stand between the two amounts, in 523.28 - 2 * 150 = 223.28 points.
    header.columns = fit_to_page({{QStringLiteral("借方残高"), 150, Align::right},
                                  {QStringLiteral("勘定科目"), 0, Align::center},
                                  {QStringLiteral("貸方残高"), 150, Align::right}});
    return header;
}

}  // namespace pdf
