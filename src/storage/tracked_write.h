#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace storage {

// The file change counter in the database header, which SQLite moves on with every committed
// write outside WAL mode. Read through the connection's own handle of the file under the shared
// lock it takes here, so it must be called inside a read or write transaction before the
// connection has written anything. None in WAL mode or when the header cannot be read.
std::optional<std::uint32_t> read_change_counter(SQLite::Database& db);

// The database file a connection has open, as SQLite names it: the key every cache of the
// database's contents is filed under.
QString database_file(SQLite::Database& db);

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
    QString database;                  // database_file()
    std::uint32_t counter_before = 0;  // the change counter the write began from
    std::vector<LineChange> lines;
    std::vector<std::int64_t> entries;  // ids of entries added, changed or deleted
};

using WriteListener = std::function<void(const WriteRecord&)>;

// Listeners are told of every tracked write after it has committed, on the writing thread. A
// listener stays for the life of the process.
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

    // Commits the transaction; the listeners hear of it only when the commit succeeded.
    void commit(SQLite::Transaction& transaction);

  private:
    SQLite::Database& db_;
    std::optional<std::uint32_t> counter_before_;
};

}  // namespace storage
