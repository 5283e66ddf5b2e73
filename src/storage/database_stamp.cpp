#include "storage/database_stamp.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace storage {

namespace {

std::uint32_t big_endian(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

#ifdef _WIN32
std::optional<FileIdentity> identity_of(sqlite3* handle) {
    HANDLE file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_WIN32_GET_HANDLE, &file) != SQLITE_OK ||
        !file || file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}
#else
// SQLite keeps its descriptor to itself, so the path is looked up instead, and then SQLite is
// asked whether its open file is still the one at the path: looked up in that order, the two
// agree on one file.
std::optional<FileIdentity> identity_of(sqlite3* handle) {
    const char* name = sqlite3_db_filename(handle, "main");
    struct stat status {};
    if (!name || !*name || ::stat(name, &status) != 0) return std::nullopt;
    int moved = 1;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}
#endif

}  // namespace

std::optional<DatabaseStamp> read_database_stamp(SQLite::Database& db) {
    // Any read of the schema takes the shared lock, under which no other connection can commit.
    db.execAndGet("SELECT COUNT(*) FROM sqlite_schema");
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) !=
            SQLITE_OK ||
        !file || !file->pMethods) {
        return std::nullopt;
    }
    unsigned char h[100] = {};
    sqlite3_int64 bytes = 0;
    if (file->pMethods->xRead(file, h, sizeof h, 0) != SQLITE_OK ||
        file->pMethods->xFileSize(file, &bytes) != SQLITE_OK) {
        return std::nullopt;
    }
    if (h[18] == 2 || h[19] == 2) return std::nullopt;
    const auto identity = identity_of(db.getHandle());
    if (!identity) return std::nullopt;
    DatabaseStamp stamp;
    stamp.counter = big_endian(h + 24);
    stamp.bytes = bytes;
    // The header's page count holds only when written by the write that set the counter.
    const std::uint32_t page_size = (std::uint32_t{h[16]} << 8) | h[17];
    if (big_endian(h + 92) == stamp.counter && big_endian(h + 28) != 0) {
        stamp.pages = big_endian(h + 28);
    } else {
        stamp.pages = bytes / (page_size == 1 ? 65536 : std::max<std::uint32_t>(page_size, 1));
    }
    stamp.identity = *identity;
    return stamp;
}

QString database_key(const QString& db_path) {
    const QFileInfo info(db_path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

QString database_key(SQLite::Database& db) {
    const char* name = sqlite3_db_filename(db.getHandle(), "main");
    return database_key(name ? QString::fromUtf8(name) : QString());
}

}  // namespace storage
