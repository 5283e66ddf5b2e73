#include "search/text_index.h"

#include "bookkeeping/text_fold.h"
#include "storage/database.h"
#include "storage/database_stamp.h"
#include "storage/kept_caches.h"
#include "storage/temporary_owner.h"
#include "storage/tracked_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace search {

namespace {

using storage::DatabaseStamp;

constexpr const char* META_SQL = "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
// The descriptions are folded before they come here, so the tokenizer must not fold again: its
// own case folding is not the search's.
constexpr const char* DESCRIPTIONS_SQL =
    "CREATE VIRTUAL TABLE descriptions USING fts5(folded, tokenize = 'trigram case_sensitive 1')";
// The file's layout; a file of any other is made again.
constexpr std::int64_t FORMAT = 2;
constexpr const char* STAMP_KEYS[] = {"counter", "pages", "bytes", "device", "file"};

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// Never made here: only a whole index is moved into place.
SQLite::Database open_index(const QString& index_path) {
    return storage::open_database(index_path);
}

// The stamp of the database the index reflects, as its file records it; none when it records
// none that could be a database's.
std::optional<DatabaseStamp> index_stamp(SQLite::Database& db, const char* schema) {
    SQLite::Statement query(db, std::string("SELECT key, value FROM ") + schema + ".meta");
    std::map<std::string, std::int64_t> values;
    while (query.executeStep()) {
        if (query.getColumn(1).getType() != SQLITE_INTEGER) return std::nullopt;
        values[query.getColumn(0).getString()] = query.getColumn(1).getInt64();
    }
    for (const char* key : STAMP_KEYS)
        if (!values.contains(key)) return std::nullopt;
    const std::int64_t counter = values["counter"];
    if (counter < 0 || counter > 0xFFFFFFFFLL) return std::nullopt;
    DatabaseStamp stamp;
    stamp.counter = static_cast<std::uint32_t>(counter);
    stamp.pages = values["pages"];
    stamp.bytes = values["bytes"];
    // Kept as SQLite's signed integers, bit for bit.
    stamp.identity.device = static_cast<std::uint64_t>(values["device"]);
    stamp.identity.file = static_cast<std::uint64_t>(values["file"]);
    return stamp;
}

void write_stamp(SQLite::Database& idx, const DatabaseStamp& stamp) {
    SQLite::Statement write(idx, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
    const std::int64_t values[] = {stamp.counter, stamp.pages, stamp.bytes,
                                   static_cast<std::int64_t>(stamp.identity.device),
                                   static_cast<std::int64_t>(stamp.identity.file)};
    for (std::size_t i = 0; i < std::size(STAMP_KEYS); ++i) {
        write.bind(1, STAMP_KEYS[i]);
        write.bind(2, values[i]);
        write.exec();
        write.reset();
    }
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

// Every write to an index file by this process, so that a rename never lands between another
// write's reads and its commit.
std::mutex writing;

// What the kept caches hold of an index: that this process checked or made the file, which is
// the index itself.
struct Checked {};

const std::shared_ptr<const Checked>& checked() {
    static const auto value = std::make_shared<const Checked>();
    return value;
}

// Writes a whole index of the database into a temporary file beside it, then moves it into
// place: a crash leaves the old index or the new, never half of one. The stamp of the state it
// reflects; none when stopped or when the database has no stamp to record. Throws on a failure
// to read or write.
std::optional<DatabaseStamp> build(const QString& db_path, const std::atomic<bool>& stop) {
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
    DatabaseStamp stamp;
    std::vector<std::int64_t> ids;
    std::vector<std::size_t> ends;
    std::string texts;
    {
        SQLite::Database app = storage::open_database(db_path);
        storage::stop_when(app, stop);
        SQLite::Transaction snapshot(app);
        const auto read_stamp = storage::read_database_stamp(app);
        if (!read_stamp) return std::nullopt;
        stamp = *read_stamp;
        SQLite::Statement read(app,
                               "SELECT id, description FROM journal_entries NOT INDEXED"
                               " WHERE description IS NOT NULL");
        while (read.executeStep()) {
            if (ids.size() % 4096 == 0 && stop) return std::nullopt;
            ids.push_back(read.getColumn(0).getInt64());
            texts += folded_for_index(storage::bytes_of(read.getColumn(1)));
            ends.push_back(texts.size());
        }
    }
    {
        SQLite::Database out(storage::utf8(temporary), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE,
                             storage::BUSY_TIMEOUT_MS);
        storage::stop_when(out, stop);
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
            if (i % 4096 == 0 && stop) return std::nullopt;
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
    if (error) return std::nullopt;
    cleanup.keep = true;
    return stamp;
}

// Whether the index file is sound and reflects the database in the state stamped. Throws when
// the file cannot be read.
bool reflects(const QString& db_path, const DatabaseStamp& stamp, const std::atomic<bool>& stop) {
    const QString index_path = text_index_path(db_path);
    if (!QFileInfo::exists(index_path)) return false;
    const std::lock_guard write_lock(writing);
    SQLite::Database idx = open_index(index_path);
    storage::stop_when(idx, stop);
    return index_stamp(idx, "main") == stamp && sound(idx);
}

// The index file as it is when it is sound and reflects the database now, else made again.
std::optional<std::pair<DatabaseStamp, std::shared_ptr<const Checked>>> read_whole(
    const QString& db_path, const std::atomic<bool>& stop) {
    try {
        std::optional<DatabaseStamp> now;
        {
            SQLite::Database app = storage::open_database(db_path);
            SQLite::Transaction snapshot(app);
            now = storage::read_database_stamp(app);
        }
        if (!now) return std::nullopt;
        if (reflects(db_path, *now, stop)) return std::pair{*now, checked()};
    } catch (const std::exception&) {
        // Unreadable or damaged: made again below.
    }
    try {
        const auto built = build(db_path, stop);
        if (!built) return std::nullopt;
        return std::pair{*built, checked()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Carries the program's own writes over into the index file, reading the descriptions of the
// entries they touched as the database holds them after the last. Null while the database has
// moved on past them; throws when the file is not where the writes begin.
std::shared_ptr<const Checked> take_over(
    const QString& db_path, const Checked&,
    const std::vector<std::shared_ptr<const storage::WriteRecord>>& writes) {
    const QString index_path = text_index_path(db_path);
    const std::lock_guard write_lock(writing);
    if (!QFileInfo::exists(index_path)) throw std::runtime_error("no index");
    SQLite::Database idx = open_index(index_path);
    SQLite::Transaction write(idx, SQLite::TransactionBehavior::IMMEDIATE);
    const auto from = index_stamp(idx, "main");
    if (from == writes.back()->after) return checked();
    // Another thread may have carried the first of them over already.
    auto first = writes.begin();
    while (first != writes.end() && !(from == (*first)->before))
        ++first;
    if (first == writes.end()) throw std::runtime_error("the index is not where it was kept");
    SQLite::Database app = storage::open_database(db_path);
    SQLite::Transaction snapshot(app);
    const auto to = storage::read_database_stamp(app);
    if (to != writes.back()->after) return nullptr;
    std::set<std::int64_t> entries;
    for (auto it = first; it != writes.end(); ++it)
        entries.insert((*it)->entries.begin(), (*it)->entries.end());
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
    return checked();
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
    storage::KeptCache<Checked> kept{{&read_whole, &take_over}};
};

TextIndex& TextIndex::instance() {
    static TextIndex index;
    return index;
}

TextIndex::TextIndex() : state_(std::make_unique<State>()) {}

TextIndex::~TextIndex() = default;

bool TextIndex::attach(SQLite::Database& db, const QString& db_path) {
    if (!state_->kept.kept_stamp(db_path)) {
        state_->kept.request(db_path);
        return false;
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
        const auto stamp = storage::read_database_stamp(db);
        const auto indexed = index_stamp(db, TEXT_INDEX_SCHEMA);
        if (stamp && indexed && *stamp == *indexed) return true;
        if (stamp) {
            // Not as this process last left it: the file is checked again before it is used.
            if (state_->kept.kept_stamp(db_path) == stamp) state_->kept.drop(db_path);
            state_->kept.request(db_path);
        }
        return false;
    } catch (const std::exception&) {
        distrust(db_path);
        return false;
    }
}

void TextIndex::distrust(const QString& db_path) {
    state_->kept.drop(db_path);
    state_->kept.request(db_path);
}

void TextIndex::prepare(const QString& db_path) {
    state_->kept.request(db_path);
}

bool TextIndex::refresh(const QString& db_path) {
    return state_->kept.refresh(db_path);
}

bool TextIndex::rebuild(const QString& db_path) {
    static const std::atomic<bool> never{false};
    state_->kept.drop(db_path);
    try {
        const auto built = build(db_path, never);
        if (!built) return false;
        state_->kept.keep(db_path, *built, checked());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TextIndex::forget() {
    state_->kept.forget();
}

}  // namespace search
