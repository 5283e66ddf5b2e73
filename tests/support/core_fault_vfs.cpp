/*
 * Wraps SQLite's default VFS in a shim that passes calls on to it and can turn a chosen open,
 * read, write, sync or lock into an error or a process kill. install() runs during static
 * initialization, so later connections go through x_open, which attaches the shim's method table
 * to the file. From there the counted calls ask hit() before they forward, and hit() judges them
 * against the one shared State that arm(), arm_crash() and count() replace. A test arms, runs its
 * action on the same thread, then reads fired() or operations(), before or after disarm().
 */
#include "support/core_fault_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace fault_vfs {

namespace {

// The journal view counts entries on a worker thread while tests run, so the state is shared:
// it sits behind a mutex, and an armed fault counts and fires only on the thread that armed it,
// which keeps the Nth operation the Nth of the action under test.
struct State {
    bool armed = false;
    std::thread::id thread;
    Op op = Op::read;
    int nth = 0;
    int seen = 0;
    bool persistent = false;
    bool fired = false;
    bool crash = false;
};

std::mutex mutex;
State state;
// Kept atomic and outside the mutex, because files open and close on whatever thread uses them,
// whether or not a fault is armed.
std::atomic<int> open_file_count{0};
sqlite3_vfs* real_vfs = nullptr;
// SQLite keeps the pointer it is given at registration, so this must live as long as the process.
sqlite3_vfs shim_vfs;

// True when this operation must fail.
bool hit(Op op) {
    const std::lock_guard lock(mutex);
    if (!state.armed || state.op != op || state.thread != std::this_thread::get_id()) return false;
    ++state.seen;
    if (state.seen == state.nth || (state.persistent && state.seen > state.nth)) {
        // SIGKILL cannot be caught, so no destructor, rollback or close runs, and the files stay
        // as the earlier operations left them. The process ends here, so fired is not set in a
        // crash run.
        if (state.crash) ::raise(SIGKILL);
        state.fired = true;
        return true;
    }
    return false;
}

// The part of an open file that belongs to the shim. base must stay the first member, since SQLite
// holds a pointer to it that real_of() casts back to File.
struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real_of(sqlite3_file* f) {
    return reinterpret_cast<File*>(f)->real;
}

// The count drops whatever the real close returns, because SQLite gives up the handle even after
// an error.
int x_close(sqlite3_file* f) {
    sqlite3_file* real = real_of(f);
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    --open_file_count;
    return rc;
}
int x_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    if (hit(Op::read)) return SQLITE_IOERR_READ;
    return real_of(f)->pMethods->xRead(real_of(f), buffer, amount, offset);
}
int x_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    // A failed write reports a full disk rather than an I/O error, so this fault takes SQLite's
    // disk-full path.
    if (hit(Op::write)) return SQLITE_FULL;
    return real_of(f)->pMethods->xWrite(real_of(f), buffer, amount, offset);
}
// Truncation counts as a write, as deletion does in x_delete, so the Nth write may be either of
// these and not just an xWrite call.
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (hit(Op::write)) return SQLITE_IOERR_TRUNCATE;
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
}
int x_sync(sqlite3_file* f, int flags) {
    if (hit(Op::sync)) return SQLITE_IOERR_FSYNC;
    return real_of(f)->pMethods->xSync(real_of(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
}
// Only locks taken through xLock count. Unlocking and the shared-memory locks of WAL mode are
// forwarded uncounted.
int x_lock(sqlite3_file* f, int level) {
    if (hit(Op::lock)) return SQLITE_IOERR_LOCK;
    return real_of(f)->pMethods->xLock(real_of(f), level);
}
int x_unlock(sqlite3_file* f, int level) {
    return real_of(f)->pMethods->xUnlock(real_of(f), level);
}
int x_check_reserved(sqlite3_file* f, int* out) {
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
}
int x_file_control(sqlite3_file* f, int op, void* arg) {
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int x_sector_size(sqlite3_file* f) {
    return real_of(f)->pMethods->xSectorSize(real_of(f));
}
int x_device(sqlite3_file* f) {
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
}
int x_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) {
    real_of(f)->pMethods->xShmBarrier(real_of(f));
}
int x_shm_unmap(sqlite3_file* f, int delete_flag) {
    return real_of(f)->pMethods->xShmUnmap(real_of(f), delete_flag);
}
// Memory-mapped reads would bypass xRead; refusing them keeps every read countable.
int x_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    // Success with a null pointer tells SQLite that no mapping is available, and it falls back to
    // xRead; an error code here would fail the query instead.
    return SQLITE_OK;
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
    return real_of(f)->pMethods->xUnfetch(real_of(f), offset, p);
}

// Version 3 of the table is the one that includes xFetch and xUnfetch. The entries are positional
// and must follow the member order of sqlite3_io_methods.
const sqlite3_io_methods methods = {
    3,           x_close,   x_read,     x_write,          x_truncate,     x_sync,
    x_file_size, x_lock,    x_unlock,   x_check_reserved, x_file_control, x_sector_size,
    x_device,    x_shm_map, x_shm_lock, x_shm_barrier,    x_shm_unmap,    x_fetch,
    x_unfetch,
};

// The name pointer is passed on untouched, because a VFS may look up URI parameters in the memory
// around it, which a copy would lack.
int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    auto* file = reinterpret_cast<File*>(f);
    // SQLite calls xClose after a failed open if pMethods is set. Clearing it first means an
    // injected or real failure brings no x_close, so open_file_count is not lowered for a file
    // that was not counted.
    file->base.pMethods = nullptr;
    // The real VFS's file object sits directly behind File in the block SQLite allocates; szOsFile
    // in install() reserves the room for both.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    if (hit(Op::open)) return SQLITE_CANTOPEN;
    const int rc = real_vfs->xOpen(real_vfs, name, file->real, flags, out_flags);
    if (rc == SQLITE_OK) {
        file->base.pMethods = &methods;
        ++open_file_count;
    } else if (file->real->pMethods) {
        // Some VFSs leave a half-open file whose close must still run.
        file->real->pMethods->xClose(file->real);
    }
    return rc;
}

