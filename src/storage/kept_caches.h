#pragma once

#include "storage/database_stamp.h"
#include "storage/tracked_write.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the program keeps of its database besides the file (the month sums, the text index) is
// kept by one machine: per database it holds each cache's value beside the stamp of the state it
// was read in, takes the program's own writes over as they commit, and reads a cache whole again,
// on the one worker thread, when anything else changed the file. A cache supplies only how to
// read it whole and how to take writes over.
namespace storage {

// Makes the connection's long statements end soon after stop is set.
void stop_when(SQLite::Database& db, const std::atomic<bool>& stop);

// A cache's value and the state of the database it holds: only ever set together.
struct KeptValue {
    DatabaseStamp stamp;
    std::shared_ptr<const void> value;
};

struct CacheParts {
    // Reads the database at db_path whole: the value with the stamp of the state it was read in,
    // or none when it could not be read or stop was set. Opens connections of its own.
    std::function<std::optional<KeptValue>(const QString& db_path, const std::atomic<bool>& stop)>
        read_whole;
    // The value after the program's own writes, in order, each beginning where the one before
    // ended and the first where `before` stands. Null when they cannot be taken over yet (the
    // file has moved on past them); throws when they cannot be taken over at all, and the cache
    // is then read whole again.
    std::function<std::shared_ptr<const void>(
        const QString& db_path, const std::shared_ptr<const void>& before,
        const std::vector<std::shared_ptr<const WriteRecord>>& writes)>
        apply;
};

class KeptCaches {
  public:
    using CacheId = std::size_t;

    static KeptCaches& instance();

    // A cache of every database, for the life of the process.
    CacheId add(CacheParts parts);

    // The cache's value for the database as the caller's transaction reads it, or null. Call
    // inside a read transaction on db before anything is written on it. When the value is stale
    // and background work is on, it is read again on the worker.
    std::shared_ptr<const void> current(CacheId cache, SQLite::Database& db);

    // The stamp of what is kept of the database; none when nothing is kept.
    std::optional<DatabaseStamp> kept_stamp(CacheId cache, const QString& db_path);

    // Brings the cache up to date on the worker, when background work is on.
    void request(CacheId cache, const QString& db_path);

    // Brings the cache up to date now, on the calling thread: takes the own writes over, and
    // reads it whole when the file has moved on past them. False when it could not.
    bool refresh(CacheId cache, const QString& db_path);

    // Reads the cache whole now, on the calling thread; false when it could not.
    bool rebuild(CacheId cache, const QString& db_path);

    // Keeps a value the cache read whole itself, then takes over the own writes that followed.
    void keep(CacheId cache, const QString& db_path, KeptValue value);

    // Forgets what is kept of the database, which is read whole before it is used again.
    void drop(CacheId cache, const QString& db_path);

    // Whether stale caches are read again on the worker thread (the program, once its window is
    // up) or only when refresh() or rebuild() is called (tests, which own their databases'
    // lifetimes). Turning it off stops the worker and waits for it: the one stop at quit.
    void set_background(bool on);

    // Forgets everything the cache keeps, and the own writes waiting (tests).
    void forget(CacheId cache);

    ~KeptCaches();
    KeptCaches(const KeptCaches&) = delete;
    KeptCaches& operator=(const KeptCaches&) = delete;

  private:
    KeptCaches();
    struct State;
    std::unique_ptr<State> state_;
};

// A cache's typed face on the machine.
template <class Value>
class KeptCache {
  public:
    struct Parts {
        std::function<std::optional<std::pair<DatabaseStamp, std::shared_ptr<const Value>>>(
            const QString& db_path, const std::atomic<bool>& stop)>
            read_whole;
        std::function<std::shared_ptr<const Value>(
            const QString& db_path, const Value& before,
            const std::vector<std::shared_ptr<const WriteRecord>>& writes)>
            apply;
    };

    explicit KeptCache(Parts parts) {
        CacheParts untyped;
        untyped.read_whole = [read = std::move(parts.read_whole)](
                                 const QString& db_path,
                                 const std::atomic<bool>& stop) -> std::optional<KeptValue> {
            auto whole = read(db_path, stop);
            if (!whole) return std::nullopt;
            return KeptValue{whole->first, std::move(whole->second)};
        };
        untyped.apply = [apply = std::move(parts.apply)](
                            const QString& db_path, const std::shared_ptr<const void>& before,
                            const std::vector<std::shared_ptr<const WriteRecord>>& writes) {
            return std::shared_ptr<const void>(
                apply(db_path, *static_cast<const Value*>(before.get()), writes));
        };
        id_ = machine().add(std::move(untyped));
    }

    std::shared_ptr<const Value> current(SQLite::Database& db) {
        return std::static_pointer_cast<const Value>(machine().current(id_, db));
    }
    std::optional<DatabaseStamp> kept_stamp(const QString& db_path) {
        return machine().kept_stamp(id_, db_path);
    }
    void request(const QString& db_path) { machine().request(id_, db_path); }
    bool refresh(const QString& db_path) { return machine().refresh(id_, db_path); }
    bool rebuild(const QString& db_path) { return machine().rebuild(id_, db_path); }
    void keep(const QString& db_path, const DatabaseStamp& stamp,
              std::shared_ptr<const Value> value) {
        machine().keep(id_, db_path, KeptValue{stamp, std::move(value)});
    }
    void drop(const QString& db_path) { machine().drop(id_, db_path); }
    void forget() { machine().forget(id_); }

  private:
    static KeptCaches& machine() { return KeptCaches::instance(); }
    KeptCaches::CacheId id_ = 0;
};

}  // namespace storage
