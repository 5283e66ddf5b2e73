#pragma once

#include <QDir>
#include <QString>

#include <cstdint>

namespace bench_support {

// Where generated books are cached between runs (PLOVANE_BENCH_DIR, else $TMPDIR/plovane-bench).
inline QString cache_dir() {
    const QString dir = qEnvironmentVariable("PLOVANE_BENCH_DIR");
    return dir.isEmpty() ? QDir::temp().filePath(QStringLiteral("plovane-bench")) : dir;
}

}  // namespace bench_support
