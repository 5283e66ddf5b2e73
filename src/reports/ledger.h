#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace reports {

using bookkeeping::Result;
using bookkeeping::Status;

// What the ledger view's widgets hold when a ledger is asked for.
struct LedgerRequest {
    QString account_text;
    QString start_text;
    std::optional<QDate> start_date;
    QString end_text;
    std::optional<QDate> end_date;
    OptionalBookId book_id;
};

// Where a text of the ledger lies in its UTF-8 store.
struct TextRef {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A line's type: "debit", "credit", or any other text, which only a book file can bring and
// which fills neither column and moves no balance, as in the trial balance.
enum class LineSide : std::uint8_t { debit, credit, other };

// One line of the account within the period. Its texts live in the ledger's store, so a ledger
// of a hundred thousand lines costs a few tens of bytes a line besides the descriptions' own
// bytes, and reading it allocates nothing per line.
struct LedgerTransaction {
    std::int64_t amount = 0;
    std::int64_t balance = 0;  // running balance after this line
    TextRef entry_date;
    TextRef description;
    std::int32_t counter = -1;  // index into counter_names; -1 when no account is on the other side
    LineSide side = LineSide::other;
    bool has_description = false;
};

struct Ledger {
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

// The ledger of the account named by the request's text over its period: the balance carried
// forward from before the start date, then every line of the account in the period by date,
// entry and line, each with its counter-account and running balance. Read on one connection in
// one read transaction. Failures: "入力エラー" (no account chosen, a date that is no date),
// "エラー" (no such account; a total beyond the 64-bit range), "データベースエラー".
Result<Ledger> get_ledger_data(const QString& db_path, const LedgerRequest& request);

// "{description} ({counter})", leaving out whichever part is missing.
QString full_description(const QString& description, const QString& counter_account);

// Writes the ledger's CSV file: account, period, an empty record, the header, the balance carried
// forward, then one record per line. Failure: "エクスポートエラー".
Status export_ledger_csv(const QString& path, const Ledger& ledger);

}  // namespace reports
