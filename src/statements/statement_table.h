#pragma once

#include "statements/money.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace statements {

// What a row is, which decides its look on screen and on paper.
enum class RowKind {
    section,   // 資産の部: a heading over groups
    heading,   // a category or subcategory over its accounts
    account,   // one account
    subtotal,  // a group's total
    stage,     // a staged profit (売上総利益, ...) or a line of its own (繰越利益)
    total,     // 資産合計, 合計, 当期純利益
    warning,   // 貸借差額: shown in red
};

struct StatementRow {
    RowKind kind = RowKind::account;
    QString label;
    int indent = 0;                           // levels under its heading
    std::vector<std::optional<Money>> cells;  // one per column; none leaves the cell blank
    bool red = false;

    friend bool operator==(const StatementRow&, const StatementRow&) = default;
};

// A statement as screen, CSV and PDF all show it: a label column and its figures.
struct StatementTable {
    QString label_header;
    QStringList columns;
    std::vector<StatementRow> rows;
};

}  // namespace statements