int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    if (hit(Op::write)) return SQLITE_IOERR_DELETE;
    return real_vfs->xDelete(real_vfs, name, sync_dir);
}
int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return real_vfs->xAccess(real_vfs, name, flags, out);
}
int x_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return real_vfs->xFullPathname(real_vfs, name, size, out);
}
void* x_dl_open(sqlite3_vfs*, const char* name) {
    return real_vfs->xDlOpen(real_vfs, name);
}
void x_dl_error(sqlite3_vfs*, int size, char* out) {
    real_vfs->xDlError(real_vfs, size, out);
}
void (*x_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return real_vfs->xDlSym(real_vfs, handle, symbol);
}
void x_dl_close(sqlite3_vfs*, void* handle) {
    real_vfs->xDlClose(real_vfs, handle);
}
int x_randomness(sqlite3_vfs*, int size, char* out) {
    return real_vfs->xRandomness(real_vfs, size, out);
}
int x_sleep(sqlite3_vfs*, int microseconds) {
    return real_vfs->xSleep(real_vfs, microseconds);
}
int x_current_time(sqlite3_vfs*, double* out) {
    return real_vfs->xCurrentTime(real_vfs, out);
}
int x_last_error(sqlite3_vfs*, int size, char* out) {
    // xGetLastError may be absent from a VFS, and 0 then stands for no error code.
    return real_vfs->xGetLastError ? real_vfs->xGetLastError(real_vfs, size, out) : 0;
}
int x_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
    return real_vfs->xCurrentTimeInt64(real_vfs, out);
}

}  // namespace

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        // The default must be looked up before the shim takes its place; afterwards this call
        // would return the shim, and each forwarded call would recurse into itself.
        real_vfs = sqlite3_vfs_find(nullptr);
        std::memset(&shim_vfs, 0, sizeof shim_vfs);
        // Version 2 adds xCurrentTimeInt64 and leaves out the system-call members of version 3,
        // which stay null here.
        shim_vfs.iVersion = 2;
        shim_vfs.szOsFile = static_cast<int>(sizeof(File)) + real_vfs->szOsFile;
        shim_vfs.mxPathname = real_vfs->mxPathname;
        shim_vfs.zName = "fault";
        shim_vfs.xOpen = x_open;
        shim_vfs.xDelete = x_delete;
        shim_vfs.xAccess = x_access;
        shim_vfs.xFullPathname = x_full_pathname;
        shim_vfs.xDlOpen = x_dl_open;
        shim_vfs.xDlError = x_dl_error;
        shim_vfs.xDlSym = x_dl_sym;
        shim_vfs.xDlClose = x_dl_close;
        shim_vfs.xRandomness = x_randomness;
        shim_vfs.xSleep = x_sleep;
        shim_vfs.xCurrentTime = x_current_time;
        shim_vfs.xGetLastError = x_last_error;
        shim_vfs.xCurrentTimeInt64 = x_current_time_int64;
        sqlite3_vfs_register(&shim_vfs, 1);
    });
}

// Replacing the whole state clears the count, the fired flag and the crash flag of an earlier
// arming, so just one fault is armed at a time.
void arm(Op op, int nth, bool persistent) {
    const std::lock_guard lock(mutex);
    state = State{};
    state.armed = true;
    state.thread = std::this_thread::get_id();
    state.op = op;
    state.nth = nth;
    state.persistent = persistent;
}

void arm_crash(Op op, int nth) {
    // arm() takes and releases the mutex itself. Locking before this call would deadlock, as the
    // mutex is not recursive.
    arm(op, nth, false);
    const std::lock_guard lock(mutex);
    state.crash = true;
}

void count(Op op) {
    // The limit is 2147483647 operations, so in practice the count stays below it and no fault
    // fires.
    arm(op, std::numeric_limits<int>::max(), false);
}

// Leaves seen and fired as they are, so both can still be read until the next arming.
void disarm() {
    const std::lock_guard lock(mutex);
    state.armed = false;
}

bool fired() {
    const std::lock_guard lock(mutex);
    return state.fired;
}

int operations() {
    const std::lock_guard lock(mutex);
    return state.seen;
}

int open_files() {
    return open_file_count;
}

// The question mark is reached only by a value outside the enumerators.
const char* name(Op op) {
    switch (op) {
        case Op::read:
            return "read";
        case Op::write:
            return "write";
        case Op::sync:
            return "sync";
        case Op::lock:
            return "lock";
        case Op::open:
            return "open";
    }
    return "?";
}

}  // namespace fault_vfs

namespace {
// Every test in the binary runs its SQLite files through the shim, so it is exercised everywhere.
[[maybe_unused]] const bool installed_at_start = (fault_vfs::install(), true);
}  // namespace
