/*
 * Reads a book's journal a page at a time, newest entry first, with each entry's lines split by
 * side. read_page_rows picks the entries of a page and read_page_lines then fills in their lines.
 * count_journal_entries gives the counts with a stamp of the database, and read_journal_page uses
 * them to start from the nearer end of the list as long as the stamp still matches.
 * load_journal_page instead counts and reads on one connection, from the newest end.
 */
#include "journal/journal_page.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/line_side.h"
#include "storage/database.h"

#include <QHash>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>

namespace journal {

using storage::db_diagnostic;

// Rounds up: 41 entries at 20 a page give (41 + 19) / 20 = 3. An empty book still has one page, so
// the upper bound of the clamp in load_journal_page is never below 1. items_per_page must be above
// zero.
std::int64_t total_pages_for(std::int64_t entry_count, int items_per_page) {
    if (entry_count <= 0) return 1;
    return (entry_count + items_per_page - 1) / items_per_page;
}

namespace {

// The page's entries that have lines, newest first: their ids are chosen over the book's index
// first, and the lines are read for those entries alone. Read from the oldest end, the page is
// the entries after the older ones ascending, which is the same rows without walking the newer.
std::vector<PageRow> read_page_rows(SQLite::Database& db, BookId book, std::int64_t page_number,
                                    int items_per_page, ReadFrom from, std::int64_t listed) {
    std::vector<PageRow> rows;
    const std::int64_t newer = (std::max<std::int64_t>(page_number, 1) - 1) * items_per_page;
    std::int64_t limit = items_per_page;
    std::int64_t skipped = newer;
    if (from == ReadFrom::oldest) {
        // Past the last entry the limit below would be zero or negative, and SQLite reads a
        // negative LIMIT as no limit at all.
        if (newer >= listed) return rows;
        // With 45 listed entries at 20 a page, page 2 has newer 20 and end 40, so it skips the 5
        // oldest and takes 20. Page 3 has end 45, skips none and takes 5.
        const std::int64_t end = std::min<std::int64_t>(newer + items_per_page, listed);
        limit = end - newer;
        skipped = listed - end;
    }
    // Both orders reverse the date and the id together, so entries of one date keep their places
    // whichever end is read. The EXISTS test must stay the same as the one behind listed, or the
    // offset from the oldest end would be wrong.
    SQLite::Statement entries(
        db, from == ReadFrom::newest
                ? "SELECT e.id, e.entry_date, e.description FROM journal_entries e "
                  "WHERE e.book_id = ? AND EXISTS (SELECT 1 FROM journal_details d "
                  "WHERE d.entry_id = e.id) "
                  "ORDER BY e.entry_date DESC, e.id DESC LIMIT ? OFFSET ?"
                : "SELECT e.id, e.entry_date, e.description FROM journal_entries e "
                  "WHERE e.book_id = ? AND EXISTS (SELECT 1 FROM journal_details d "
                  "WHERE d.entry_id = e.id) "
                  "ORDER BY e.entry_date ASC, e.id ASC LIMIT ? OFFSET ?");
    entries.bind(1, raw(book));
    entries.bind(2, limit);
    entries.bind(3, skipped);
    while (entries.executeStep()) {
        const std::int64_t id = entries.getColumn(0).getInt64();
        rows.push_back({EntryId{id},
                        storage::text_or_empty(entries.getColumn(1)),
                        storage::optional_text(entries.getColumn(2)),
                        {},
                        {}});
    }
    if (from == ReadFrom::oldest) std::reverse(rows.begin(), rows.end());
    read_page_lines(db, rows);
    return rows;
}

std::int64_t count_entries(SQLite::Database& db, BookId book) {
    SQLite::Statement count(db, "SELECT COUNT(*) FROM journal_entries WHERE book_id = ?");
    count.bind(1, raw(book));
    count.executeStep();
    return count.getColumn(0).getInt64();
}

// SQLite calls this while a statement runs; a nonzero result ends that statement with an interrupt
// error.
int stop_requested(void* stop) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// Whether count still holds for db, whose read transaction is open.
bool still_current(SQLite::Database& db, const EntryCount& count) {
    // The caller dereferences listed without a test of its own, so a count lacking it must be
    // turned down here.
    if (!count.stamp || !count.listed) return false;
    return storage::read_database_stamp(db) == count.stamp;
}

}  // namespace

void read_page_lines(SQLite::Database& db, std::vector<PageRow>& rows) {
    if (rows.empty()) return;
    // Lines arrive by entry id while rows are by date, so each line finds its row through this
    // map.
    QHash<std::int64_t, std::size_t> position;
    for (std::size_t i = 0; i < rows.size(); ++i)
        position.insert(raw(rows[i].id), i);
    // Bound placeholders, one per listed entry: at most a page's worth.
    QString sql = QStringLiteral(
        "SELECT d.entry_id, d.type, a.name, d.amount FROM journal_details d "
        "JOIN accounts a ON a.id = d.account_id WHERE d.entry_id IN (");
    for (std::size_t i = 0; i < rows.size(); ++i)
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    sql += QStringLiteral(") ORDER BY d.entry_id ASC, d.id ASC");
    SQLite::Statement lines(db, storage::utf8(sql));
    for (std::size_t i = 0; i < rows.size(); ++i)
        lines.bind(static_cast<int>(i + 1), raw(rows[i].id));
    while (lines.executeStep()) {
        // The IN list holds only ids from rows, so the lookup cannot miss; a miss would silently
        // give row 0.
        PageRow& row = rows[position.value(lines.getColumn(0).getInt64())];
        const bookkeeping::LineSide side =
            bookkeeping::side_of(storage::bytes_of(lines.getColumn(1)));
        SummaryLine line{storage::text_or_empty(lines.getColumn(2)), lines.getColumn(3).getInt64()};
        // A line of any other type goes to neither side, and the join has already dropped lines
        // without an account row, so an entry can be listed with an empty side.
        if (side == bookkeeping::LineSide::debit) {
            row.debit_lines.push_back(std::move(line));
        } else if (side == bookkeeping::LineSide::credit) {
            row.credit_lines.push_back(std::move(line));
        }
    }
}

// A stop ends the running statement with an error, which SQLiteCpp throws and the catch returns as
// an ordinary failure.
bookkeeping::Result<EntryCount> count_journal_entries(
    const QString& db_path, BookId book, const std::optional<EntryCount>& previous,
    const std::function<void(const EntryCount&)>& entries_known, const std::stop_token& stop) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        sqlite3* handle = db.getHandle();
        // As the snapshot check does: the handler ends a statement between steps, the interrupt
        // one that is waiting; both are gone before the connection closes.
        sqlite3_progress_handler(handle, 1000, &stop_requested,
                                 const_cast<std::stop_token*>(&stop));
        // If the stop came earlier, this callback runs at once with no statement to interrupt, and
        // ending a later one is left to the progress handler.
        const std::stop_callback interrupt(stop, [handle] { sqlite3_interrupt(handle); });
        SQLite::Transaction read(db);
        EntryCount counted{count_entries(db, book), std::nullopt, storage::read_database_stamp(db)};
        // The caller gets the plain count early, with listed still empty, because the second count
        // has to look into journal_details entry by entry.
        if (entries_known) entries_known(counted);
        // An equal stamp lets the earlier listed stand without counting again. The stamp covers
        // the database and not the book, so previous must come from the same book.
        if (previous && previous->listed && previous->stamp && previous->stamp == counted.stamp) {
            counted.listed = previous->listed;
        } else {
            SQLite::Statement listed(db,
                                     "SELECT COUNT(*) FROM journal_entries e WHERE e.book_id = ? "
                                     "AND EXISTS (SELECT 1 FROM journal_details d "
                                     "WHERE d.entry_id = e.id)");
            listed.bind(1, raw(book));
            listed.executeStep();
            counted.listed = listed.getColumn(0).getInt64();
        }
        read.commit();
        return counted;
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

bookkeeping::Result<std::vector<PageRow>> read_journal_page(
    const QString& db_path, BookId book, std::int64_t page_number, int items_per_page,
    const std::optional<EntryCount>& count) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        SQLite::Transaction read(db);
        ReadFrom from = ReadFrom::newest;
        std::int64_t listed = 0;
        // The stamp is compared inside the transaction that also reads the rows, so listed holds
        // for exactly the rows being paged. Without a usable count the page is read from the
        // newest end, which needs no total.
        if (count && still_current(db, *count)) {
            const std::int64_t newer =
                (std::max<std::int64_t>(page_number, 1) - 1) * items_per_page;
            listed = *count->listed;
            // Compares the entries older than the page with the newer ones. With 1000 listed at 20
            // a page, page 45 has 880 newer and 100 older and is read from the oldest end; page 10
            // has 180 and 800 and is read from the newest.
            if (newer > 0 && listed - newer - items_per_page < newer) from = ReadFrom::oldest;
        }
        auto rows = read_page_rows(db, book, page_number, items_per_page, from, listed);
        read.commit();
        return rows;
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

// Takes listed as given and compares no stamp. When reading from the oldest end it must match the
// book's current count, or the page shifts by the difference; from the newest end it is not used.
bookkeeping::Result<std::vector<PageRow>> read_journal_page_from(const QString& db_path,
                                                                 BookId book,
                                                                 std::int64_t page_number,
                                                                 ReadFrom from, std::int64_t listed,
                                                                 int items_per_page) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        return read_page_rows(db, book, page_number, items_per_page, from, listed);
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

bookkeeping::Result<JournalPage> load_journal_page(const QString& db_path, BookId book,
                                                   std::int64_t requested_page,
                                                   int items_per_page) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        JournalPage page;
        page.entry_count = count_entries(db, book);
        page.total_pages = total_pages_for(page.entry_count, items_per_page);
        // A request outside the range lands on the nearest page: with 3 pages, 99 becomes 3 and 0
        // becomes 1. The rows are read for this corrected number, so they agree with current_page.
        page.current_page = std::clamp<std::int64_t>(requested_page, 1, page.total_pages);
        page.rows =
            read_page_rows(db, book, page.current_page, items_per_page, ReadFrom::newest, 0);
        return page;
    } catch (const std::exception& e) {
        return db_diagnostic(e);
    }
}

// Lines of 500 for A and 300 for B give the prefix followed by "A 500 / B 300". A side without
// lines gives an empty text, without even the prefix.
QString side_summary(const QString& prefix, const std::vector<SummaryLine>& lines) {
    if (lines.empty()) return QString();
    QStringList parts;
    parts.reserve(static_cast<qsizetype>(lines.size()));
    for (const SummaryLine& line : lines)
        parts.append(line.account_name + QLatin1Char(' ') +
                     bookkeeping::format_grouped(line.amount));
    return prefix + parts.join(QStringLiteral(" / "));
}

}  // namespace journal
