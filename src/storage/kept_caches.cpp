#include "storage/kept_caches.h"

#include "storage/database.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace storage {

namespace {

// At most this many own writes wait to be taken over per database; past it every cache of the
// database is read whole again.
constexpr std::size_t MAX_PENDING = 256;
// Databases kept at once (the program has one; tests make many); the least used goes first.
constexpr std::size_t MAX_DATABASES = 8;
// A cache that could not be read waits this long before the worker tries again, rather than
// reading the whole database for every report.
constexpr std::chrono::seconds RETRY_AFTER{60};

// A nonzero result makes SQLite interrupt the running statement, which ends a long read soon after
// the flag is set.
int stop_requested(void* stop) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

using Write = std::shared_ptr<const WriteRecord>;

// The database's stamp now, on a connection of its own; none when it cannot be read.
std::optional<DatabaseStamp> stamp_now(const QString& db_path) {
    try {
        SQLite::Database db = open_database(db_path);
        // Holds the shared lock that the stamp's schema read takes, so header and size describe
        // one committed state.
        SQLite::Transaction read(db);
        auto stamp = read_database_stamp(db);
        read.commit();
        return stamp;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// A connection has one progress handler, so this replaces an earlier one. The flag must live as
// long as statements run on the connection.
void stop_when(SQLite::Database& db, const std::atomic<bool>& stop) {
    // SQLite hands the pointer back unchanged; the handler only reads through it.
    sqlite3_progress_handler(db.getHandle(), 10000, &stop_requested,
                             const_cast<std::atomic<bool>*>(&stop));
}

// Apart from the atomic stopping, the members are read and written under the mutex. A CacheId is
// an index into caches, which only grows, so an id stays valid.
struct KeptCaches::State {
    struct Database {
        // Each value has its own stamp, because caches of one database may have taken over
        // different numbers of writes.
        std::map<CacheId, KeptValue> kept;
        std::map<std::uint32_t, Write> pending;  // by the change counter each began from
        std::uint64_t used = 0;
    };
    using Job = std::pair<CacheId, QString>;

    std::mutex mutex;
    std::vector<std::shared_ptr<const CacheParts>> caches;
    std::map<QString, Database> databases;
    std::uint64_t uses = 0;
    bool background = false;
    std::deque<Job> todo;
    std::thread worker;
    bool working = false;
    std::atomic<bool> stopping{false};
    std::map<Job, std::chrono::steady_clock::time_point> failed_at;

    // Under the mutex.
    Database& database(const QString& key) {
        // Marks the entry as the latest used, making it if need be. A ninth database pushes out
        // the one with the smallest used, its values and pending writes together, so references
        // into an entry must not be kept past the lock.
        auto found = databases.find(key);
        if (found == databases.end()) {
            if (databases.size() >= MAX_DATABASES) {
                auto least = databases.begin();
                for (auto it = databases.begin(); it != databases.end(); ++it)
                    if (it->second.used < least->second.used) least = it;
                databases.erase(least);
            }
            found = databases.emplace(key, Database{}).first;
        }
        found->second.used = ++uses;
        return found->second;
    }

    // Under the mutex.
    const KeptValue* kept(CacheId cache, const QString& key) {
        // A plain look-up: it makes no entry, so it evicts nothing, and it does not count as a
        // use.
        const auto found = databases.find(key);
        if (found == databases.end()) return nullptr;
        const auto value = found->second.kept.find(cache);
        return value == found->second.kept.end() ? nullptr : &value->second;
    }

    // The own writes that continue from the stamp, in order. Under the mutex.
    static std::vector<Write> writes_from(const Database& db, DatabaseStamp at) {
        // With a value at counter 7 and records for 7 to 8 and 8 to 9, the chain has both. If
        // someone else's write took the file from 8 to 9, the next record begins at 9 and the
        // chain ends at 8. Comparing the whole stamp keeps out a record of another file with the
        // same counter, and the size limit ends a chain that leads back to itself.
        std::vector<Write> chain;
        for (auto next = db.pending.find(at.counter);
             next != db.pending.end() && next->second->before == at &&
             chain.size() < db.pending.size();
             next = db.pending.find(at.counter)) {
            chain.push_back(next->second);
            at = next->second->after;
        }
        return chain;
    }

    // Forgets the writes every cache of the database has taken over. Under the mutex.
    void prune(Database& db) const {
        // A cache without a value may still be kept at an older stamp and need these writes, so
        // nothing goes until all have one. With values at 12 and 15, records that began below 12
        // go and the one from 12 stays.
        if (db.kept.size() < caches.size()) return;
        std::uint32_t lowest = db.kept.begin()->second.stamp.counter;
        for (const auto& [cache, value] : db.kept)
            lowest = std::min(lowest, value.stamp.counter);
        db.pending.erase(db.pending.begin(), db.pending.lower_bound(lowest));
    }

    enum class Step { none, taken };

    // Takes the own writes that continue from what is kept over, outside the mutex. The value
    // and its stamp are set together, and only if nobody set them meanwhile.
    Step take_over(CacheId cache, const QString& key) {
        std::shared_ptr<const CacheParts> parts;
        KeptValue from;
        std::vector<Write> chain;
        {
            const std::lock_guard lock(mutex);
            const KeptValue* now = kept(cache, key);
            if (!now) return Step::none;
            // The copy shares ownership, so the old value lives on while apply works without the
            // lock, even if it is replaced or evicted meanwhile.
            from = *now;
            chain = writes_from(databases.find(key)->second, from.stamp);
            if (chain.empty()) return Step::none;
            parts = caches[cache];
        }
        std::shared_ptr<const void> value;
        bool broken = false;
        try {
            value = parts->apply(key, from.value, chain);
        } catch (const std::exception&) {
            broken = true;
        }
        const std::lock_guard lock(mutex);
        const auto db = databases.find(key);
        if (db == databases.end()) return Step::none;
        const auto now = db->second.kept.find(cache);
        // The pointer is compared as well as the stamp, since a rebuild can set a new value for
        // the same file state.
        if (now == db->second.kept.end() || !(now->second.stamp == from.stamp) ||
            now->second.value != from.value)
            return Step::none;
        // A throw drops the value, while a null result leaves it at its old stamp. Either way the
        // loop in catch_up ends and a later update reads the cache whole.
        if (broken) {
            db->second.kept.erase(now);
            return Step::none;
        }
        if (!value) return Step::none;
        now->second = KeptValue{chain.back()->after, std::move(value)};
        prune(db->second);
        return Step::taken;
    }

    void catch_up(CacheId cache, const QString& key) {
        // Goes round again because more writes may be heard while apply runs outside the mutex.
        while (take_over(cache, key) == Step::taken) {
        }
    }

    void heard(const WriteRecord& record) {
        const auto write = std::make_shared<const WriteRecord>(record);
        std::vector<CacheId> keeping;
        {
            const std::lock_guard lock(mutex);
            Database& db = database(record.database);
            if (db.pending.size() >= MAX_PENDING) db.pending.clear();
            // A record from the same counter replaces the older one, as after a restore that took
            // the counter back.
            db.pending[record.before.counter] = write;
            for (const auto& [cache, value] : db.kept)
                keeping.push_back(cache);
            // The writer only queues the work here. Caches with no value yet are left out; current
            // or request starts those.
            if (background) {
                for (const CacheId cache : keeping)
                    queue(cache, record.database);
                return;
            }
        }
        // Runs after the lock is released, because catch_up takes the same non-recursive mutex.
        for (const CacheId cache : keeping)
            catch_up(cache, record.database);
    }

    bool read_whole(CacheId cache, const QString& key, const std::atomic<bool>& stop) {
        std::shared_ptr<const CacheParts> parts;
        {
            const std::lock_guard lock(mutex);
            parts = caches[cache];
        }
        // Writes heard during this long read wait in pending, and the catch_up below applies those
        // that follow the stamp it read.
        auto whole = parts->read_whole(key, stop);
        if (!whole) return false;
        {
            const std::lock_guard lock(mutex);
            database(key).kept[cache] = std::move(*whole);
        }
        catch_up(cache, key);
        return true;
    }

    // Takes the own writes over, and reads the cache whole when the file has moved on past them.
    bool update(CacheId cache, const QString& key, const std::atomic<bool>& stop) {
        catch_up(cache, key);
        const auto now = stamp_now(key);
        // Without a stamp, as in WAL mode, no value can be matched to the file, so this counts as
        // a failure.
        if (!now) return false;
        {
            const std::lock_guard lock(mutex);
            const KeptValue* value = kept(cache, key);
            if (value && value->stamp == *now) return true;
        }
        return read_whole(cache, key, stop);
    }

    // Under the mutex.
    void queue(CacheId cache, const QString& key) {
        if (!background) return;
        Job job{cache, key};
        const auto failed = failed_at.find(job);
        // A job that failed 20 seconds ago is ignored; from 60 seconds on it is queued again.
        if (failed != failed_at.end() &&
            std::chrono::steady_clock::now() - failed->second < RETRY_AFTER)
            return;
        if (std::find(todo.begin(), todo.end(), job) == todo.end()) todo.push_back(std::move(job));
        if (working) return;
        if (worker.joinable()) worker.join();  // finished: it cleared working before returning
        working = true;
        worker = std::thread([this] { work(); });
    }

    void work() {
        std::unique_lock lock(mutex);
        while (!todo.empty() && !stopping) {
            // Taken off the queue before it runs, so a request that arrives meanwhile queues it
            // once more and its change is not missed.
            const Job job = todo.front();
            todo.pop_front();
            lock.unlock();
            const bool done = update(job.first, job.second, stopping);
            lock.lock();
            if (done) {
                // Success lifts the wait. A failure caused by stopping is not recorded below, so
                // the job may run as soon as background work resumes.
                failed_at.erase(job);
            } else if (!stopping) {
                failed_at[job] = std::chrono::steady_clock::now();
            }
        }
        // Cleared under the same lock that saw the queue empty, so a job added later finds working
        // false and starts a new thread.
        working = false;
    }

    void stop_worker(std::unique_lock<std::mutex>& lock) {
        // The flag interrupts the worker's read. The lock has to be given up for the join, since
        // work needs it to finish, and the flag is cleared afterwards so that a later worker can
        // run.
        stopping = true;
        todo.clear();
        std::thread done = std::move(worker);
        lock.unlock();
        if (done.joinable()) done.join();
        lock.lock();
        stopping = false;
    }
};

KeptCaches& KeptCaches::instance() {
    static KeptCaches caches;
    return caches;
}

KeptCaches::KeptCaches() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    add_write_listener([state](const WriteRecord& record) { state->heard(record); });
}

KeptCaches::~KeptCaches() {
    // Joins the worker; destroying a std::thread that is still joinable would terminate the
    // program.
    set_background(false);
}

KeptCaches::CacheId KeptCaches::add(CacheParts parts) {
    const std::lock_guard lock(state_->mutex);
    state_->caches.push_back(std::make_shared<const CacheParts>(std::move(parts)));
    return state_->caches.size() - 1;
}

std::shared_ptr<const void> KeptCaches::current(CacheId cache, SQLite::Database& db) {
    // Read on the caller's connection, so a returned value matches what the caller's transaction
    // sees. Null tells the caller to do without the cache.
    const auto stamp = read_database_stamp(db);
    if (!stamp) return nullptr;
    const QString key = database_key(db);
    state_->catch_up(cache, key);
    const std::lock_guard lock(state_->mutex);
    const KeptValue* kept = state_->kept(cache, key);
    if (kept && kept->stamp == *stamp) {
        // Called for its side effect of marking the use. The entry exists, so nothing is evicted
        // and kept stays valid.
        state_->database(key);
        return kept->value;
    }
    state_->queue(cache, key);
    return nullptr;
}

std::optional<DatabaseStamp> KeptCaches::kept_stamp(CacheId cache, const QString& db_path) {
    const std::lock_guard lock(state_->mutex);
    const KeptValue* kept = state_->kept(cache, database_key(db_path));
    if (!kept) return std::nullopt;
    return kept->stamp;
}

void KeptCaches::request(CacheId cache, const QString& db_path) {
    const QString key = database_key(db_path);
    const std::lock_guard lock(state_->mutex);
    state_->queue(cache, key);
}

bool KeptCaches::refresh(CacheId cache, const QString& db_path) {
    // The flag is never set, so the read runs to its end on the caller's thread.
    static const std::atomic<bool> never{false};
    return state_->update(cache, database_key(db_path), never);
}

bool KeptCaches::rebuild(CacheId cache, const QString& db_path) {
    static const std::atomic<bool> never{false};
    // Skips the stamp comparison of update and reads even when the kept value is current.
    return state_->read_whole(cache, database_key(db_path), never);
}

void KeptCaches::keep(CacheId cache, const QString& db_path, KeptValue value) {
    const QString key = database_key(db_path);
    {
        const std::lock_guard lock(state_->mutex);
        state_->database(key).kept[cache] = std::move(value);
    }
    // The value may have been computed before recent writes, so those that follow its stamp are
    // applied now.
    state_->catch_up(cache, key);
}

void KeptCaches::drop(CacheId cache, const QString& db_path) {
    const QString key = database_key(db_path);
    const std::lock_guard lock(state_->mutex);
    const auto found = state_->databases.find(key);
    // Pending writes stay, since other caches of the database may still need them.
    if (found != state_->databases.end()) found->second.kept.erase(cache);
}

void KeptCaches::set_background(bool on) {
    std::unique_lock lock(state_->mutex);
    // Set before the worker is stopped: stop_worker gives up the lock for a while, and queue must
    // not start another thread in that gap.
    state_->background = on;
    if (!on) state_->stop_worker(lock);
}

void KeptCaches::forget(CacheId cache) {
    const std::lock_guard lock(state_->mutex);
    for (auto& [key, db] : state_->databases) {
        db.kept.erase(cache);
        // The writes go for all caches of the database, so one that lags behind must be read whole
        // next time.
        db.pending.clear();
    }
    for (auto it = state_->failed_at.begin(); it != state_->failed_at.end();)
        it = it->first.first == cache ? state_->failed_at.erase(it) : std::next(it);
}

}  // namespace storage
