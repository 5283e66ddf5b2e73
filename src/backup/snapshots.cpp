#include "backup/snapshots.h"

#include "storage/database.h"
#include "storage/database_stamp.h"
#include "storage/outside_file.h"
#include "storage/paths.h"
#include "storage/temporary_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace backup {

namespace {

struct ReasonName {
    Reason reason;
    const char* key;  // in file names
    const char16_t* text;
};

constexpr ReasonName REASONS[] = {
    {Reason::before_delete, "delete", u"帳簿の削除前"},
    {Reason::before_replace, "replace", u"帳簿の上書き前"},
    {Reason::daily, "daily", u"毎日の自動バックアップ"},
    {Reason::before_restore, "restore", u"復元前"},
    {Reason::before_import, "import", u"取込前"},
};

const ReasonName& reason_name(Reason reason) {
    return *std::find_if(std::begin(REASONS), std::end(REASONS),
                         [&](const ReasonName& r) { return r.reason == reason; });
}

Reason reason_of(const QString& key) {
    for (const auto& r : REASONS) {
        if (key == QLatin1String(r.key)) return r.reason;
    }
    return Reason::daily;
}

const QString TIME_FORMAT = QStringLiteral("yyyyMMdd-HHmmss-zzz");
const QString STAMP_FILE = QStringLiteral("newest.stamp");
const QString TEMPORARY_SUFFIX = QStringLiteral(".db.tmp");

// Generations are numbered, and the number orders them: "000042-20261216-091500-123-daily.db".
// The time is what the clock said, for people; it may run backwards.
const QRegularExpression& counted_name() {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{6,18})-(\\d{8}-\\d{6}-\\d{3})-(delete|replace|daily|restore|import)\\.db$"));
    return pattern;
}

// Names from before generations were numbered: "20261216-091500-123-00-daily.db". They sort by
// name among themselves, and before every numbered one.
const QRegularExpression& unnumbered_name() {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{8}-\\d{6}-\\d{3})-\\d{2}-(delete|replace|daily|restore|import)\\.db$"));
    return pattern;
}

struct Generation {
    QString path;
    QString name;
    std::int64_t number = 0;  // 0 before generations were numbered
    QDateTime taken;
    Reason reason = Reason::daily;
    std::int64_t bytes = 0;
};

std::optional<Generation> parse(const QFileInfo& info) {
    Generation g;
    g.path = info.filePath();
    g.name = info.fileName();
    g.bytes = info.size();
    if (const auto m = counted_name().match(g.name); m.hasMatch()) {
        bool ok = false;
        g.number = m.captured(1).toLongLong(&ok);
        if (!ok || g.number <= 0) return std::nullopt;
        g.taken = QDateTime::fromString(m.captured(2), TIME_FORMAT);
        g.reason = reason_of(m.captured(3));
        return g;
    }
    if (const auto m = unnumbered_name().match(g.name); m.hasMatch()) {
        g.taken = QDateTime::fromString(m.captured(1), TIME_FORMAT);
        g.reason = reason_of(m.captured(2));
        return g;
    }
    return std::nullopt;
}

// Oldest first.
std::vector<Generation> generations(const QString& dir_path) {
    std::vector<Generation> found;
    for (const QFileInfo& info : QDir(dir_path).entryInfoList(QDir::Files, QDir::Name)) {
        if (auto g = parse(info)) found.push_back(std::move(*g));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Generation& a, const Generation& b) { return a.number < b.number; });
    return found;
}

std::mutex clock_mutex;
std::optional<QDateTime> fixed_clock;

// A snapshot may have been damaged or replaced by hand: read it as any file from elsewhere.
SQLite::Database open_read_only(const QString& path) {
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READONLY, storage::BUSY_TIMEOUT_MS);
    storage::distrust_outside_file(db, storage::OutsideFile::alone);
    return db;
}

