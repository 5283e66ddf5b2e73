/*
 * Produces ledgers as lists of text in one format by two routes, so that a test can compare them.
 * read_in_pages() drives the program's own paged reader and describes what it collected, while
 * plain_ledger() works the ledger out from the tables with one query and a running sum. Both end
 * in line_text() for a ledger line and in describe() for a failure, so a difference in the lists
 * is a difference in the result.
 */
#include "support/core_ledger_reading.h"

#include "bookkeeping/categories.h"
#include "bookkeeping/line_side.h"
#include "reports/exact_sum.h"
#include "storage/database.h"

#include <string>

namespace testing_support {

namespace {

QString side_text(bookkeeping::LineSide side) {
    switch (side) {
        case bookkeeping::LineSide::debit:
            return QStringLiteral("debit");
        case bookkeeping::LineSide::credit:
            return QStringLiteral("credit");
        default:
            return QStringLiteral("other");
    }
}

QString line_text(const QString& date, const QString& description, const QString& side,
                  std::int64_t amount, std::int64_t balance) {
    return QStringLiteral("%1|%2|%3|%4|%5").arg(date, description, side).arg(amount).arg(balance);
}

// An amount in the parts SplitSum adds without overflow.
reports::SplitSum parts(std::int64_t amount) {
    // The amount equals high * 2^32 + low, with low never negative. 5000000000 splits into 1 and
    // 705032704, and -1 into -1 and 4294967295.
    return {amount >> 32, amount & 0xFFFFFFFF};
}

}  // namespace

QStringList describe(const reports::Ledger& ledger) {
    QStringList out{QStringLiteral("前期繰越 %1").arg(ledger.opening_balance)};
    for (const auto& t : ledger.transactions)
        out << line_text(ledger.entry_date(t), ledger.full_desc(t), side_text(t.side), t.amount,
                         t.balance);
    return out;
}

QStringList describe(const bookkeeping::Failure& failure) {
    const QString kind = failure.kind == bookkeeping::FailureKind::warning ? "warning" : "error";
    return {kind + "|" + failure.title + "|" + failure.text};
}

// Problems come back as a one-element list instead of a test failure, so they can be compared like
// a ledger. Lines read before a change or an error are dropped from the result.
QStringList read_in_pages(const QString& db_path, const reports::LedgerRequest& request,
                          const reports::LedgerPaging& paging, int page_lines) {
    auto opened = reports::open_ledger(db_path, request, paging);
    if (!opened) return describe(opened.failure());
    // The outer result tells of failure; an empty value inside it means the opening was stopped.
    if (!*opened) return {QStringLiteral("stopped")};
    reports::Ledger ledger = std::move((*opened)->ledger);
    auto more = std::move((*opened)->more);
    // When the opening left nothing more to read, the loop is skipped and the ledger is described
    // as it is.
    while (more) {
        // Pages are appended to the same ledger, so the growth since this size is the length of
        // one page. With page_lines 100, a page of 50 is accepted only if it marks the ledger
        // complete.
        const std::size_t before = ledger.transactions.size();
        const auto read = reports::read_ledger_page(db_path, *more, ledger, page_lines);
        if (!read) return describe(read.failure());
        if (*read == reports::PageRead::changed) return {QStringLiteral("changed")};
        // A page stops short only at the end of the ledger.
        if (!more->complete && ledger.transactions.size() - before != std::size_t(page_lines))
            return {QStringLiteral("short page")};
        if (more->complete) more.reset();
    }
    return describe(ledger);
}

QStringList plain_ledger(const QString& db_path, BookId book, std::int64_t code,
                         const QString& start, const QString& end) {
    const auto overflow = bookkeeping::error(
        QStringLiteral("エラー"),
        QStringLiteral("金額の合計が扱える範囲を超えるため、元帳を作成できません。"));
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Statement category(db, "SELECT category FROM accounts WHERE book_id = ? AND code = ?");
    category.bind(1, raw(book));
    category.bind(2, code);
    if (!category.executeStep()) return {QStringLiteral("no account")};
    // Decides the sign of the balance: a debit of 1000 and a credit of 300 give 700 for a
    // debit-balance account and -700 for the others.
    const bool debit_normal =
        bookkeeping::is_debit_balance_account(storage::text_or_empty(category.getColumn(0)));
    // The subquery names the counter-account from the lines of the entry on another side. Two or
    // more lines give the compound label, even if they share one account; a single line gives its
    // account's name, and none gives NULL, read later as empty text. The sort order matters, since
    // the loop below relies on it for the running balance and for stopping early.
    SQLite::Statement lines(db,
                            "SELECT e.entry_date, e.description, d.type, d.amount,"
                            " (SELECT CASE WHEN COUNT(*) > 1 THEN '複合仕訳' ELSE MAX(a.name) END"
                            "    FROM journal_details o JOIN accounts a ON a.id = o.account_id"
                            "    WHERE o.entry_id = d.entry_id AND o.type <> d.type),"
                            " typeof(e.entry_date) = 'text'"
                            " FROM journal_details d JOIN journal_entries e ON e.id = d.entry_id"
                            " JOIN accounts x ON x.id = d.account_id"
                            " WHERE e.book_id = ?1 AND x.book_id = ?1 AND x.code = ?2"
                            " ORDER BY e.entry_date, e.id, d.id");
    lines.bind(1, raw(book));
    lines.bind(2, code);
    // Dates compare as SQLite compares them: by their UTF-8 bytes.
    const std::string first = storage::utf8(start);
    const std::string last = storage::utf8(end);
    reports::SplitSum balance;
    bool opened = false;
    QStringList out;
    while (lines.executeStep()) {
        // A date that is no text lies neither before a period nor in it.
        if (lines.getColumn(5).getInt() == 0) continue;
        const std::string date = lines.getColumn(0).getString();
        // The first line on or after the start closes the opening balance, before its own amount
        // is added. It does so even when that line lies past the end.
        if (!opened && date >= first) {
            if (!balance.value()) return describe(overflow);
            out << QStringLiteral("前期繰越 %1").arg(*balance.value());
            opened = true;
        }
        // The first condition matters when the period is reversed. With a start on day 20 and an
        // end on day 10, a line of day 15 is past the end but still belongs in the opening
        // balance.
        if (date >= first && date > last) break;
        const QString type = storage::text_or_empty(lines.getColumn(2));
        const std::int64_t amount = lines.getColumn(3).getInt64();
        // A line of another type is listed as "other" but leaves the balance unchanged.
        if (type == "debit" || type == "credit") {
            if ((type == "debit") == debit_normal)
                balance.add(parts(amount));
            else
                balance.subtract(parts(amount));
        }
        // The range is not checked for lines before the period, so a sum may leave it and return
        // as long as it fits when it is shown.
        if (!opened) continue;
        if (!balance.value()) return describe(overflow);
        QString description;
        reports::append_full_description(description,
                                         QStringView(storage::text_or_empty(lines.getColumn(1))),
                                         QStringView(storage::text_or_empty(lines.getColumn(4))));
        out << line_text(QString::fromStdString(date), description,
                         type == "debit"    ? QStringLiteral("debit")
                         : type == "credit" ? QStringLiteral("credit")
                                            : QStringLiteral("other"),
                         amount, *balance.value());
    }
    // No line lies on or after the start, so the opening balance holds the whole sum and is the
    // only output.
    if (!opened) {
        if (!balance.value()) return describe(overflow);
        out << QStringLiteral("前期繰越 %1").arg(*balance.value());
    }
    return out;
}

}  // namespace testing_support
