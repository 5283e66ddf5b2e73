#include "app/ui/app.h"
#include "backup/snapshots.h"
#include "backup/ui/daily_snapshot.h"
#include "bench_support.h"
#include "books/books.h"
#include "generator.h"
#include "storage/database.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

using bench_support::SilentDialogs;

// From constructing the main window to its first painted frame with the journal shown, and
// closing it. Cards below the fold are built after that frame and are not timed.
void start_and_paint(benchmark::State& state, const QString& db_path) {
    SilentDialogs dialogs;
    for (auto _ : state) {
        {
            App app(ViewContext{db_path, &dialogs});
            app.show();
            const QImage image = app.grab().toImage();
            benchmark::DoNotOptimize(image.constBits());
        }
        state.PauseTiming();
        // A start happens once: the work it leaves for later (the journal's entry count, on
        // another thread) must not pile up over the iterations and share the cores.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_Startup(benchmark::State& state) {
    const QString path =
        bench_support::generated_database(bench_support::cache_dir(), state.range(0));
    start_and_paint(state, path);
}

// The floor: the same start on an application database whose one book has no entries yet, so
// the journal view is built and painted too (a database without books shows only a message).
void BM_Startup_Floor(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounting.db"));
    const auto status = storage::try_initialize_database(path);
    if (!status) throw std::runtime_error(status.failure().text.toStdString());
    (void)books::create_book(path, QStringLiteral("空の帳簿"));
    start_and_paint(state, path);
}

// A folder of its own per size holding a copy of the generated database, so that the day's
// snapshots go beside the copy.
QString installation(std::int64_t entries) {
    const QString dir =
        QDir(bench_support::cache_dir()).filePath(QStringLiteral("startup-%1").arg(entries));
    const QString db = QDir(dir).filePath(QStringLiteral("accounting.db"));
    if (!QFile::exists(db)) {
        QDir().mkpath(dir);
        if (!QFile::copy(bench_support::generated_database(bench_support::cache_dir(), entries),
                         db))
            throw std::runtime_error("copy failed");
    }
    return db;
}

// The first start of a day, as the program starts: the window to its first painted frame, the
// day's snapshot (due every time: the folder is emptied) taken after that frame on its own
// thread. The copy is waited for outside the timing, so the next start does not share it.
void BM_StartupFirstOfDay(benchmark::State& state) {
    const QString db = installation(state.range(0));
    SilentDialogs dialogs;
    {
        // A few iterations only (each waits for a whole copy): the process's first window, its
        // fonts and styles and the copy's first read of the file are left out as in BM_Startup.
        App app(ViewContext{db, &dialogs});
        app.show();
        benchmark::DoNotOptimize(app.grab().toImage().constBits());
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(backup::snapshot_dir(db)).removeRecursively();
        state.ResumeTiming();
        {
            DailySnapshot daily(db, dialogs);
            App app(ViewContext{db, &dialogs});
            daily.start_after_paint(&app);
            app.show();
            const QImage image = app.grab().toImage();
            benchmark::DoNotOptimize(image.constBits());
            state.PauseTiming();
            QElapsedTimer waited;
            waited.start();
            while (!daily.finished() && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!daily.finished() || backup::list_snapshots(db).empty())
                state.SkipWithError("no snapshot");
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    QDir(backup::snapshot_dir(db)).removeRecursively();
}

void BM_StartupFirstOfDay_Floor(benchmark::State& state) {
    BM_Startup_Floor(state);
}

}  // namespace

BENCHMARK(BM_StartupFirstOfDay)
    ->Arg(25000)
    ->Arg(250000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_StartupFirstOfDay_Floor)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_Floor)->Arg(0)->Unit(benchmark::kMillisecond);
