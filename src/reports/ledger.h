#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/line_side.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "storage/database_stamp.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <QHash>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace reports {

using bookkeeping::Result;
using bookkeeping::Status;

// The account and period a ledger is asked for. Dates are "yyyy-MM-dd" text; a period without a
// start or an end runs from the earliest or to the latest date.
struct LedgerRequest {
    std::optional<QString> account;  // an account label or a bare code; none when none is chosen
    std::optional<QString> start_date;
    std::optional<QString> end_date;
    OptionalBookId book_id;
};

// Where a text of the ledger lies in its UTF-8 store.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// One line of the account within the period. Its texts live in the ledger's store, so a ledger
// of a hundred thousand lines costs a few tens of bytes a line besides the descriptions' own
// bytes, and reading it allocates nothing per line.
struct LedgerTransaction {
    std::int64_t amount = 0;
    std::int64_t balance = 0;  // running balance after this line
    TextRef entry_date;
    TextRef description;
    std::int32_t counter = -1;  // index into counter_names; -1 when no account is on the other side
    bookkeeping::LineSide side = bookkeeping::LineSide::other;
    bool has_description = false;
};

struct Ledger {
    std::int64_t account_code = 0;
    QString account_name;
    QString start_date;
    QString end_date;
    std::int64_t opening_balance = 0;
    bool is_debit_balance_account = false;
    std::vector<LedgerTransaction> transactions;
    std::vector<QString> counter_names;  // counter-accounts' names, and "複合仕訳"
    QByteArray texts;                    // dates and descriptions, UTF-8

    QString entry_date(const LedgerTransaction& t) const;
    // "{description} ({other_account_display})", leaving out whichever part is missing.
    QString full_desc(const LedgerTransaction& t) const;
};

// The ledger of the request's account over its period: the balance carried forward from before
// the start date, then every line of the account in the period by date, entry and line, each
// with its counter-account and running balance. Read on one connection in one read transaction.
// Failures: no_account_chosen(), "エラー" (no such account; a total beyond the 64-bit range),
// "データベースエラー".
Result<Ledger> get_ledger_data(const QString& db_path, const LedgerRequest& request);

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

// The "入力エラー" for a ledger asked for without an account, which comes before any complaint
// about the period.
bookkeeping::Failure no_account_chosen();

// "{description} ({counter})", leaving out whichever part is empty. The one rule behind the
// screen's text (QString) and the CSV's (UTF-8 bytes, since a QString per line would cost the
// export more than the rest of its work).
template <class Text, class View>
void append_full_description(Text& out, View description, View counter) {
    out.append(description);
    if (counter.isEmpty()) return;
    if (!description.isEmpty()) out.append(' ');
    out.append('(');
    out.append(counter);
    out.append(')');
}

// Writes the ledger's CSV file: account, period, an empty record, the header, the balance carried
// forward, then one record per line. Failure: "エクスポートエラー", also for the application
// database at db_path as the target.
Status export_ledger_csv(const QString& db_path, const QString& path, const Ledger& ledger);

}  // namespace reports
