#pragma once

#include "storage/database_stamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace storage {

// The journal lines one committed write of this program added (count 1) or took away (count -1),
// grouped by the line's book, account, month text (the first seven characters of the entry's
// date) and type. Amounts are in SplitSum's parts, so no sum can overflow.
struct LineChange {
    std::int64_t book = 0;
    std::int64_t account = 0;
    std::string month;
    bool odd_date = false;  // the entry's date is not text: no month can be told
    std::string type;
    std::int64_t high = 0;
    std::int64_t low = 0;
    std::int64_t lines = 0;
};

struct WriteRecord {
    QString database;      // database_key()
    DatabaseStamp before;  // the state the write began from
    DatabaseStamp after;   // the state its commit left, read in the file
    std::vector<LineChange> lines;
    std::vector<std::int64_t> entries;  // ids of entries added, changed or deleted
};

using WriteListener = std::function<void(const WriteRecord&)>;

// Listeners are told of every tracked write whose commit changed the file, after the commit, on
// the writing thread; a commit that wrote no page (nothing changed, or rows set to what they held)
// leaves the stamp as it was and is told to nobody. A listener stays for the life of the process.
void add_write_listener(WriteListener listener);

// Follows one write transaction of the program's own, so that what it changed can be handed to
// the caches of the database's contents instead of their reading the book again. Construct it
// right after the transaction begins, before anything is written; commit through it. A write
// that is not tracked is still safe: the caches see the change counter move by more than they
// were told and read the book again.
class TrackedWrite {
  public:
    explicit TrackedWrite(SQLite::Database& db);
    TrackedWrite(const TrackedWrite&) = delete;
    TrackedWrite& operator=(const TrackedWrite&) = delete;

    // Commits the transaction; the listeners hear of it only when the commit succeeded and
    // changed the file. Throws only when the commit fails.
    void commit(SQLite::Transaction& transaction);

  private:
    SQLite::Database& db_;
    std::optional<DatabaseStamp> before_;
};

}  // namespace storage
