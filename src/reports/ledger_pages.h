#pragma once

#include "reports/ledger.h"
#include "storage/database_stamp.h"

#include <QHash>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace reports {

// How a ledger read page by page begins: the lines of its first page, and which accounts are read
// whole through their own index instead of by walking the book's entries by date: those with at
// most whole_account_lines lines in all, and those whose first page would walk more of the book's
// lines than the account has. 0 walks every account (tests of the walk).
struct LedgerPaging {
    int first_lines = 100;
    std::int64_t whole_account_lines = 20000;
};

// Where a ledger read page by page goes on: after the last line read (date, entry, line), with the
// balance after it, in the state of the database it was begun in. Made by open_ledger only.
struct LedgerCursor {
    BookId book{0};
    std::int64_t account_id = 0;
    bool debit_normal = false;
    storage::DatabaseStamp stamp;  // the state the ledger was begun in
    std::string start;
    std::string end;
    std::vector<std::string> months;  // month texts with lines of the account, in order
    std::size_t month = 0;            // the month the next page starts in
    bool after_line = false;          // whether a line was read, so the key below holds
    std::string after_date;
    std::int64_t after_entry = 0;
    std::int64_t after_id = 0;
    std::int64_t balance = 0;
    QHash<std::int64_t, std::int32_t> counters;  // account id -> index into counter_names
    std::int32_t compound = -1;
    bool complete = false;  // no line is left
};

// A ledger begun: its figures and first lines, and where it goes on, none when it is complete.
struct LedgerOpening {
    Ledger ledger;
    std::optional<LedgerCursor> more;
};

// The ledger of the request as get_ledger_data reads it, but begun: when the month sums kept for
// the database match it, the balance carried forward comes from them and only the first lines are
// read; the rest follow page by page through read_ledger_page. Otherwise (or for an account with
// few lines) the ledger is read whole. None when keep_going said stop. Same failures as
// get_ledger_data.
Result<std::optional<LedgerOpening>> open_ledger(const QString& db_path,
                                                 const LedgerRequest& request,
                                                 const LedgerPaging& paging = {},
                                                 const bookkeeping::Progress& keep_going = {});

enum class PageRead { read, changed };

// Appends up to limit further lines to ledger, each with its running balance, and moves the cursor
// on past them. `changed` when the database was written since the ledger was begun: nothing is
// appended, and the ledger must be begun again, so that no balance mixes two states. Failures:
// "エラー" (a total beyond the 64-bit range, too long), "データベースエラー".
Result<PageRead> read_ledger_page(const QString& db_path, LedgerCursor& cursor, Ledger& ledger,
                                  int limit);

}  // namespace reports
