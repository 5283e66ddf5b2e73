#pragma once

#include "bookkeeping/csv.h"
#include "bookkeeping/result.h"

#include <QString>

#include <functional>

namespace storage {

// Refuses a CSV target that is a file the program owns (see export_target), which an export
// would otherwise replace. Exports that read long before they write ask this first;
// write_csv_file asks it again. Failure: "エクスポートエラー".
bookkeeping::Status check_csv_target(const QString& db_path, const QString& path);

// Creates (or empties and rewrites) the file at path, or at the file its links lead to, with the
// byte-order mark and the records that write_records emits, unless it abandons the writer (then
// no file is made and one already there stays as it was). The file is written beside the target
// and replaces it only once every byte is written; where no file can be made beside it, nothing is
// written at all. Failure: "エクスポートエラー", for a file the program owns as target or with
// the system's description of what went wrong.
bookkeeping::Status write_csv_file(
    const QString& db_path, const QString& path,
    const std::function<void(bookkeeping::CsvWriter&)>& write_records);

}  // namespace storage
