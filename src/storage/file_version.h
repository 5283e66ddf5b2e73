#pragma once

#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <optional>

namespace storage {

// What a database file's header says about its state: SQLite adds one to the change counter with
// every committed write (outside WAL mode), and the size catches a file put in its place.
struct FileVersion {
    std::uint32_t change_counter = 0;
    std::int64_t bytes = 0;
    friend bool operator==(const FileVersion&, const FileVersion&) = default;
};

// The main database's version, read through SQLite's own handle of the file (a second handle
// would drop the process's locks on it when closed). The caller holds a read transaction that has
// read something, so no write is halfway. None in WAL mode, which keeps no counter, or when the
// header cannot be read.
std::optional<FileVersion> file_version(SQLite::Database& db);

}  // namespace storage