// Copies every page of from into to; the destination is written in one transaction that
// commits only when the last page is in. The source is read under a shared lock one step at a
// time, so writers are held up for a step at most; a write committed between steps by another
// connection makes the next step start the copy over, so the copy is always one committed state.
// A stop between steps rolls the destination back and throws.
void copy_pages(SQLite::Database& from, SQLite::Database& to, const Progress& progress,
                const std::stop_token& stop = {}) {
    // Finishing releases the source's lock and ends the destination's transaction, so it must
    // happen on every way out, the throws included.
    std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup*)> copy(
        sqlite3_backup_init(to.getHandle(), "main", from.getHandle(), "main"),
        sqlite3_backup_finish);
    if (!copy) throw SQLite::Exception(to.getHandle(), sqlite3_errcode(to.getHandle()));
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK) {
        if (stop.stop_requested()) throw std::runtime_error("中止しました");
        rc = sqlite3_backup_step(copy.get(), 1024);
        if (progress) {
            const int total = sqlite3_backup_pagecount(copy.get());
            progress(total - sqlite3_backup_remaining(copy.get()), total);
        }
    }
    if (rc != SQLITE_DONE) {
        copy.reset();  // finishing is what puts the step's error message on the destination
        throw SQLite::Exception(to.getHandle(), rc);
    }
}

using SourceStamp = storage::DatabaseStamp;

// Read under a shared lock, so no write is halfway; none where the header keeps no counter.
std::optional<SourceStamp> read_stamp(SQLite::Database& db) {
    try {
        SQLite::Transaction read(db);
        auto stamp = storage::read_database_stamp(db);
        read.commit();
        return stamp;
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

struct RecordedStamp {
    QString snapshot_name;
    SourceStamp stamp;
};

// Beside the snapshots: the newest one's name and the stamp of the database it copied. Written
// whole in one write; anything unreadable means "unknown", which only costs a daily copy.
void record_stamp(const QString& dir_path, const QString& snapshot,
                  const std::optional<SourceStamp>& stamp) {
    QFile file(QDir(dir_path).filePath(STAMP_FILE));
    if (!stamp) {
        file.remove();
        return;
    }
    const QByteArray text = QStringLiteral("%1\n%2\n%3\n%4\n%5\n%6\n")
                                .arg(QFileInfo(snapshot).fileName())
                                .arg(stamp->counter)
                                .arg(stamp->bytes)
                                .arg(stamp->pages)
                                .arg(stamp->identity.device)
                                .arg(stamp->identity.file)
                                .toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        file.remove();
}

std::optional<RecordedStamp> recorded_stamp(const QString& dir_path) {
    QFile file(QDir(dir_path).filePath(STAMP_FILE));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QStringList lines = QString::fromUtf8(file.read(1024)).split(QLatin1Char('\n'));
    // A file of the counter and size alone, as written before the stamp held the page count and
    // the file's identity, cannot tell a file put in the database's place: the day's copy is
    // taken, and the stamp written whole.
    if (lines.size() != 7 || !lines[6].isEmpty()) return std::nullopt;
    bool ok[5] = {};
    RecordedStamp recorded{lines[0], {}};
    recorded.stamp.counter = lines[1].toUInt(&ok[0]);
    recorded.stamp.bytes = lines[2].toLongLong(&ok[1]);
    recorded.stamp.pages = lines[3].toLongLong(&ok[2]);
    recorded.stamp.identity.device = lines[4].toULongLong(&ok[3]);
    recorded.stamp.identity.file = lines[5].toULongLong(&ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; })) return std::nullopt;
    return recorded;
}

// Numbered one past every generation in the folder. Two copies of the program may pick the same
// number; the move that comes second finds the name taken and picks again.
QString move_into_place(const QString& temporary, const QString& dir_path, Reason reason,
                        const QDateTime& when) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto existing = generations(dir_path);
        const std::int64_t number = existing.empty() ? 1 : existing.back().number + 1;
        QString target = QDir(dir_path).filePath(
            QStringLiteral("%1-%2-%3.db")
                .arg(number, 6, 10, QLatin1Char('0'))
                .arg(when.toString(TIME_FORMAT), QLatin1String(reason_name(reason).key)));
        if (QFile::rename(temporary, target)) return target;
        if (!QFileInfo::exists(target)) break;
    }
    throw std::runtime_error(
        QStringLiteral("ファイルを移動できません: %1").arg(temporary).toStdString());
}

QString unused_temporary(const QString& dir_path) {
    return QDir(dir_path).filePath(
        QStringLiteral("snapshot-%1%2")
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))
            .arg(TEMPORARY_SUFFIX));
}

