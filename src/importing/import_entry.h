#pragma once

#include "bookkeeping/ids.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace importing {

struct ImportLine {
    AccountId account;
    bool debit = true;
    std::int64_t amount = 0;
    friend bool operator==(const ImportLine&, const ImportLine&) = default;
};

// An entry ready to be written: debit lines, then credit lines, each in its order.
struct ImportEntry {
    QString date;                        // "yyyy-MM-dd"
    std::optional<QString> description;  // none: no description
    std::vector<ImportLine> lines;
    friend bool operator==(const ImportEntry&, const ImportEntry&) = default;
};

}  // namespace importing
