/*
 * Proves that an action on a database either happens completely or not at all, by repeating it
 * with a failure placed at each successive file operation. sweep makes operations fail through the
 * fault layer inside this process, while crash_sweep forks a child that is killed at the chosen
 * point. Both first run the action cleanly to learn the content before and after, then give each
 * attempt its own copy of the pristine database. The fault layer's state is shared by the whole
 * process, so it has to be disarmed before results are inspected.
 */
#include "support/core_fault_sweep.h"

#include "storage/database.h"
#include "support/core_fault_vfs.h"
#include "support/database_content.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace fault_vfs {

QString content(const QString& path) {
    return testing_support::database_content(path, {.with_created_at = false, .read_write = true});
}

namespace {

QString fresh_copy(const QTemporaryDir& dir, const QString& pristine, int serial) {
    const QString path = dir.filePath(QStringLiteral("copy-%1.db").arg(serial));
    QFile::remove(path);
    // A journal left beside an earlier file of this name could be rolled back into the new copy
    // and change its content.
    QFile::remove(path + QStringLiteral("-journal"));
    if (!QFile::copy(pristine, path)) ADD_FAILURE() << "cannot copy the pristine database";
    return path;
}

}  // namespace

SweepResult sweep(const QString& pristine_db,
                  const std::function<bookkeeping::Status(const QString& db_path)>& action,
                  const QString& failure_prefix) {
    SweepResult result;
    QTemporaryDir dir;
    int serial = 0;
    const QString before = content(pristine_db);
    QString after;
    {
        const QString clean = fresh_copy(dir, pristine_db, serial++);
        const auto status = action(clean);
        if (!status.ok()) {
            ADD_FAILURE() << "the action fails without faults: "
                          << status.failure().text.toStdString();
            // Without a clean run there is no "after" to compare with, so the sweep stops with no
            // faults injected.
            return result;
        }
        after = content(clean);
    }
    for (Op op : {Op::read, Op::write, Op::sync, Op::lock, Op::open}) {
        for (bool persistent : {false, true}) {
            // Normally left through the break below. With 7 writes in the action, n = 1 to 7 meet
            // the fault and n = 8 does not, which ends this round.
            for (int n = 1; n < 5000; ++n) {
                SCOPED_TRACE(std::string(name(op)) + (persistent ? " from #" : " #") +
                             std::to_string(n));
                const QString path = fresh_copy(dir, pristine_db, serial++);
                // Counted just before arming, so that the difference afterwards is due to this
                // action alone.
                const int open_before = open_files();
                arm(op, n, persistent);
                const auto status = action(path);
                // Must come before content is read, or the checks themselves would run into the
                // armed fault.
                disarm();
                const bool hit = fired();
                EXPECT_EQ(open_files(), open_before) << "a file was left open";
                if (!hit) {
                    EXPECT_TRUE(status.ok());
                    break;
                }
                ++result.faults_injected;
                // Success despite a fault is allowed, for instance when an operation is retried,
                // but then the result must equal that of the clean run.
                if (status.ok()) {
                    EXPECT_EQ(content(path), after) << "success reported, content differs";
                } else {
                    EXPECT_TRUE(status.failure().text.startsWith(failure_prefix))
                        << status.failure().text.toStdString();
                    // The prefix alone is not enough; some text has to follow it.
                    EXPECT_GT(status.failure().text.size(), failure_prefix.size())
                        << "no engine message";
                    EXPECT_EQ(content(path), before) << "a failed action changed the database";
                    // Repeated on the same copy, to show that the failure left no lock or broken
                    // state behind.
                    const auto again = action(path);
                    EXPECT_TRUE(again.ok())
                        << "the next action fails: "
                        << (again.ok() ? std::string() : again.failure().text.toStdString());
                }
                QFile::remove(path);
                // Stops at the first bad position, as later ones would mostly repeat the message.
                if (::testing::Test::HasFailure()) return result;
            }
        }
    }
    return result;
}

}  // namespace fault_vfs

#include <sys/wait.h>
#include <unistd.h>

namespace fault_vfs {

namespace {

QString integrity(const QString& path) {
    // Opened read-write so that a journal left by the kill can be rolled back before the check. A
    // sound database gives the single line "ok".
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE);
    SQLite::Statement check(db, "PRAGMA integrity_check");
    QStringList lines;
    while (check.executeStep())
        lines << QString::fromStdString(check.getColumn(0).getString());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

int crash_sweep(const QString& pristine_db,
                const std::function<bookkeeping::Status(const QString& db_path)>& action,
                const std::function<void(const QString& db_path)>& after_kill) {
    QTemporaryDir dir;
    int serial = 0;
    int kills = 0;
    const QString before = content(pristine_db);
    QString after;
    {
        const QString clean = fresh_copy(dir, pristine_db, serial++);
        if (!action(clean).ok()) ADD_FAILURE() << "the action fails without faults";
        after = content(clean);
    }
    // Only writes and syncs are used as kill points, since these are the operations that change
    // what is on disk.
    for (Op op : {Op::write, Op::sync}) {
        for (int n = 1; n < 100000; ++n) {
            SCOPED_TRACE(std::string("killed at ") + name(op) + " #" + std::to_string(n));
            const QString path = fresh_copy(dir, pristine_db, serial++);
            std::fflush(nullptr);
            const pid_t child = fork();
            if (child == 0) {
                // Armed in the child only, so the parent inspects the copy without faults.
                arm_crash(op, n);
                const auto status = action(path);
                // _exit keeps the child from running the destructor of dir, which would delete the
                // folder the parent still uses.
                _exit(status.ok() ? 0 : 3);
            }
            int wstatus = 0;
            waitpid(child, &wstatus, 0);
            // Only SIGKILL counts as the planned kill. A child that dies of another signal falls
            // into the branch below and fails its exit check.
            const bool killed = WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
            if (!killed) {
                EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
                EXPECT_EQ(content(path), after);
                break;
            }
            ++kills;
            EXPECT_EQ(integrity(path), QStringLiteral("ok"));
            const QString now = content(path);
            EXPECT_TRUE(now == before || now == after) << "the database is in between";
            // Called while the copy is still there, and after the checks above have opened it and
            // let any rollback happen.
            if (after_kill) after_kill(path);
            QFile::remove(path);
            if (::testing::Test::HasFailure()) return kills;
        }
    }
    return kills;
}

}  // namespace fault_vfs
