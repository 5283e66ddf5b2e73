/*
 * Runs the taking and restoring of snapshots under injected faults and simulated kills, against a
 * database filled by write_actions::prepare. Each action is wrapped as a callable from a database
 * path to a bookkeeping::Status and handed to the fault_vfs sweeps. Most wrappers also look into
 * the snapshot folder before they return, so a stray temporary or journal file fails the test even
 * when the action reported its error properly. The lower bounds on the counts keep a sweep that
 * met almost no fault from passing.
 */
#include "backup/snapshots.h"

#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"
#include "write_actions.h"

#include <QDir>

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

// A fixed time keeps the runs independent of the clock; the restore below passes a time 60 seconds
// later, 09:01:00.
const QDateTime WHEN(QDate(2026, 12, 16), QTime(9, 0));

// Only finished snapshots may ever be seen in the folder.
void expect_no_partial_snapshot(const QString& db_path) {
    const QStringList partial =
        QDir(backup::snapshot_dir(db_path))
            .entryList({QStringLiteral("*.tmp*"), QStringLiteral("*-journal")}, QDir::Files);
    EXPECT_TRUE(partial.isEmpty()) << partial.join(' ').toStdString();
}

template <class T>
bookkeeping::Status status_of(const bookkeeping::Result<T>& result) {
    // The value of a successful result is dropped, as the sweeps are given only success or the
    // failure.
    if (!result) return result.failure();
    return bookkeeping::Done{};
}

TEST(SnapshotFaults, TakingOneLeavesTheDatabaseAloneAndNoPartialFile) {
    TempDatabase db;
    write_actions::prepare(db.path());
    const auto take = [](const QString& p) {
        const auto taken = backup::take_snapshot(p, backup::Reason::daily, WHEN);
        // Checked before the status goes back, so runs broken by a fault are covered as well as
        // those that succeed.
        expect_no_partial_snapshot(p);
        return status_of(taken);
    };
    EXPECT_GT(
        fault_vfs::sweep(db.path(), take, QStringLiteral("バックアップの作成に失敗しました: "))
            .faults_injected,
        3);
}

// A copy of the program killed while writing a snapshot leaves its temporary copy behind; the
// next start removes it, so only whole, sound snapshots are ever left in the folder.
TEST(SnapshotCrashes, WhatAKilledSnapshotLeavesIsGoneAfterTheNextStart) {
    TempDatabase db;
    write_actions::prepare(db.path());
    int left_overs = 0;
    const auto after_kill = [&](const QString& p) {
        const QDir dir(backup::snapshot_dir(p));
        // This must be counted before the removal below, which would hide what the kill left.
        if (!dir.entryList({QStringLiteral("*.tmp*")}, QDir::Files).isEmpty()) ++left_overs;
        backup::remove_abandoned_temporaries(p);
        expect_no_partial_snapshot(p);
        for (const auto& snapshot : backup::list_snapshots(p)) {
            EXPECT_TRUE(backup::snapshot_is_sound(snapshot.path)) << snapshot.path.toStdString();
        }
    };
    const auto take = [](const QString& p) {
        return status_of(backup::take_snapshot(p, backup::Reason::daily, WHEN));
    };
    EXPECT_GT(fault_vfs::crash_sweep(db.path(), take, after_kill), 3);
    // With no leftover at all, the removal would have been tried on nothing and the checks above
    // would prove little.
    EXPECT_GT(left_overs, 0) << "no kill came while the copy was written";
}

class RestoreFaults : public ::testing::Test {
  protected:
    TempDatabase db;
    QString earlier;

    void SetUp() override {
        write_actions::prepare(db.path());
        const auto taken = backup::take_snapshot(db.path(), backup::Reason::before_delete, WHEN);
        ASSERT_TRUE(taken.ok());
        earlier = *taken;
        // The book is made after the snapshot, so a restore has something to undo; otherwise the
        // database before and after it would hold the same books.
        db.create_book(QStringLiteral("後から作った帳簿"));
    }
    std::function<bookkeeping::Status(const QString&)> restore() const {
        return [snapshot = earlier](const QString& p) {
            const auto restored = backup::restore_snapshot(p, snapshot, WHEN.addSecs(60));
            expect_no_partial_snapshot(p);
            return restored;
        };
    }
};

TEST_F(RestoreFaults, IsAllOrNothingUnderEveryInjectedFault) {
    EXPECT_GT(fault_vfs::sweep(db.path(), restore(), QStringLiteral("復元に失敗しました: "))
                  .faults_injected,
              3);
}

TEST_F(RestoreFaults, AKilledRestoreLeavesTheDatabaseBeforeOrAfter) {
    EXPECT_GT(fault_vfs::crash_sweep(db.path(), restore()), 3);
}

}  // namespace
