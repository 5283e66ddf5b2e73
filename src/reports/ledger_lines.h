#pragma once

// What the whole ledger and the ledger read page by page share: the account, its balance carried
// forward, and how one line of the account becomes a ledger line.

#include "reports/book_reader.h"
#include "reports/ledger.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QHash>

#include <cstdint>
#include <vector>

namespace reports {

bookkeeping::Failure ledger_overflow();
bookkeeping::Failure ledger_too_long();
// What a failure of the database while a ledger is read begins with.
QString ledger_read_failure();

struct LedgerAccount {
    std::int64_t id = 0;
    bool debit_normal = false;
};

// The book and account code of the request, checked before any connection opens; fills in the
// ledger's period. Failures: no_account_chosen(), "エラー" (no such account).
Result<std::pair<BookId, std::int64_t>> check_request(const LedgerRequest& request, Ledger& ledger);

// Finds the account by its code and sets the ledger's account and balance carried forward.
// Failures: "エラー" (no such account, a balance beyond the 64-bit range).
Result<LedgerAccount> begin_ledger(const BookReader& reader, std::int64_t code, Ledger& ledger);

// How many of the ledger's lines are read, and about how many there are (0 while not known): set
// by the reading, read by whoever shows its progress.
struct LinesRead {
    std::int64_t done = 0;
    std::int64_t total = 0;
};

// keep_going asked with the count of lines read, whatever the asker says: SQLite asks now and then
// while it works, knowing nothing of lines. Empty when keep_going is.
bookkeeping::Progress counting(const bookkeeping::Progress& keep_going, const LinesRead& lines);

// Appends every line of the account in the ledger's period, with the running balance from the
// balance carried forward on. Failures: ledger_too_long(), ledger_overflow().
Status read_all_lines(const BookReader& reader, const LedgerAccount& account, Ledger& ledger,
                      LinesRead& progress);

// Counter-accounts as indexes into the ledger's names, each name read once. The indexes found so
// far live with the caller, so that the pages of one ledger share them.
class CounterNames {
  public:
    CounterNames(SQLite::Database& db, std::vector<QString>& names,
                 QHash<std::int64_t, std::int32_t>& indexes, std::int32_t& compound);
    std::int32_t compound();
    std::int32_t account(std::int64_t id);

  private:
    std::int32_t add(const QString& name);

    SQLite::Statement query_;
    std::vector<QString>& names_;
    QHash<std::int64_t, std::int32_t>& indexes_;
    std::int32_t& compound_;
};

// The columns every query of ledger lines gives, in this order.
#define PLOVANE_LEDGER_LINE_COLUMNS                                                             \
    "e.entry_date, e.description, d.type, d.amount,"                                            \
    " (SELECT CASE COUNT(*) WHEN 0 THEN NULL WHEN 1 THEN MAX(o.account_id) ELSE 'compound' END" \
    "    FROM journal_details o WHERE o.entry_id = d.entry_id AND o.type <> d.type),"           \
    " e.id, d.id"

// Appends the line a statement of those columns is on, with the running balance after it.
// Failures: ledger_too_long(), ledger_overflow().
Status append_line(SQLite::Statement& lines, bool debit_normal, Ledger& ledger,
                   std::int64_t& balance, CounterNames& counters);

}  // namespace reports
