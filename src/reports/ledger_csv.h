#pragma once

#include "bookkeeping/progress.h"
#include "reports/ledger.h"

#include <optional>

namespace reports {

// Writes the ledger's CSV file: account, period, an empty record, the header, the balance carried
// forward, then one record per line. Failure: "エクスポートエラー", also for the application
// database at db_path as the target.
Status export_ledger_csv(const QString& db_path, const QString& path, const Ledger& ledger);

// The same, telling keep_going how many records of how many are written. None when it said stop:
// then no file is made, and one already at path stays as it was.
Result<std::optional<bookkeeping::Done>> export_ledger_csv(const QString& db_path,
                                                           const QString& path,
                                                           const Ledger& ledger,
                                                           const bookkeeping::Progress& keep_going);

}  // namespace reports
