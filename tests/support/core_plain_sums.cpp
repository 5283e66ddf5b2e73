/*
 * Works out statement and account totals directly from the journal tables, to set beside the
 * program's own results. Both sum functions first list the book's accounts in code order and
 * remember each one's index by id, then read the lines up to the end date and add each amount to
 * its account. Debits and credits are kept apart and not netted. describe() turns a finished
 * statement table into text for comparison.
 */
#include "support/core_plain_sums.h"

#include "storage/database.h"

#include <QDate>

#include <map>

namespace testing_support {

// A row becomes its label and its cells separated by spaces, with a dot for an empty cell and a
// closing exclamation mark for a red row, as in "Sales 100 . !".
QStringList describe(const statements::StatementTable& table) {
    QStringList out;
    for (const auto& row : table.rows) {
        QString line = row.label;
        for (const auto& cell : row.cells)
            line += QLatin1Char(' ') + (cell ? cell->plain() : QStringLiteral("."));
        out << line + (row.red ? QStringLiteral(" !") : QString());
    }
    return out;
}

// Sorts each amount into one of three places: before the business year, from the year's start up
// to the period, or a month within the period.
statements::PeriodSums plain_sums(const QString& db_path, BookId book,
                                  const statements::Period& period, int year_first_month) {
    statements::PeriodSums sums;
    sums.period = period;
    const QDate start = QDate::fromString(period.start, Qt::ISODate);
    // With a first month of 4, a period starting in February belongs to the year that began the
    // April before, while one starting in April begins its own year.
    sums.year_start = QDate(start.month() >= year_first_month ? start.year() : start.year() - 1,
                            year_first_month, 1)
                          .toString(Qt::ISODate);
    sums.first_month = statements::month_number(period.start);
    // Both end months count, so month numbers that differ by 2 give 3 columns.
    sums.month_count = statements::month_number(period.end) - sums.first_month + 1;
    SQLite::Database db = storage::open_database(db_path);
    std::map<std::int64_t, int> position;
    SQLite::Statement accounts(db,
                               "SELECT id, code, name, category, COALESCE(subcategory, '')"
                               " FROM accounts WHERE book_id = ? ORDER BY code");
    accounts.bind(1, raw(book));
    while (accounts.executeStep()) {
        // The size before the account is added is the index it will get.
        position[accounts.getColumn(0).getInt64()] = static_cast<int>(sums.accounts.size());
        sums.accounts.push_back({accounts.getColumn(1).getInt64(),
                                 storage::from_utf8(accounts.getColumn(2).getString()),
                                 storage::from_utf8(accounts.getColumn(3).getString()),
                                 storage::from_utf8(accounts.getColumn(4).getString())});
    }
    // One zero sum per account, so that the indexes from position are valid here and accounts
    // without lines still have an entry.
    sums.earlier_years.resize(sums.accounts.size());
    sums.year_to_start.resize(sums.accounts.size());
    // No order is needed, since sums do not depend on it; the map of cells puts the output in
    // order of account and then month.
    SQLite::Statement lines(db,
                            "SELECT d.account_id, e.entry_date, d.type, d.amount"
                            " FROM journal_details d JOIN journal_entries e ON e.id = d.entry_id"
                            " WHERE e.book_id = ? AND e.entry_date <= ?");
    lines.bind(1, raw(book));
    lines.bind(2, storage::utf8(period.end));
    std::map<std::pair<int, int>, statements::SideSums> cells;
    while (lines.executeStep()) {
        const auto found = position.find(lines.getColumn(0).getInt64());
        if (found == position.end()) continue;
        const QString date = storage::from_utf8(lines.getColumn(1).getString());
        const std::string type = lines.getColumn(2).getString();
        const std::int64_t amount = lines.getColumn(3).getInt64();
        // Holds this single amount on one side, in a high part and a low 32-bit part, so that
        // adding many of them does not overflow.
        statements::SideSums side;
        if (type == "debit")
            side.debit = {amount >> 32, amount & 0xFFFFFFFF};
        else if (type == "credit")
            side.credit = {amount >> 32, amount & 0xFFFFFFFF};
        else
            continue;
        const auto account = static_cast<std::size_t>(found->second);
        // The dates are compared as text, which matches calendar order for ISO dates. The query
        // already cut off lines after the period, so the month index in the last branch needs no
        // upper check. When the period begins with the year, year_to_start stays zero.
        if (date < sums.year_start)
            sums.earlier_years[account].add(side);
        else if (date < period.start)
            sums.year_to_start[account].add(side);
        else
            cells[{found->second, statements::month_number(date) - sums.first_month}].add(side);
    }
    // Only pairs of account and month with at least one debit or credit line appear; a month
    // without any is left out rather than given as zero.
    for (const auto& [key, side] : cells)
        sums.cells.push_back({key.first, key.second, side});
    return sums;
}

// Has no start date: the sums run from the first entry of the book through end_date, that day
// included.
std::vector<reports::AccountSums> plain_account_sums(const QString& db_path, BookId book,
                                                     const QString& end_date) {
    SQLite::Database db = storage::open_database(db_path);
    std::vector<reports::AccountSums> accounts;
    std::map<std::int64_t, std::size_t> position;
    SQLite::Statement list(
        db, "SELECT id, name, category FROM accounts WHERE book_id = ? ORDER BY code");
    list.bind(1, raw(book));
    while (list.executeStep()) {
        position[list.getColumn(0).getInt64()] = accounts.size();
        accounts.push_back({storage::from_utf8(list.getColumn(1).getString()),
                            storage::from_utf8(list.getColumn(2).getString()),
                            {},
                            {}});
    }
    SQLite::Statement lines(db,
                            "SELECT d.account_id, d.type, d.amount"
                            " FROM journal_details d JOIN journal_entries e ON e.id = d.entry_id"
                            " WHERE e.book_id = ? AND e.entry_date <= ?");
    lines.bind(1, raw(book));
    lines.bind(2, storage::utf8(end_date));
    while (lines.executeStep()) {
        const auto found = position.find(lines.getColumn(0).getInt64());
        // Skips a line whose account is not in this book's list, though its entry is.
        if (found == position.end()) continue;
        const std::string type = lines.getColumn(1).getString();
        const std::int64_t amount = lines.getColumn(2).getInt64();
        const reports::SplitSum part{amount >> 32, amount & 0xFFFFFFFF};
        // A line of any other type adds to neither side.
        if (type == "debit") accounts[found->second].debit.add(part);
        if (type == "credit") accounts[found->second].credit.add(part);
    }
    return accounts;
}

}  // namespace testing_support
