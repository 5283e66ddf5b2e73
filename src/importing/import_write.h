#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "importing/import_entry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace importing {

struct ImportOutcome {
    std::int64_t written = 0;
    bool stopped = false;  // the user stopped it: nothing was written
    friend bool operator==(const ImportOutcome&, const ImportOutcome&) = default;
};

// Writes every entry into the book in one transaction that commits once, after checking that
// every account is the book's. Stopped or failed, nothing is written. Failures: "エラー" for an
// account no longer in the book, "データベースエラー", "取り込みに失敗しました: {error}".
bookkeeping::Result<ImportOutcome> write_entries(const QString& db_path, BookId book,
                                                 const std::vector<ImportEntry>& entries,
                                                 const bookkeeping::Progress& progress = {});

}  // namespace importing
