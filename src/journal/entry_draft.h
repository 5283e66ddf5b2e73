#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace journal {

// One line as the user left it: the selector's text and the amount field's text.
struct DraftLine {
    QString account;
    QString amount;
    friend bool operator==(const DraftLine&, const DraftLine&) = default;
};

// What the editor holds when "保存" is pressed. date_text is empty when the picker shows no
// valid date.
struct EntryDraft {
    QString date_text;
    QString description;
    std::vector<DraftLine> debit_lines;
    std::vector<DraftLine> credit_lines;
    friend bool operator==(const EntryDraft&, const EntryDraft&) = default;
};

struct CheckedLine {
    AccountId account;
    std::int64_t amount;
    friend bool operator==(const CheckedLine&, const CheckedLine&) = default;
};

struct CheckedEntry {
    std::vector<CheckedLine> debit_lines;
    std::vector<CheckedLine> credit_lines;
    std::int64_t total = 0;
};

// The checks that need no database: date and description present, a line on each side.
bookkeeping::Status check_header(const EntryDraft& draft);

// The account with this code in the entry's book, or none.
using AccountLookup = std::function<std::optional<AccountId>(std::int64_t code)>;

// Checks every debit line, then every credit line, stopping at the first offending one, then
// compares the totals. The lookup runs only for lines whose amount passed, in on-screen order.
bookkeeping::Result<CheckedEntry> check_lines(const EntryDraft& draft,
                                              const AccountLookup& find_account);

}  // namespace journal
