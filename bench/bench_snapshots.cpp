#include "bench_support.h"
#include "generator.h"

#include "backup/snapshots.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

// Taking a snapshot of the generated database and restoring one, each beside the sqlite3
// shell doing the same copies with .backup and .restore.

namespace {

const QDateTime WHEN(QDate(2026, 1, 1), QTime(0, 0));

// A folder of its own per size, holding a copy of the generated database as the installation.
QString installation(std::int64_t entries) {
    const QString dir =
        QDir(bench_support::cache_dir()).filePath(QStringLiteral("snapshots-%1").arg(entries));
    const QString db = QDir(dir).filePath(QStringLiteral("accounting.db"));
    if (!QFile::exists(db)) {
        QDir().mkpath(dir);
        if (!QFile::copy(bench_support::generated_database(bench_support::cache_dir(), entries),
                         db))
            throw std::runtime_error("copy failed");
    }
    return db;
}

void clear_snapshots(const QString& db) {
    QDir(backup::snapshot_dir(db)).removeRecursively();
}

void shell(const QString& db, const QString& command) {
    const int rc = QProcess::execute(QStringLiteral("sqlite3"), {db, command});
    if (rc != 0) throw std::runtime_error("sqlite3 failed");
}

void BM_Snapshot(benchmark::State& state) {
    const QString db = installation(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        clear_snapshots(db);
        state.ResumeTiming();
        const auto taken = backup::take_snapshot(db, backup::Reason::daily, WHEN);
        if (!taken) state.SkipWithError(taken.failure().text.toStdString().c_str());
    }
    clear_snapshots(db);
}

void BM_Snapshot_Floor(benchmark::State& state) {
    const QString db = installation(state.range(0));
    const QString target = QDir(QFileInfo(db).dir()).filePath(QStringLiteral("floor.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(target);
        state.ResumeTiming();
        shell(db, QStringLiteral(".backup '%1'").arg(target));
    }
    QFile::remove(target);
}

// The chosen snapshot is the installation itself as it stands, so every run restores the same
// pages; the restore also keeps the state it replaces, which the floor does as well. The restore
// window has checked the snapshot's integrity while the list was shown; BM_RestoreWithCheck is
// the restore of a snapshot not yet checked.
void restore(benchmark::State& state, backup::Checked checked) {
    const QString db = installation(state.range(0));
    clear_snapshots(db);
    const auto chosen = backup::take_snapshot(db, backup::Reason::daily, WHEN);
    if (!chosen) throw std::runtime_error(chosen.failure().text.toStdString());
    const QString kept = QDir(QFileInfo(db).dir()).filePath(QStringLiteral("chosen.db"));
    QFile::remove(kept);
    QFile::rename(*chosen, kept);
    for (auto _ : state) {
        state.PauseTiming();
        clear_snapshots(db);
        state.ResumeTiming();
        const auto restored = backup::restore_snapshot(db, kept, WHEN, {}, checked);
        if (!restored) state.SkipWithError(restored.failure().text.toStdString().c_str());
    }
    clear_snapshots(db);
}

void BM_Restore(benchmark::State& state) {
    restore(state, backup::Checked::already);
}

void BM_RestoreWithCheck(benchmark::State& state) {
    restore(state, backup::Checked::not_yet);
}

void BM_Restore_Floor(benchmark::State& state) {
    const QString db = installation(state.range(0));
    const QString dir = QFileInfo(db).dir().path();
    const QString kept = QDir(dir).filePath(QStringLiteral("chosen.db"));
    if (!QFile::exists(kept)) shell(db, QStringLiteral(".backup '%1'").arg(kept));
    const QString safety = QDir(dir).filePath(QStringLiteral("floor-safety.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(safety);
        state.ResumeTiming();
        shell(db, QStringLiteral(".backup '%1'").arg(safety));
        shell(db, QStringLiteral(".restore '%1'").arg(kept));
    }
    QFile::remove(safety);
}

}  // namespace

BENCHMARK(BM_Snapshot)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Snapshot_Floor)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Restore)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreWithCheck)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Restore_Floor)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
