#include "search/text_index.h"

#include "bookkeeping/text_fold.h"
#include "storage/database.h"
#include "storage/temporary_owner.h"
#include "storage/tracked_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace search {

namespace {

constexpr const char* META_SQL = "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
// The descriptions are folded before they come here, so the tokenizer must not fold again: its
// own case folding is not the search's.
constexpr const char* DESCRIPTIONS_SQL =
    "CREATE VIRTUAL TABLE descriptions USING fts5(folded, tokenize = 'trigram case_sensitive 1')";
constexpr std::int64_t FORMAT = 1;

// At most this many own writes wait to be carried over; past it the index is made again.
constexpr std::size_t MAX_PENDING = 256;
// Databases whose own writes are remembered at once (the program has one; tests make many).
constexpr std::size_t MAX_DATABASES = 8;
constexpr std::chrono::seconds RETRY_AFTER{60};

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// The key every database is known by, however its path was spelled.
QString key_of(const QString& db_path) {
    const QFileInfo info(db_path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Never made here: only a whole index is moved into place.
SQLite::Database open_index(const QString& index_path) {
    return storage::open_database(index_path);
}

// Which state of which database an index reflects: the change counter, and the size in pages so
// that another database that happens to have reached the same count is not taken for this one.
struct Stamp {
    std::uint32_t counter = 0;
    std::int64_t pages = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// The database's stamp as the caller's transaction on it sees it; none in WAL mode.
std::optional<Stamp> database_stamp(SQLite::Database& db) {
    const auto counter = storage::read_change_counter(db);
    if (!counter) return std::nullopt;
    return Stamp{*counter, db.execAndGet("PRAGMA main.page_count").getInt64()};
}

// The stamp the index records; none when it records none that could be a database's.
std::optional<Stamp> index_stamp(SQLite::Database& db, const char* schema) {
    SQLite::Statement query(db, std::string("SELECT key, value FROM ") + schema +
                                    ".meta WHERE key IN ('counter', 'pages')");
    std::optional<std::int64_t> counter;
    std::optional<std::int64_t> pages;
    while (query.executeStep()) {
        if (query.getColumn(1).getType() != SQLITE_INTEGER) return std::nullopt;
        (query.getColumn(0).getString() == "counter" ? counter : pages) =
            query.getColumn(1).getInt64();
    }
    if (!counter || !pages || *counter < 0 || *counter > 0xFFFFFFFFLL) return std::nullopt;
    return Stamp{static_cast<std::uint32_t>(*counter), *pages};
}

void write_stamp(SQLite::Database& idx, const Stamp& stamp) {
    SQLite::Statement write(idx, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    write.bind(1, "counter");
    write.bind(2, static_cast<std::int64_t>(stamp.counter));
    write.exec();
    write.reset();
    write.bind(1, "pages");
    write.bind(2, stamp.pages);
    write.exec();
}

// Whether the file is a whole index of this program's making: SQLite's check of the file, the
// two tables as made here, the format, and the full-text index's own check. Throws when the file
// cannot be read.
bool sound(SQLite::Database& idx) {
    {
        SQLite::Statement check(idx, "PRAGMA quick_check");
        if (!check.executeStep() || check.getColumn(0).getString() != "ok" || check.executeStep())
            return false;
    }
    for (const char* sql : {META_SQL, DESCRIPTIONS_SQL}) {
        SQLite::Statement schema(idx, "SELECT 1 FROM sqlite_schema WHERE sql = ?");
        schema.bind(1, sql);
        if (!schema.executeStep()) return false;
    }
    SQLite::Statement format(idx, "SELECT value FROM meta WHERE key = 'format'");
    if (!format.executeStep() || format.getColumn(0).getType() != SQLITE_INTEGER ||
        format.getColumn(0).getInt64() != FORMAT)
        return false;
    if (!index_stamp(idx, "main")) return false;
    // The full-text index against the texts it holds, which the file's check cannot compare.
    idx.exec("INSERT INTO descriptions (descriptions) VALUES ('integrity-check')");
    return true;
}

// Stops a long statement of the background work (a check, the making of the index) when the work
// is being stopped.
int stop_when_asked(void* stopping) {
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

void stoppable(SQLite::Database& db, std::atomic<bool>& stopping) {
    sqlite3_progress_handler(db.getHandle(), 10000, stop_when_asked, &stopping);
}

}  // namespace

QString text_index_path(const QString& db_path) {
    return QFileInfo(db_path).dir().filePath(QStringLiteral("search-index.db"));
}

bool indexable(const QString& folded_text) {
    return folded_text.toUcs4().size() >= 3;
}

std::string match_phrase(const std::string& folded_utf8) {
    std::string phrase = "\"";
    for (const char c : folded_utf8) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += '"';
    return phrase;
}

std::string folded_for_index(std::string_view description) {
    if (bookkeeping::fold_is_identity(description)) return std::string(description);
    const QByteArray folded =
        bookkeeping::fold(
            QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size())))
            .toUtf8();
    return folded.toStdString();
}

struct TextIndex::State {
    std::mutex mutex;
    // Indexes checked, or made, by this process; only these are used.
    std::set<QString> trusted;
    // The entries each own write changed, by the change counter it began from.
    std::map<QString, std::map<std::uint32_t, std::vector<std::int64_t>>> pending;
    bool background = false;
    std::set<QString> todo;  // databases whose index the worker is to bring up to date
    std::thread worker;
    bool working = false;
    std::atomic<bool> stopping{false};
    // When the worker last failed to bring each database's index up to date: it waits a while
    // before trying again, rather than reading the whole database for every search.
    std::map<QString, std::chrono::steady_clock::time_point> failed_at;

    // Every write to an index file by this process, so that a rename never lands between another
    // write's reads and its commit.
    std::mutex writing;

    void heard(const storage::WriteRecord& record) {
        const QString key = key_of(record.database);
        {
            const std::lock_guard lock(mutex);
            if (!pending.contains(key) && pending.size() >= MAX_DATABASES) pending.clear();
            auto& waiting = pending[key];
            if (waiting.size() >= MAX_PENDING) waiting.clear();
            waiting[record.counter_before] = record.entries;
            if (!trusted.contains(key)) return;
            if (background) {
                queue(record.database);
                return;
            }
        }
        try {
            catch_up(record.database);
        } catch (const std::exception&) {
            // The index stays as it was, stale: a search reads the descriptions instead.
        }
    }

    enum class Outcome { current, stale };

    // Carries the own writes over from the index's counter to the database's, when every write
    // between the two is known. Throws on a failure to read or write.
    Outcome catch_up(const QString& db_path) {
        const QString key = key_of(db_path);
        const QString index_path = text_index_path(db_path);
        const std::lock_guard write_lock(writing);
        if (!QFileInfo::exists(index_path)) return Outcome::stale;
        SQLite::Database idx = open_index(index_path);
        SQLite::Transaction write(idx, SQLite::TransactionBehavior::IMMEDIATE);
        const auto from = index_stamp(idx, "main");
        SQLite::Database app = storage::open_database(db_path);
        SQLite::Transaction snapshot(app);
        const auto to = database_stamp(app);
        if (!from || !to) return Outcome::stale;
        if (*from == *to) return Outcome::current;
        if (from->counter == to->counter) return Outcome::stale;
        std::set<std::int64_t> entries;
        {
            const std::lock_guard lock(mutex);
            const auto waiting = pending.find(key);
            if (waiting == pending.end()) return Outcome::stale;
            for (std::uint32_t at = from->counter; at != to->counter; ++at) {
                const auto record = waiting->second.find(at);
                if (record == waiting->second.end()) return Outcome::stale;
                entries.insert(record->second.begin(), record->second.end());
            }
        }
        SQLite::Statement read(app, "SELECT description FROM journal_entries WHERE id = ?");
        SQLite::Statement remove(idx, "DELETE FROM descriptions WHERE rowid = ?");
        SQLite::Statement insert(idx, "INSERT INTO descriptions (rowid, folded) VALUES (?, ?)");
        for (const std::int64_t id : entries) {
            remove.bind(1, id);
            remove.exec();
            remove.reset();
            read.bind(1, id);
            if (read.executeStep() && !read.getColumn(0).isNull()) {
                insert.bind(1, id);
                insert.bind(2, folded_for_index(storage::bytes_of(read.getColumn(0))));
                insert.exec();
                insert.reset();
            }
            read.reset();
        }
        write_stamp(idx, *to);
        write.commit();
        {
            const std::lock_guard lock(mutex);
            auto& waiting = pending[key];
            for (std::uint32_t at = from->counter; at != to->counter; ++at)
                waiting.erase(at);
        }
        return Outcome::current;
    }

    // Writes a whole index of the database into a temporary file beside it, then moves it into
    // place: a crash leaves the old index or the new, never half of one. False when stopped or
    // when the database has no change counter to record.
    bool build(const QString& db_path) {
        const QString index_path = text_index_path(db_path);
        const QString temporary = index_path + QStringLiteral(".tmp");
        const QString temporary_journal = temporary + QStringLiteral("-journal");
        storage::remove_if_abandoned(temporary, {temporary_journal});
        const storage::TemporaryOwner owner(temporary);
        QFile::remove(temporary);
        QFile::remove(temporary_journal);
        struct Cleanup {
            QString path;
            bool keep = false;
            ~Cleanup() {
                if (!keep) QFile::remove(path);
            }
        } cleanup{temporary};
        // Read in one short read transaction, so that the program's own writes wait for the
        // reading alone, not for the index being made.
        Stamp stamp;
        std::vector<std::int64_t> ids;
        std::vector<std::size_t> ends;
        std::string texts;
        {
            SQLite::Database app = storage::open_database(db_path);
            stoppable(app, stopping);
            SQLite::Transaction snapshot(app);
            const auto read_stamp = database_stamp(app);
            if (!read_stamp) return false;
            stamp = *read_stamp;
            SQLite::Statement read(app,
                                   "SELECT id, description FROM journal_entries NOT INDEXED"
                                   " WHERE description IS NOT NULL");
            while (read.executeStep()) {
                if (ids.size() % 4096 == 0 && stopping) return false;
                ids.push_back(read.getColumn(0).getInt64());
                texts += folded_for_index(storage::bytes_of(read.getColumn(1)));
                ends.push_back(texts.size());
            }
        }
        {
            SQLite::Database out(storage::utf8(temporary),
                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                                 storage::BUSY_TIMEOUT_MS);
            stoppable(out, stopping);
            // A file nobody reads until it is renamed needs no journal, only its pages on disk
            // before the rename.
            out.exec("PRAGMA journal_mode = OFF");
            out.exec("PRAGMA synchronous = FULL");
            SQLite::Transaction write(out);
            out.exec(META_SQL);
            out.exec(DESCRIPTIONS_SQL);
            SQLite::Statement insert(out, "INSERT INTO descriptions (rowid, folded) VALUES (?, ?)");
            std::size_t begin = 0;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (i % 4096 == 0 && stopping) return false;
                insert.bind(1, ids[i]);
                insert.bind(2, texts.substr(begin, ends[i] - begin));
                insert.exec();
                insert.reset();
                begin = ends[i];
            }
            SQLite::Statement format(out, "INSERT INTO meta (key, value) VALUES ('format', ?)");
            format.bind(1, FORMAT);
            format.exec();
            write_stamp(out, stamp);
            out.exec("INSERT INTO descriptions (descriptions) VALUES ('optimize')");
            write.commit();
        }
        const std::lock_guard write_lock(writing);
        // A journal left by a crash while the old index was written belongs to the old index.
        QFile::remove(index_path + QStringLiteral("-journal"));
        std::error_code error;
        std::filesystem::rename(native_path(temporary), native_path(index_path), error);
        if (error) return false;
        cleanup.keep = true;
        const std::lock_guard lock(mutex);
        trusted.insert(key_of(db_path));
        return true;
    }

    // Checks the index file once per process before it is trusted.
    bool check(const QString& db_path) {
        const QString key = key_of(db_path);
        {
            const std::lock_guard lock(mutex);
            if (trusted.contains(key)) return true;
        }
        const QString index_path = text_index_path(db_path);
        if (!QFileInfo::exists(index_path)) return false;
        const std::lock_guard write_lock(writing);
        SQLite::Database idx = open_index(index_path);
        stoppable(idx, stopping);
        if (!sound(idx)) return false;
        const std::lock_guard lock(mutex);
        trusted.insert(key);
        return true;
    }

    // Checks the index, carries the own writes over, and makes it again when neither will do.
    bool update(const QString& db_path) {
        try {
            if (check(db_path) && catch_up(db_path) == Outcome::current) return true;
        } catch (const std::exception&) {
            // Unreadable or damaged: made again below.
        }
        distrust(db_path);
        try {
            if (!build(db_path)) return false;
            return catch_up(db_path) == Outcome::current;
        } catch (const std::exception&) {
            return false;
        }
    }

    void distrust(const QString& db_path) {
        const std::lock_guard lock(mutex);
        trusted.erase(key_of(db_path));
    }

    // Under the mutex.
    void start_worker() {
        if (!background || working) return;
        if (worker.joinable()) worker.join();  // finished: it cleared working before returning
        working = true;
        stopping = false;
        worker = std::thread([this] {
            std::unique_lock lock(mutex);
            while (!todo.empty() && !stopping) {
                const QString db_path = *todo.begin();
                todo.erase(todo.begin());
                lock.unlock();
                const bool done = update(db_path);
                lock.lock();
                if (done) {
                    failed_at.erase(key_of(db_path));
                } else {
                    failed_at[key_of(db_path)] = std::chrono::steady_clock::now();
                }
            }
            working = false;
        });
    }

    void stop_worker(std::unique_lock<std::mutex>& lock) {
        stopping = true;
        todo.clear();
        std::thread done = std::move(worker);
        lock.unlock();
        if (done.joinable()) done.join();
        lock.lock();
        stopping = false;
    }

    // Under the mutex.
    void queue(const QString& db_path) {
        if (!background) return;
        const auto failed = failed_at.find(key_of(db_path));
        if (failed != failed_at.end() &&
            std::chrono::steady_clock::now() - failed->second < RETRY_AFTER)
            return;
        todo.insert(db_path);
        start_worker();
    }

    void request(const QString& db_path) {
        const std::lock_guard lock(mutex);
        queue(db_path);
    }
};

TextIndex& TextIndex::instance() {
    static TextIndex index;
    return index;
}

TextIndex::TextIndex() : state_(std::make_unique<State>()) {
    State* state = state_.get();
    storage::add_write_listener(
        [state](const storage::WriteRecord& record) { state->heard(record); });
}

TextIndex::~TextIndex() {
    set_background(false);
}

bool TextIndex::attach(SQLite::Database& db, const QString& db_path) {
    {
        const std::lock_guard lock(state_->mutex);
        if (!state_->trusted.contains(key_of(db_path))) {
            state_->queue(db_path);
            return false;
        }
    }
    try {
        SQLite::Statement attach(db, std::string("ATTACH ? AS ") + TEXT_INDEX_SCHEMA);
        attach.bind(1, storage::utf8(text_index_path(db_path)));
        attach.exec();
        return true;
    } catch (const std::exception&) {
        distrust(db_path);
        return false;
    }
}

bool TextIndex::current(SQLite::Database& db, const QString& db_path) {
    try {
        const auto stamp = database_stamp(db);
        const auto indexed = index_stamp(db, TEXT_INDEX_SCHEMA);
        if (stamp && indexed && *stamp == *indexed) return true;
        if (stamp) state_->request(db_path);
        return false;
    } catch (const std::exception&) {
        distrust(db_path);
        return false;
    }
}

void TextIndex::distrust(const QString& db_path) {
    state_->distrust(db_path);
    state_->request(db_path);
}

void TextIndex::prepare(const QString& db_path) {
    state_->request(db_path);
}

void TextIndex::start_in_background(const QString& db_path) {
    set_background(true);
    prepare(db_path);
    if (auto* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                         [this] { set_background(false); });
    }
}

bool TextIndex::refresh(const QString& db_path) {
    return state_->update(db_path);
}

bool TextIndex::rebuild(const QString& db_path) {
    state_->distrust(db_path);
    try {
        return state_->build(db_path) && state_->catch_up(db_path) == State::Outcome::current;
    } catch (const std::exception&) {
        return false;
    }
}

void TextIndex::set_background(bool on) {
    std::unique_lock lock(state_->mutex);
    state_->background = on;
    if (!on) state_->stop_worker(lock);
}

void TextIndex::forget() {
    const std::lock_guard lock(state_->mutex);
    state_->trusted.clear();
    state_->pending.clear();
    state_->failed_at.clear();
}

}  // namespace search
