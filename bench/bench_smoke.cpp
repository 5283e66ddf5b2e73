#include "generator.h"

#include <benchmark/benchmark.h>

#include <QDir>

// The generator itself, at a small size: how long making a test book takes.
static void BM_GenerateSmallBook(benchmark::State& state) {
    for (auto _ : state) {
        const QString dir = QDir::temp().filePath(QStringLiteral("plovane-bench-gen"));
        QDir(dir).removeRecursively();
        benchmark::DoNotOptimize(bench_support::generated_database(dir, state.range(0)));
    }
}
BENCHMARK(BM_GenerateSmallBook)->Arg(2500)->Unit(benchmark::kMillisecond);
