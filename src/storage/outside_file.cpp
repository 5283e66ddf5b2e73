/*
 * Puts its limits on one open connection through SQLite's C handle; they last as long as that
 * connection and are not stored in the file, so every new connection needs its own call.
 */
#include "storage/outside_file.h"

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

namespace storage {

void distrust_outside_file(SQLite::Database& db, OutsideFile how, int max_value_bytes) {
    sqlite3* handle = db.getHandle();
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    if (max_value_bytes > 0) sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, max_value_bytes);
    if (how == OutsideFile::alone) {
        sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        // With a limit of 0 every ATTACH fails, which the attached kind still needs.
        sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
        db.exec("PRAGMA query_only = ON;");
    }
}

}  // namespace storage
