#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/line_side.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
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

// The same, telling keep_going how many lines are read of about how many; none when it said stop.
Result<std::optional<Ledger>> read_ledger(const QString& db_path, const LedgerRequest& request,
                                          const bookkeeping::Progress& keep_going);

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

}  // namespace reports
