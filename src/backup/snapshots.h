#pragma once

#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

// Generations of whole-database copies kept beside the application database, so that a
// mistaken はい (deleting a book, replacing one from a book file) can be undone.
namespace backup {

using bookkeeping::Progress;
using bookkeeping::Result;
using bookkeeping::Status;

enum class Reason { before_delete, before_replace, daily, before_restore, before_import };

// How a reason reads in the restore window.
QString reason_text(Reason reason);

// The folder the snapshots of the database at db_path live in.
QString snapshot_dir(const QString& db_path);

// The time snapshots are named by. Only names and the daily rule read it: generations are
// ordered by a counter, so a clock set back or ahead cannot make a new snapshot look old.
QDateTime now();

// Makes now() return a fixed time while it lives, as a clock set back or ahead would.
class ClockForTests {
  public:
    explicit ClockForTests(const QDateTime& fixed);
    ~ClockForTests();
    ClockForTests(const ClockForTests&) = delete;
    ClockForTests& operator=(const ClockForTests&) = delete;
};

inline constexpr int KEEP_SNAPSHOTS = 20;
inline constexpr std::int64_t KEEP_BYTES = std::int64_t{2} * 1024 * 1024 * 1024;

// Removes generations from dir_path, oldest first: daily copies while more than keep_count files
// or keep_bytes remain, then copies taken before a destructive step (deleting, replacing,
// restoring) while more than keep_count of those remain. Daily copies never push out a copy taken
// before a destructive step, which holds what that step removed. Never removes the newest
// generation nor spared (the snapshot just taken), so the limits may be passed by those.
void prune_snapshots(const QString& dir_path, const QString& spared = {},
                     int keep_count = KEEP_SNAPSHOTS, std::int64_t keep_bytes = KEEP_BYTES);

// Pruning right after taking a snapshot, or after the step it guards (a restore must not lose
// the snapshot it is about to copy).
enum class Prune { now, later };

// Copies the whole application database, consistently, into a new snapshot file: written under
// a temporary name owned by this process and moved into place only when complete, as the next
// generation, then older generations beyond the limits are removed. Returns the snapshot's
// path. Writes by other connections meanwhile make the copy start over, so it holds one
// committed state. Failure: "エラー", "バックアップの作成に失敗しました: {error}", also when stop
// is requested, which ends the copy between two steps; no partial file is left.
Result<QString> take_snapshot(const QString& db_path, Reason reason, const QDateTime& when,
                              const Progress& progress = {}, Prune prune = Prune::now,
                              const std::stop_token& stop = {});

// Removes what a crash while taking a snapshot left in the folder (temporary copies and their
// journals) when no running copy of the program is still writing them.
void remove_abandoned_temporaries(const QString& db_path);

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

// Every snapshot in the folder, newest generation first, with the books each holds (read-only).
// Files that do not parse as snapshots are ignored.
std::vector<Snapshot> list_snapshots(const QString& db_path);

// Whether the snapshot passes SQLite's full integrity check; a file SQLite finds corrupt or no
// database at all is not sound. Failure: "データベースエラー" when it cannot be read at all, or
// when stop is requested, which ends the check at once.
Result<bool> check_snapshot(const QString& snapshot_path, const std::stop_token& stop = {});
// The same, where unreadable or stopped counts as not sound.
bool snapshot_is_sound(const QString& snapshot_path, const std::stop_token& stop = {});

// Whether a daily snapshot named with that date is in the folder.
bool has_daily_snapshot(const QString& db_path, const QDate& day);

// Whether the first start of day should take a daily snapshot: none was taken on that date,
// and the database has changed since the newest snapshot was taken.
bool daily_snapshot_due(const QString& db_path, const QDate& day);

// The first start of a day's snapshot, when one is due on when's date (as take_snapshot, daily);
// none (and no failure) when it is not due or there is no database yet.
Result<std::optional<QString>> take_daily_snapshot(const QString& db_path, const QDateTime& when,
                                                   const std::stop_token& stop = {});

// Whether the database at db_path is, as far as its header tells, the state the newest snapshot
// holds: the file change counter and size recorded when that snapshot was copied are the
// database's now. A database in WAL mode keeps no such counter and never counts as unchanged.
bool unchanged_since_newest_snapshot(const QString& db_path);

// Whether restore_snapshot takes the 復元前 snapshot itself, or the caller has taken it (or the
// user chose to go on without one).
enum class SafetyCopy { take, taken };

// Takes a "before restore" snapshot of the current state, then copies the chosen snapshot into
// the application database through SQLite's online backup, in one transaction: the database is
// exactly as before or exactly the snapshot. Failures: "エラー" for a damaged snapshot,
// "データベースエラー", "復元に失敗しました: {error}" for anything else.
// The integrity check costs as much as the copy; the restore window runs it while the list is
// shown, and says so with Checked::already.
enum class Checked { not_yet, already };
Status restore_snapshot(const QString& db_path, const QString& snapshot_path, const QDateTime& when,
                        const Progress& progress = {}, Checked checked = Checked::not_yet,
                        SafetyCopy safety = SafetyCopy::take);

}  // namespace backup
