#include "bookfile_harness.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

int out_of_time(void* deadline) {
    return Clock::now() > *static_cast<Clock::time_point*>(deadline) ? 1 : 0;
}

// printf('%.*c', n, 'x') loops n times inside one call, where no progress handler can stop it.
int deny_printf(void*, int action, const char*, const char* function, const char*, const char*) {
    if (action == SQLITE_FUNCTION && function &&
        (sqlite3_stricmp(function, "printf") == 0 || sqlite3_stricmp(function, "format") == 0)) {
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// Runs the input as SQL statement by statement, skipping any that fail, and gives back the
// database it built. It lives in memory only, so ATTACH or VACUUM INTO in the input cannot
// reach the disk.
QByteArray build(const std::string& script) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2("/built.accbook", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        "memdb") != SQLITE_OK) {
        fuzz_bookfile::fail("could not open a memory database");
    }
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 2'000'000);
    sqlite3_exec(db, "PRAGMA max_page_count = 2048;", nullptr, nullptr, nullptr);
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(200);
    sqlite3_progress_handler(db, 1000, out_of_time, &deadline);
    sqlite3_set_authorizer(db, deny_printf, nullptr);

    const char* next = script.c_str();
    const char* const end = next + script.size();
    while (next < end && *next) {
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, next, static_cast<int>(end - next), &statement, &tail) !=
            SQLITE_OK) {
            // Go on after the next ';' so one bad statement does not waste the rest.
            const char* semicolon = std::find(next, end, ';');
            next = semicolon == end ? end : semicolon + 1;
            continue;
        }
        next = tail;
        if (!statement) continue;
        while (sqlite3_step(statement) == SQLITE_ROW && Clock::now() <= deadline) {
        }
        sqlite3_finalize(statement);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);

    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db, "main", &size, 0);
    QByteArray file(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    sqlite3_free(bytes);
    sqlite3_close(db);
    return file;
}

}  // namespace

// SQL that builds a book file: whatever it makes, opening it never crashes or hangs, and a
// refused file changes nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string script(reinterpret_cast<const char*>(data), size);
    fuzz_bookfile::import_and_check(build(script));
    return 0;
}
