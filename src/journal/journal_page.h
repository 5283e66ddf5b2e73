#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <cstdint>
#include <optional>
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

// The number of the book's entries, which the page label needs: one pass over the book's index
// range, so it alone grows with the book. Failure: a "DBエラー: {error}" diagnostic.
bookkeeping::Result<std::int64_t> count_journal_entries(const QString& db_path, BookId book);

// One page of the entries that have lines, without counting, so that it costs the same in a book
// of any size: the page's entry ids are chosen first and the lines are read for those alone.
// A page past the end is empty. Failure: a "DBエラー: {error}" diagnostic.
bookkeeping::Result<std::vector<PageRow>> read_journal_page(const QString& db_path, BookId book,
                                                            std::int64_t page_number,
                                                            int items_per_page = ITEMS_PER_PAGE);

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
