#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "storage/database_stamp.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace SQLite {
class Database;
}

namespace journal {

inline constexpr int ITEMS_PER_PAGE = 50;

// Pages needed for count entries: at least 1.
std::int64_t total_pages_for(std::int64_t entry_count, int items_per_page = ITEMS_PER_PAGE);

// One line of a listed entry as its card shows it.
struct SummaryLine {
    QString account_name;
    std::int64_t amount = 0;
    friend bool operator==(const SummaryLine&, const SummaryLine&) = default;
};

// One listed entry, with each side's lines by ascending line id.
struct PageRow {
    EntryId id;
    QString entry_date;
    std::optional<QString> description;
    std::vector<SummaryLine> debit_lines;
    std::vector<SummaryLine> credit_lines;
    friend bool operator==(const PageRow&, const PageRow&) = default;
};

struct JournalPage {
    std::int64_t entry_count = 0;
    std::int64_t total_pages = 1;
    std::int64_t current_page = 1;  // the requested page, moved back onto the last page
    std::vector<PageRow> rows;      // newest first, then higher id first
};

// The book's entries counted as the page label counts them (all of them) and as the journal lists
// them (those with lines), with the stamp of the database both hold for: a page read in that same
// state may be read from the old end.
struct EntryCount {
    std::int64_t entries = 0;
    std::optional<std::int64_t> listed;           // none until counted
    std::optional<storage::DatabaseStamp> stamp;  // none in WAL mode: then never current
    friend bool operator==(const EntryCount&, const EntryCount&) = default;
};

// Counts the book's entries: one pass over the book's index range, so it alone grows with the
// book; entries_known is told that number (listed none) before the listed entries are counted,
// which looks up every entry's lines and takes several times longer. previous, a count of the same
// book, gives the listed number when the database is unchanged since. A stop request ends the
// count at once. Failure: a "DBエラー: {error}" diagnostic.
bookkeeping::Result<EntryCount> count_journal_entries(
    const QString& db_path, BookId book, const std::optional<EntryCount>& previous = std::nullopt,
    const std::function<void(const EntryCount&)>& entries_known = {},
    const std::stop_token& stop = {});

// One page of the entries that have lines, without counting, so that it costs the same in a book
// of any size: the page's entry ids are chosen first and the lines are read for those alone.
// Given a count still current (the database unchanged since it was taken), a page nearer the
// oldest entry is read from that end, ascending, and turned round: the same rows. A page past the
// end is empty. Failure: a "DBエラー: {error}" diagnostic.
bookkeeping::Result<std::vector<PageRow>> read_journal_page(
    const QString& db_path, BookId book, std::int64_t page_number,
    int items_per_page = ITEMS_PER_PAGE, const std::optional<EntryCount>& count = std::nullopt);

// Where a page's entries are counted from: past the newer pages (OFFSET over the newest first),
// or, with the number of listed entries, past the older ones.
enum class ReadFrom { newest, oldest };

// The page read from the end given, whatever its cost; listed must be the number of listed
// entries now when reading from the oldest. read_journal_page chooses the end.
bookkeeping::Result<std::vector<PageRow>> read_journal_page_from(
    const QString& db_path, BookId book, std::int64_t page_number, ReadFrom from,
    std::int64_t listed, int items_per_page = ITEMS_PER_PAGE);

// Fills each row's lines (both sides, by ascending line id, as a card shows them) for those
// entries alone, in one statement on db. Throws as SQLiteCpp does.
void read_page_lines(SQLite::Database& db, std::vector<PageRow>& rows);

// The count and one page, the requested page moved back onto the last one.
bookkeeping::Result<JournalPage> load_journal_page(const QString& db_path, BookId book,
                                                   std::int64_t requested_page,
                                                   int items_per_page = ITEMS_PER_PAGE);

// A card's summary of one side: the prefix ("(借) " or "(貸) "), then "{account name} {amount}"
// for each line, the amount grouped, joined with " / "; empty when the side has no line.
QString side_summary(const QString& prefix, const std::vector<SummaryLine>& lines);

}  // namespace journal
