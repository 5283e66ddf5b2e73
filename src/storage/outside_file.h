#pragma once

namespace SQLite {
class Database;
}

namespace storage {

// How a connection meets a database file the program did not write itself (a book file being
// opened, a snapshot that may have been replaced by hand).
enum class OutsideFile {
    // The connection holds only that file, and only reads it.
    alone,
    // The application database's own connection, which attaches that file; the application's
    // triggers keep working.
    attached,
};

// Keeps such a file from running code of its own or growing the work without bound: defensive
// mode, no function its schema names is trusted, no view runs, no extension loads; alone, no
// trigger runs either, nothing is attached and nothing is written. max_value_bytes, when above 0,
// caps every text and blob.
void distrust_outside_file(SQLite::Database& db, OutsideFile how, int max_value_bytes = 0);

}  // namespace storage
