#pragma once

#include "bookkeeping/result.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// Generations of whole-database copies kept beside the application database, so that a
// mistaken はい (deleting a book, replacing one from a book file) can be undone.
namespace backup {

using bookkeeping::Result;
using bookkeeping::Status;

enum class Reason { before_delete, before_replace, daily, before_restore, before_import };

// How a reason reads in the restore window.
QString reason_text(Reason reason);

// Called between steps of a copy with the pages done and the pages in all.
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// The folder the snapshots of the database at db_path live in.
QString snapshot_dir(const QString& db_path);

inline constexpr int KEEP_SNAPSHOTS = 20;
inline constexpr std::int64_t KEEP_BYTES = std::int64_t{2} * 1024 * 1024 * 1024;

// Removes the oldest snapshots in dir_path until at most keep_count files and keep_bytes remain;
// the newest is never removed, whatever its size.
void prune_snapshots(const QString& dir_path, int keep_count = KEEP_SNAPSHOTS,
                     std::int64_t keep_bytes = KEEP_BYTES);

// Copies the whole application database, consistently, into a new snapshot file: written under
// a temporary name and moved into place only when complete, then older generations beyond the
// limits are removed (never the newest). Returns the snapshot's path. Failure: "エラー",
// "バックアップの作成に失敗しました: {error}"; no partial file is left.
Result<QString> take_snapshot(const QString& db_path, Reason reason, const QDateTime& when,
                              const Progress& progress = {});

struct BookSummary {
    QString name;
    std::int64_t entries = 0;
};

struct Snapshot {
    QString path;
    QDateTime taken;
    Reason reason = Reason::daily;
    std::int64_t bytes = 0;
    std::vector<BookSummary> books;  // empty and damaged when the file cannot be read
    bool damaged = false;
};

// Every snapshot in the folder, newest first, with the books each holds (read-only). Files
// that do not parse as snapshots are ignored.
std::vector<Snapshot> list_snapshots(const QString& db_path);

// Whether the snapshot passes SQLite's full integrity check; a file SQLite finds corrupt or no
// database at all is not sound. Failure: "データベースエラー" when it cannot be read at all.
Result<bool> check_snapshot(const QString& snapshot_path);
// The same, where unreadable counts as not sound.
bool snapshot_is_sound(const QString& snapshot_path);

// Whether a daily snapshot was already taken on when's date.
bool has_daily_snapshot(const QString& db_path, const QDate& day);

// Takes a "before restore" snapshot of the current state, then copies the chosen snapshot into
// the application database through SQLite's online backup, in one transaction: the database is
// exactly as before or exactly the snapshot. Failures: "エラー" for a damaged snapshot,
// "データベースエラー", "復元に失敗しました: {error}" for anything else.
// The integrity check costs as much as the copy; the restore window runs it while the list is
// shown, and says so with Checked::already.
enum class Checked { not_yet, already };
Status restore_snapshot(const QString& db_path, const QString& snapshot_path, const QDateTime& when,
                        const Progress& progress = {}, Checked checked = Checked::not_yet);

}  // namespace backup
