#pragma once

#include "bookkeeping/result.h"

#include <QString>

#include <functional>

namespace fault_vfs {

// Every row of every table of the database at path, leaving out created_at (a clock reading).
// Opens read-write so that a hot journal left by a failed write is rolled back first, as the
// next start of the program would.
QString content(const QString& path);

struct SweepResult {
    int faults_injected = 0;
};

// Runs action on a fresh copy of the pristine database with the Nth read, write, sync, lock and
// open failing (once, then persistently), for N = 1, 2, ... until the action no longer meets a
// fault. At every N the action either reports a failure whose text starts with failure_prefix
// and leaves the content exactly as before, or succeeds and leaves exactly what a clean run
// leaves; no file stays open; and the action then works without faults.
SweepResult sweep(const QString& pristine_db,
                  const std::function<bookkeeping::Status(const QString& db_path)>& action,
                  const QString& failure_prefix);

}  // namespace fault_vfs

namespace fault_vfs {

// Runs action in a child process killed at the Nth write and the Nth sync, N = 1, 2, ... until
// the action completes without reaching N. After every kill the database must pass
// integrity_check and hold exactly the content before or exactly the content after; then
// after_kill, when given, checks what else the kill left (the copies share one folder).
int crash_sweep(const QString& pristine_db,
                const std::function<bookkeeping::Status(const QString& db_path)>& action,
                const std::function<void(const QString& db_path)>& after_kill = {});

}  // namespace fault_vfs