// Throws on failure, leaving no partial file.
QString take_unpruned(const QString& db_path, Reason reason, const QDateTime& when,
                      const Progress& progress, const std::stop_token& stop = {}) {
    const QString dir_path = snapshot_dir(db_path);
    if (!QDir().mkpath(dir_path))
        throw std::runtime_error(
            QStringLiteral("フォルダを作成できません: %1").arg(dir_path).toStdString());
    const QString temporary = unused_temporary(dir_path);
    const storage::TemporaryOwner owner(temporary);
    try {
        std::optional<SourceStamp> stamp;
        {
            SQLite::Database from(storage::utf8(db_path), SQLite::OPEN_READONLY,
                                  storage::BUSY_TIMEOUT_MS);
            const auto before = read_stamp(from);
            SQLite::Database to(storage::utf8(temporary),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            copy_pages(from, to, progress, stop);
            // Unchanged from before the copy to after it: the copy is that state.
            if (before && read_stamp(from) == before) stamp = before;
        }
        QString target = move_into_place(temporary, dir_path, reason, when);
        record_stamp(dir_path, target, stamp);
        return target;
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
}

std::vector<BookSummary> read_books(const QString& path) {
    SQLite::Database db = open_read_only(path);
    SQLite::Statement query(db,
                            "SELECT b.name, (SELECT COUNT(*) FROM journal_entries e "
                            "WHERE e.book_id = b.id) FROM books b ORDER BY b.id");
    std::vector<BookSummary> books;
    while (query.executeStep())
        books.push_back(
            {storage::text_or_empty(query.getColumn(0)), query.getColumn(1).getInt64()});
    return books;
}

int stop_requested(void* stop) {
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

}  // namespace

QDateTime now() {
    const std::lock_guard lock(clock_mutex);
    return fixed_clock.value_or(QDateTime::currentDateTime());
}

ClockForTests::ClockForTests(const QDateTime& fixed) {
    const std::lock_guard lock(clock_mutex);
    fixed_clock = fixed;
}

ClockForTests::~ClockForTests() {
    const std::lock_guard lock(clock_mutex);
    fixed_clock.reset();
}

void prune_snapshots(const QString& dir_path, const QString& spared, int keep_count,
                     std::int64_t keep_bytes) {
    const std::vector<Generation> all = generations(dir_path);
    const size_t n = all.size();
    const QString spared_name = spared.isEmpty() ? QString() : QFileInfo(spared).fileName();
    auto count = static_cast<std::int64_t>(n);
    std::int64_t bytes = 0;
    for (const auto& g : all)
        bytes += g.bytes;
    const auto remove = [&](size_t i) {
        if (i + 1 == n || all[i].name == spared_name) return false;
        QFile::remove(all[i].path);
        --count;
        bytes -= all[i].bytes;
        return true;
    };
    const auto daily = [&](size_t i) { return all[i].reason == Reason::daily; };
    for (size_t i = 0; i < n && (count > keep_count || bytes > keep_bytes); ++i) {
        if (daily(i)) remove(i);
    }
    std::int64_t step_copies = 0;
    for (size_t i = 0; i < n; ++i)
        step_copies += daily(i) ? 0 : 1;
    for (size_t i = 0; i < n && step_copies > keep_count; ++i) {
        if (!daily(i) && remove(i)) --step_copies;
    }
}

QString reason_text(Reason reason) {
    return QString::fromUtf16(reason_name(reason).text);
}

QString snapshot_dir(const QString& db_path) {
    return QFileInfo(db_path).dir().filePath(QLatin1String(storage::BACKUPS_FOLDER));
}

Result<QString> take_snapshot(const QString& db_path, Reason reason, const QDateTime& when,
                              const Progress& progress, Prune prune, const std::stop_token& stop) {
    try {
        const QString path = take_unpruned(db_path, reason, when, progress, stop);
        if (prune == Prune::now) prune_snapshots(snapshot_dir(db_path), path);
        return path;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("エラー"),
            QStringLiteral("バックアップの作成に失敗しました: ") + storage::engine_message(e));
    }
}

void remove_abandoned_temporaries(const QString& db_path) {
    const QDir dir(snapshot_dir(db_path));
    QSet<QString> temporaries;
    for (const QString& name :
         dir.entryList({QStringLiteral("*.db.tmp"), QStringLiteral("*.db.tmp-journal"),
                        QStringLiteral("*.db.tmp.lock")},
                       QDir::Files | QDir::Hidden | QDir::System)) {
        temporaries.insert(name.left(name.indexOf(TEMPORARY_SUFFIX) + TEMPORARY_SUFFIX.size()));
    }
    for (const QString& name : temporaries) {
        const QString path = dir.filePath(name);
        storage::remove_if_abandoned(path, {path + QStringLiteral("-journal")});
    }
}

std::vector<Snapshot> list_snapshots(const QString& db_path) {
    std::vector<Generation> all = generations(snapshot_dir(db_path));
    std::vector<Snapshot> snapshots;
    for (auto g = all.rbegin(); g != all.rend(); ++g) {
        Snapshot snapshot;
        snapshot.path = g->path;
        snapshot.taken = g->taken;
        snapshot.reason = g->reason;
        snapshot.bytes = g->bytes;
        try {
            snapshot.books = read_books(snapshot.path);
        } catch (const std::exception&) {
            snapshot.damaged = true;
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

Result<bool> check_snapshot(const QString& snapshot_path, const std::stop_token& stop) {
    try {
        SQLite::Database db = open_read_only(snapshot_path);
        sqlite3* handle = db.getHandle();
        // The progress handler ends the check between steps; the interrupt ends the long
        // single steps (the walk over each tree) too. The callback is dropped before the
        // connection closes, and waits for a running one, so it never meets a closed handle.
        sqlite3_progress_handler(handle, 1000, &stop_requested,
                                 const_cast<std::stop_token*>(&stop));
        const std::stop_callback interrupt(stop, [handle] { sqlite3_interrupt(handle); });
        SQLite::Statement check(db, "PRAGMA integrity_check");
        return check.executeStep() && check.getColumn(0).getString() == "ok" &&
               !check.executeStep();
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        if (!stop.stop_requested() && (code == SQLITE_CORRUPT || code == SQLITE_NOTADB))
            return false;
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("復元に失敗しました: ") + storage::engine_message(e));
    }
}

bool snapshot_is_sound(const QString& snapshot_path, const std::stop_token& stop) {
    const auto checked = check_snapshot(snapshot_path, stop);
    return checked && *checked;
}

bool has_daily_snapshot(const QString& db_path, const QDate& day) {
    const auto all = generations(snapshot_dir(db_path));
    return std::any_of(all.begin(), all.end(), [&](const Generation& g) {
        return g.reason == Reason::daily && g.taken.date() == day;
    });
}

bool unchanged_since_newest_snapshot(const QString& db_path) {
    const QString dir_path = snapshot_dir(db_path);
    const auto all = generations(dir_path);
    const auto recorded = recorded_stamp(dir_path);
    if (all.empty() || !recorded || recorded->snapshot_name != all.back().name) return false;
    try {
        SQLite::Database db(storage::utf8(db_path), SQLite::OPEN_READONLY,
                            storage::BUSY_TIMEOUT_MS);
        return read_stamp(db) == recorded->stamp;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool daily_snapshot_due(const QString& db_path, const QDate& day) {
    return !has_daily_snapshot(db_path, day) && !unchanged_since_newest_snapshot(db_path);
}

Result<std::optional<QString>> take_daily_snapshot(const QString& db_path, const QDateTime& when,
                                                   const std::stop_token& stop) {
    if (!QFileInfo::exists(db_path) || !daily_snapshot_due(db_path, when.date()))
        return std::optional<QString>();
    auto taken = take_snapshot(db_path, Reason::daily, when, {}, Prune::now, stop);
    if (!taken) return taken.failure();
    return std::optional<QString>(*taken);
}

Status restore_snapshot(const QString& db_path, const QString& snapshot_path, const QDateTime& when,
                        const Progress& progress, Checked checked, SafetyCopy safety) {
    const auto sound =
        checked == Checked::already ? Result<bool>(true) : check_snapshot(snapshot_path);
    if (!sound) return sound.failure();
    if (!*sound) {
        return bookkeeping::error(
            QStringLiteral("エラー"),
            QStringLiteral("復元に失敗しました: このバックアップは破損しています。"));
    }
    if (safety == SafetyCopy::take) {
        try {
            // Pruned only after the copy, so that even the oldest snapshot can be restored.
            take_unpruned(db_path, Reason::before_restore, when, progress);
        } catch (const std::exception& e) {
            return bookkeeping::error(
                QStringLiteral("データベースエラー"),
                QStringLiteral("復元に失敗しました: 復元前のバックアップを作成"
                               "できませんでした: ") +
                    storage::engine_message(e));
        }
    }
    try {
        {
            SQLite::Database from = open_read_only(snapshot_path);
            SQLite::Database to = storage::open_database(db_path);
            copy_pages(from, to, progress);
        }
        prune_snapshots(snapshot_dir(db_path));
        return bookkeeping::Done{};
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("復元に失敗しました: ") + storage::engine_message(e));
    }
}

}  // namespace backup
