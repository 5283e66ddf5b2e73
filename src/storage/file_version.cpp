/*
 * Reads the change counter and size of an open database through SQLite's own file object, giving
 * none where they cannot be had.
 */
#include "storage/file_version.h"

#include <sqlite3.h>

namespace storage {

std::optional<FileVersion> file_version(SQLite::Database& db) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        !file || !file->pMethods) {
        return std::nullopt;
    }
    // Just long enough to reach the end of the change counter, which fills bytes 24 to 27.
    unsigned char h[28] = {};
    sqlite3_int64 bytes = 0;
    if (file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK ||
        file->pMethods->xFileSize(file, &bytes) != SQLITE_OK) {
        return std::nullopt;
    }
    // Bytes 18 and 19 are the write and read format versions; 2 marks WAL mode.
    if (h[18] == 2 || h[19] == 2) return std::nullopt;
    // Stored big-endian: bytes 0, 0, 1, 2 give 258.
    const std::uint32_t counter = (std::uint32_t{h[24]} << 24) | (std::uint32_t{h[25]} << 16) |
                                  (std::uint32_t{h[26]} << 8) | std::uint32_t{h[27]};
    return FileVersion{counter, bytes};
}

}  // namespace storage
