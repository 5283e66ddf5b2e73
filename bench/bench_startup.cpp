#include "app/books.h"
#include "app/ui/app.h"
#include "bench_support.h"
#include "generator.h"
#include "storage/database.h"
#include "widgets/dialogs.h"

#include <QApplication>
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

}  // namespace

BENCHMARK(BM_Startup)->Arg(25000)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_Floor)->Arg(0)->Unit(benchmark::kMillisecond);
