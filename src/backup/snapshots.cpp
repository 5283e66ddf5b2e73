#include "backup/snapshots.h"

#include "storage/database.h"
#include "storage/outside_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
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

const QString TIME_FORMAT = QStringLiteral("yyyyMMdd-HHmmss-zzz");

// Names sort by time, then by a serial for two taken in the same millisecond:
// "20261216-071104-123-00-daily.db".
const QRegularExpression& snapshot_name() {
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{8}-\\d{6}-\\d{3})-\\d{2}-(delete|replace|daily|restore|import)\\.db$"));
    return pattern;
}

// A snapshot may have been damaged or replaced by hand: read it as any file from elsewhere.
SQLite::Database open_read_only(const QString& path) {
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READONLY, storage::BUSY_TIMEOUT_MS);
    storage::distrust_outside_file(db, storage::OutsideFile::alone);
    return db;
}

// Copies every page of from into to; the destination is written in one transaction that
// commits only when the last page is in.
void copy_pages(SQLite::Database& from, SQLite::Database& to, const Progress& progress) {
    sqlite3_backup* copy = sqlite3_backup_init(to.getHandle(), "main", from.getHandle(), "main");
    if (!copy) throw SQLite::Exception(to.getHandle(), sqlite3_errcode(to.getHandle()));
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK) {
        rc = sqlite3_backup_step(copy, 1024);
        if (progress) {
            const int total = sqlite3_backup_pagecount(copy);
            progress(total - sqlite3_backup_remaining(copy), total);
        }
    }
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE) throw SQLite::Exception(to.getHandle(), rc);
}

QString unused_path(const QDir& dir, const QDateTime& when, Reason reason) {
    const QString stem = when.toString(TIME_FORMAT);
    for (int n = 0;; ++n) {
        QString path = dir.filePath(QStringLiteral("%1-%2-%3.db")
                                        .arg(stem)
                                        .arg(n, 2, 10, QLatin1Char('0'))
                                        .arg(QLatin1String(reason_name(reason).key)));
        // Past 99 in one millisecond the name stays taken and the copy fails to move into place.
        if (n == 99 || !QFileInfo::exists(path)) return path;
    }
}

struct Generation {
    QString path;
    std::int64_t bytes;
};

}  // namespace

void prune_snapshots(const QString& dir_path, int keep_count, std::int64_t keep_bytes) {
    std::vector<Generation> generations;
    const QDir dir(dir_path);
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name)) {
        if (snapshot_name().match(info.fileName()).hasMatch())
            generations.push_back({info.filePath(), info.size()});
    }
    std::int64_t bytes = 0;
    for (const auto& g : generations)
        bytes += g.bytes;
    size_t first_kept = 0;
    while (
        first_kept + 1 < generations.size() &&
        (generations.size() - first_kept > static_cast<size_t>(keep_count) || bytes > keep_bytes)) {
        bytes -= generations[first_kept].bytes;
        QFile::remove(generations[first_kept].path);
        ++first_kept;
    }
}

namespace {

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

}  // namespace

QString reason_text(Reason reason) {
    return QString::fromUtf16(reason_name(reason).text);
}

QString snapshot_dir(const QString& db_path) {
    return QFileInfo(db_path).dir().filePath(QStringLiteral("backups"));
}

namespace {

// Throws on failure, leaving no partial file.
QString take_unpruned(const QString& db_path, Reason reason, const QDateTime& when,
                      const Progress& progress) {
    const QString dir_path = snapshot_dir(db_path);
    if (!QDir().mkpath(dir_path))
        throw std::runtime_error(
            QStringLiteral("フォルダを作成できません: %1").arg(dir_path).toStdString());
    QString target = unused_path(QDir(dir_path), when, reason);
    const QString temporary = target + QStringLiteral(".tmp");
    try {
        {
            SQLite::Database from(storage::utf8(db_path), SQLite::OPEN_READONLY,
                                  storage::BUSY_TIMEOUT_MS);
            SQLite::Database to(storage::utf8(temporary),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            copy_pages(from, to, progress);
        }
        if (!QFile::rename(temporary, target)) {
            throw std::runtime_error(
                QStringLiteral("ファイルを移動できません: %1").arg(target).toStdString());
        }
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
    return target;
}

}  // namespace

Result<QString> take_snapshot(const QString& db_path, Reason reason, const QDateTime& when,
                              const Progress& progress) {
    try {
        const QString path = take_unpruned(db_path, reason, when, progress);
        prune_snapshots(snapshot_dir(db_path));
        return path;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("エラー"),
            QStringLiteral("バックアップの作成に失敗しました: ") + storage::engine_message(e));
    }
}

std::vector<Snapshot> list_snapshots(const QString& db_path) {
    std::vector<Snapshot> snapshots;
    const QDir dir(snapshot_dir(db_path));
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files, QDir::Name | QDir::Reversed)) {
        const auto match = snapshot_name().match(info.fileName());
        if (!match.hasMatch()) continue;
        Snapshot snapshot;
        snapshot.path = info.filePath();
        snapshot.taken = QDateTime::fromString(match.captured(1), TIME_FORMAT);
        snapshot.bytes = info.size();
        for (const auto& r : REASONS) {
            if (match.captured(2) == QLatin1String(r.key)) snapshot.reason = r.reason;
        }
        try {
            snapshot.books = read_books(snapshot.path);
        } catch (const std::exception&) {
            snapshot.damaged = true;
        }
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

Result<bool> check_snapshot(const QString& snapshot_path) {
    try {
        SQLite::Database db = open_read_only(snapshot_path);
        SQLite::Statement check(db, "PRAGMA integrity_check");
        return check.executeStep() && check.getColumn(0).getString() == "ok" &&
               !check.executeStep();
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode() & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) return false;
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("復元に失敗しました: ") + storage::engine_message(e));
    }
}

bool snapshot_is_sound(const QString& snapshot_path) {
    const auto checked = check_snapshot(snapshot_path);
    return checked && *checked;
}

bool has_daily_snapshot(const QString& db_path, const QDate& day) {
    const QString prefix = day.toString(QStringLiteral("yyyyMMdd")) + '-';
    const QDir dir(snapshot_dir(db_path));
    for (const QString& name : dir.entryList(QDir::Files)) {
        const auto match = snapshot_name().match(name);
        if (match.hasMatch() && name.startsWith(prefix) && match.captured(2) == u"daily")
            return true;
    }
    return false;
}

Status restore_snapshot(const QString& db_path, const QString& snapshot_path, const QDateTime& when,
                        const Progress& progress, Checked checked) {
    const auto sound =
        checked == Checked::already ? Result<bool>(true) : check_snapshot(snapshot_path);
    if (!sound) return sound.failure();
    if (!*sound) {
        return bookkeeping::error(
            QStringLiteral("エラー"),
            QStringLiteral("復元に失敗しました: このバックアップは破損しています。"));
    }
    try {
        // Pruned only after the copy, so that even the oldest snapshot can be restored.
        take_unpruned(db_path, Reason::before_restore, when, progress);
    } catch (const std::exception& e) {
        return bookkeeping::error(QStringLiteral("データベースエラー"),
                                  QStringLiteral("復元に失敗しました: 復元前のバックアップを作成"
                                                 "できませんでした: ") +
                                      storage::engine_message(e));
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
