#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

#include <cstdint>
#include <optional>

namespace storage {

// Which file a path led to: device and inode on POSIX, volume serial number and file index on
// Windows. A file renamed into the database's place has another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The state of the database a connection reads, told without reading it all. SQLite adds one to
// the change counter with every committed write that changes a page (outside WAL mode); the page
// count, the size and the file's identity keep another file from passing for the one read before
// (a copy with changes of its own renamed over it, as a sync tool or a hand-restored copy does).
// Every kept figure of the database is trusted only while its stamp is the one read now. What
// passes unseen is a file written over in place with the same counter, size and page count.
struct DatabaseStamp {
    std::uint32_t counter = 0;
    std::int64_t pages = 0;
    std::int64_t bytes = 0;
    FileIdentity identity;
    friend bool operator==(const DatabaseStamp&, const DatabaseStamp&) = default;
};

// The main database's stamp, read through SQLite's own handle of the file: opening and closing a
// second handle would drop the process's POSIX locks on it. It reads the schema first, so the
// caller's transaction holds the shared lock and no write is halfway; call it before the
// connection writes anything. None in WAL mode, which keeps no counter, when the header cannot be
// read, or when the file at the path is no longer the one the connection has open.
std::optional<DatabaseStamp> read_database_stamp(SQLite::Database& db);

// The key every kept figure of a database is filed under: its path with links resolved, however
// it was spelled.
QString database_key(const QString& db_path);
QString database_key(SQLite::Database& db);

}  // namespace storage
