#include "backup/snapshots.h"

#include "books/books.h"
#include "storage/database.h"
#include "storage/temporary_owner.h"
#include "support/core_fixture.h"
#include "support/database_content.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <optional>
#include <stop_token>
#include <thread>

using testing_support::BookTest;

namespace {

class Snapshots : public BookTest {
  protected:
    QDateTime at(int minute) const { return QDateTime(QDate(2026, 12, 16), QTime(9, minute, 0)); }
    QStringList files() const {
        return QDir(backup::snapshot_dir(db.path())).entryList(QDir::Files, QDir::Name);
    }
    // The snapshots alone, oldest first.
    QStringList generations() const {
        return QDir(backup::snapshot_dir(db.path()))
            .entryList({QStringLiteral("*.db")}, QDir::Files, QDir::Name);
    }
};

TEST_F(Snapshots, ASnapshotIsTheWholeDatabaseAndRestoringItBringsADeletedBookBack) {
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.create_book(QStringLiteral("別の帳簿"));
    const QString before = db.snapshot();

    const auto taken = backup::take_snapshot(db.path(), backup::Reason::before_delete, at(0));
    ASSERT_TRUE(taken.ok()) << taken.failure().text.toStdString();
    EXPECT_EQ(files(), (QStringList{"000001-20261216-090000-000-delete.db", "newest.stamp"}));
    ASSERT_TRUE(books::delete_book(db.path(), book).ok());
    ASSERT_NE(db.snapshot(), before);

    const auto listed = backup::list_snapshots(db.path());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].reason, backup::Reason::before_delete);
    EXPECT_EQ(listed[0].taken, at(0));
    EXPECT_FALSE(listed[0].damaged);
    ASSERT_EQ(listed[0].books.size(), 2u);
    EXPECT_EQ(listed[0].books[0].name, QStringLiteral("テスト帳簿"));
    EXPECT_EQ(listed[0].books[0].entries, 1);
    EXPECT_EQ(listed[0].books[1].entries, 0);

    const QString after_delete = db.snapshot();
    std::int64_t last_done = -1;
    ASSERT_TRUE(
        backup::restore_snapshot(db.path(), *taken, at(5), [&](std::int64_t done, std::int64_t) {
            last_done = done;
            return true;
        }).ok());
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_GT(last_done, 0);
    // The state restored over is kept too, so a restore can itself be undone.
    const auto now = backup::list_snapshots(db.path());
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].reason, backup::Reason::before_restore);
    ASSERT_TRUE(backup::restore_snapshot(db.path(), now[0].path, at(6)).ok());
    EXPECT_EQ(db.snapshot(), after_delete);
}

TEST_F(Snapshots, OldGenerationsGoFirstAndTheNewestAlwaysStays) {
    for (int minute = 0; minute < backup::KEEP_SNAPSHOTS + 1; ++minute)
        ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::daily, at(minute)).ok());
    QStringList kept = generations();
    ASSERT_EQ(kept.size(), backup::KEEP_SNAPSHOTS);
    EXPECT_EQ(kept.first(), QStringLiteral("000002-20261216-090100-000-daily.db"));
    EXPECT_TRUE(backup::has_daily_snapshot(db.path(), QDate(2026, 12, 16)));
    EXPECT_FALSE(backup::has_daily_snapshot(db.path(), QDate(2026, 12, 17)));
    // The oldest can be restored although the safety snapshot taken first makes one too many.
    const QString oldest = QDir(backup::snapshot_dir(db.path())).filePath(kept.first());
    ASSERT_TRUE(backup::restore_snapshot(db.path(), oldest, at(25)).ok());
    kept = generations();
    ASSERT_EQ(kept.size(), backup::KEEP_SNAPSHOTS);
    EXPECT_EQ(kept.last(), QStringLiteral("000022-20261216-092500-000-restore.db"));

    // Two in one millisecond both stay, in the order taken; other files are never touched.
    QFile other(QDir(backup::snapshot_dir(db.path())).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::before_replace, at(30)).ok());
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::before_replace, at(30)).ok());
    EXPECT_EQ(generations().mid(generations().size() - 2),
              (QStringList{"000023-20261216-093000-000-replace.db",
                           "000024-20261216-093000-000-replace.db"}));
    EXPECT_TRUE(files().contains(QStringLiteral("notes.txt")));
}

// The clock of the machine may be set back or ahead between two snapshots (or corrected): the
// snapshot taken before deleting a book must survive, sort as the newest and hold the book.
TEST_F(Snapshots, TheSnapshotJustTakenIsTheNewestWhateverTheClockSays) {
    struct Case {
        const char* why;
        QDateTime clock;
    };
    const QDateTime usual = at(0);
    for (const Case& c :
         {Case{"set back two years", usual.addYears(-2)},
          Case{"set ahead two years", usual.addYears(2)},
          Case{"a second earlier", usual.addSecs(-1)}, Case{"the same millisecond", usual}}) {
        SCOPED_TRACE(c.why);
        QDir(backup::snapshot_dir(db.path())).removeRecursively();
        for (int day = 0; day < backup::KEEP_SNAPSHOTS; ++day) {
            ASSERT_TRUE(
                backup::take_snapshot(db.path(), backup::Reason::daily, usual.addDays(-day)).ok());
        }
        const auto taken = backup::take_snapshot(db.path(), backup::Reason::before_delete, c.clock);
        ASSERT_TRUE(taken.ok());
        ASSERT_TRUE(QFileInfo::exists(*taken));
        const auto listed = backup::list_snapshots(db.path());
        ASSERT_EQ(listed.size(), static_cast<size_t>(backup::KEEP_SNAPSHOTS));
        EXPECT_EQ(listed[0].path, *taken);
        EXPECT_EQ(listed[0].taken, c.clock);
        // Then more dailies with the clock as it was: the copy before the step stays.
        for (int day = 1; day <= 5; ++day) {
            ASSERT_TRUE(
                backup::take_snapshot(db.path(), backup::Reason::daily, usual.addDays(day)).ok());
        }
        EXPECT_TRUE(QFileInfo::exists(*taken));
        EXPECT_EQ(backup::list_snapshots(db.path())[5].path, *taken);
    }
}

TEST_F(Snapshots, DailyCopiesNeverPushOutACopyTakenBeforeADestructiveStep) {
    const auto step = backup::take_snapshot(db.path(), backup::Reason::before_delete, at(0));
    ASSERT_TRUE(step.ok());
    const QString dir = backup::snapshot_dir(db.path());
    for (int day = 1; day <= backup::KEEP_SNAPSHOTS + 5; ++day) {
        ASSERT_TRUE(
            backup::take_snapshot(db.path(), backup::Reason::daily, at(0).addDays(day)).ok());
        ASSERT_TRUE(QFileInfo::exists(*step)) << "after daily " << day;
        // A cap below one file's size, as one copy of a database over half of it would be:
        // every older daily goes, the copy before the step stays.
        backup::prune_snapshots(dir, {}, backup::KEEP_SNAPSHOTS, 1);
        ASSERT_TRUE(QFileInfo::exists(*step)) << "after daily " << day;
        EXPECT_EQ(generations().size(), 2);
    }
}

TEST_F(Snapshots, DailiesGoBeforeCopiesTakenBeforeDestructiveSteps) {
    // Steps and dailies in turn: dailies are pruned first, and copies before steps give way
    // only to newer such copies, beyond the count.
    QStringList steps;
    for (int i = 0; i < backup::KEEP_SNAPSHOTS + 2; ++i) {
        const auto step = backup::take_snapshot(
            db.path(), i % 2 ? backup::Reason::before_replace : backup::Reason::before_delete,
            at(i));
        ASSERT_TRUE(step.ok());
        steps << QFileInfo(*step).fileName();
        ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::daily, at(i)).ok());
    }
    const QStringList kept = generations();
    // The newest daily, and the newest steps up to the count.
    ASSERT_EQ(kept.size(), backup::KEEP_SNAPSHOTS + 1);
    EXPECT_EQ(kept.mid(0, backup::KEEP_SNAPSHOTS), steps.mid(2));
    EXPECT_TRUE(kept.last().endsWith(QStringLiteral("-daily.db")));
}

TEST_F(Snapshots, FilesNamedBeforeGenerationsWereNumberedAreListedAsTheOldest) {
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::daily, at(0));
    ASSERT_TRUE(taken.ok());
    const QDir dir(backup::snapshot_dir(db.path()));
    // Dated after the numbered one, as a clock set back since would leave them.
    for (const char* name : {"20271216-090000-000-00-delete.db", "20271216-090000-000-01-daily.db"})
        ASSERT_TRUE(QFile::copy(*taken, dir.filePath(QLatin1String(name))));
    const auto listed = backup::list_snapshots(db.path());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].path, *taken);
    EXPECT_EQ(listed[1].reason, backup::Reason::daily);
    EXPECT_EQ(listed[2].reason, backup::Reason::before_delete);
    EXPECT_EQ(listed[2].taken, QDateTime(QDate(2027, 12, 16), QTime(9, 0)));
    // The next number follows the numbered ones; the unnumbered daily is the first to go.
    backup::prune_snapshots(dir.path(), {}, 2);
    EXPECT_EQ(generations(), (QStringList{"000001-20261216-090000-000-daily.db",
                                          "20271216-090000-000-00-delete.db"}));
    const auto next = backup::take_snapshot(db.path(), backup::Reason::daily, at(1));
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(QFileInfo(*next).fileName(), QStringLiteral("000002-20261216-090100-000-daily.db"));
}

TEST_F(Snapshots, ADailyCopyIsDueOnlyOnANewDayAndWhenTheDatabaseChanged) {
    const QDate day(2026, 12, 16);
    EXPECT_TRUE(backup::daily_snapshot_due(db.path(), day));
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::daily, at(0)).ok());
    EXPECT_FALSE(backup::daily_snapshot_due(db.path(), day));
    // The next day, with nothing written since: the newest snapshot already holds it.
    EXPECT_FALSE(backup::daily_snapshot_due(db.path(), day.addDays(1)));
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    EXPECT_TRUE(backup::daily_snapshot_due(db.path(), day.addDays(1)));

    // Only the newest snapshot counts, and only its stamp as written.
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::before_delete, at(1)).ok());
    EXPECT_FALSE(backup::daily_snapshot_due(db.path(), day.addDays(1)));
    const QString stamp = QDir(backup::snapshot_dir(db.path())).filePath("newest.stamp");
    {
        QFile file(stamp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("000002-20261216-090100-000-delete.db\n12");
    }
    EXPECT_TRUE(backup::daily_snapshot_due(db.path(), day.addDays(1)));
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::before_delete, at(2)).ok());
    EXPECT_FALSE(backup::daily_snapshot_due(db.path(), day.addDays(1)));
    QFile::remove(stamp);
    EXPECT_TRUE(backup::daily_snapshot_due(db.path(), day.addDays(1)));

    // In WAL mode the header keeps no change counter: a daily copy is always due.
    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::daily, at(3)).ok());
    EXPECT_TRUE(backup::daily_snapshot_due(db.path(), day.addDays(1)));
}

// The day's copy through take_daily_snapshot keeps the rule above: taken when due, else nothing.
TEST_F(Snapshots, TheDailyCopyIsTakenOnlyWhenDue) {
    const auto first = backup::take_daily_snapshot(db.path(), at(0));
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first->has_value());
    EXPECT_EQ(QFileInfo(**first).fileName(), QStringLiteral("000001-20261216-090000-000-daily.db"));
    const auto again = backup::take_daily_snapshot(db.path(), at(1));
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again->has_value());
    EXPECT_EQ(generations().size(), 1);
}

// Larger than one step of the copy (1,024 pages), so that something can happen between steps.
class LargeSnapshots : public Snapshots {
  protected:
    void SetUp() override {
        db.exec(QStringLiteral("INSERT INTO journal_entries (book_id, entry_date, description) "
                               "VALUES (%1, '2024-01-01', hex(randomblob(3000000)))")
                    .arg(raw(book)));
    }
};

TEST_F(LargeSnapshots, AStopBetweenStepsLeavesNoFileBehind) {
    std::stop_source stop;
    int steps = 0;
    const auto taken = backup::take_snapshot(
        db.path(), backup::Reason::daily, at(0),
        [&](std::int64_t done, std::int64_t total) {
            ++steps;
            EXPECT_LT(done, total) << "stopped halfway";
            stop.request_stop();
            return true;
        },
        backup::Prune::now, stop.get_token());
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.failure().text,
              QStringLiteral("バックアップの作成に失敗しました: 中止しました"));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(files(), QStringList()) << "no snapshot, temporary, journal or lock";
}

// Another connection writes between two steps: the copy starts over and holds the state after
// the write, whole.
TEST_F(LargeSnapshots, AWriteDuringTheCopyGivesOneWholeState) {
    const QString before = db.snapshot();
    bool written = false;
    const auto taken = backup::take_snapshot(
        db.path(), backup::Reason::daily, at(0), [&](std::int64_t done, std::int64_t total) {
            if (written || done == total) return true;
            db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("コピー中の書き込み"),
                    {{"debit", 101, 1}, {"credit", 401, 1}});
            written = true;
            return true;
        });
    ASSERT_TRUE(taken.ok()) << taken.failure().text.toStdString();
    ASSERT_TRUE(written);
    const QString after = db.snapshot();
    ASSERT_NE(after, before);
    EXPECT_TRUE(backup::snapshot_is_sound(*taken));
    EXPECT_EQ(testing_support::database_content(*taken), after);
    // Changed during the copy: the next day's copy is due whatever the counter says now.
    EXPECT_TRUE(backup::daily_snapshot_due(db.path(), at(0).date().addDays(1)));
}

TEST_F(Snapshots, AFolderThatCannotBeMadeIsReportedAndLeavesNothing) {
    QFile blocker(backup::snapshot_dir(db.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::before_delete, at(0));
    ASSERT_FALSE(taken.ok());
    EXPECT_EQ(taken.failure().title, QStringLiteral("エラー"));
    EXPECT_TRUE(
        taken.failure().text.startsWith(QStringLiteral("バックアップの作成に失敗しました: ")));
    EXPECT_TRUE(QFileInfo(backup::snapshot_dir(db.path())).isFile());
}

TEST_F(Snapshots, ADamagedSnapshotIsShownAsSuchAndCannotBeRestored) {
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    const auto good = backup::take_snapshot(db.path(), backup::Reason::daily, at(0));
    ASSERT_TRUE(good.ok());
    const auto bad = backup::take_snapshot(db.path(), backup::Reason::daily, at(1));
    ASSERT_TRUE(bad.ok());
    const auto garbage = backup::take_snapshot(db.path(), backup::Reason::daily, at(2));
    ASSERT_TRUE(garbage.ok());
    {
        // Damage a page in the middle of the file, past the schema.
        QFile file(*bad);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray bytes = file.readAll();
        ASSERT_GT(bytes.size(), 4096 * 3);
        file.seek(4096 * 2 + 8);
        file.write(QByteArray(64, '\xff'));
        QFile junk(*garbage);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write("not a database");
    }
    EXPECT_TRUE(backup::snapshot_is_sound(*good));
    EXPECT_FALSE(backup::snapshot_is_sound(*bad));
    EXPECT_FALSE(backup::snapshot_is_sound(*garbage));
    const auto listed = backup::list_snapshots(db.path());
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[0].damaged);

    const QString before = db.snapshot();
    const QStringList snapshots_before = generations();
    for (const QString& path : {*bad, *garbage}) {
        const auto restored = backup::restore_snapshot(db.path(), path, at(9));
        ASSERT_FALSE(restored.ok());
        EXPECT_EQ(restored.failure().text,
                  QStringLiteral("復元に失敗しました: このバックアップは破損しています。"));
    }
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(generations(), snapshots_before);
}

TEST_F(Snapshots, LeftOversNoRunningCopyOwnsAreRemovedAndOthersKept) {
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::daily, at(0));
    ASSERT_TRUE(taken.ok());
    const QDir dir(backup::snapshot_dir(db.path()));
    const auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
    };
    // Left by a crash (of a copy that took no lock, as before owners existed) ...
    make(QStringLiteral("20261216-090000-000-00-daily.db.tmp"));
    make(QStringLiteral("20261216-090000-000-00-daily.db.tmp-journal"));
    make(QStringLiteral("snapshot-00000000000000aa.db.tmp-journal"));
    // ... and being written by another running copy right now.
    const QString busy = dir.filePath(QStringLiteral("snapshot-00000000000000bb.db.tmp"));
    std::optional<storage::TemporaryOwner> other_copy;
    other_copy.emplace(busy);
    make(QStringLiteral("snapshot-00000000000000bb.db.tmp"));
    make(QStringLiteral("snapshot-00000000000000bb.db.tmp-journal"));
    make(QStringLiteral("notes.db.txt"));

    backup::remove_abandoned_temporaries(db.path());
    EXPECT_EQ(files(), (QStringList{"000001-20261216-090000-000-daily.db", "newest.stamp",
                                    "notes.db.txt", "snapshot-00000000000000bb.db.tmp",
                                    "snapshot-00000000000000bb.db.tmp-journal",
                                    "snapshot-00000000000000bb.db.tmp.lock"}));
    other_copy.reset();
    backup::remove_abandoned_temporaries(db.path());
    EXPECT_EQ(files(),
              (QStringList{"000001-20261216-090000-000-daily.db", "newest.stamp", "notes.db.txt"}));
}

// A large snapshot's check takes as long as copying it; closing the window (or the program)
// must not wait for it.
TEST_F(Snapshots, ACheckAskedToStopEndsWithoutAVerdict) {
    db.exec(QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                "INSERT INTO journal_entries (book_id, entry_date, description) "
                "SELECT %1, printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1), 'entry ' || i "
                "FROM n")
                .arg(raw(book)));
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::daily, at(0));
    ASSERT_TRUE(taken.ok());

    std::stop_source before_start;
    before_start.request_stop();
    const auto stopped = backup::check_snapshot(*taken, before_start.get_token());
    ASSERT_FALSE(stopped.ok());
    EXPECT_FALSE(backup::snapshot_is_sound(*taken, before_start.get_token()));

    // Stopped while the check holds the file: it ends with no verdict rather than finishing.
    std::stop_source while_running;
    std::optional<bookkeeping::Result<bool>> result;
    std::atomic<bool> done = false;
    std::thread check([&] {
        result = backup::check_snapshot(*taken, while_running.get_token());
        done = true;
    });
    {
        // The check reads under a shared lock, which keeps a writer out while it runs.
        SQLite::Database probe(storage::utf8(*taken), SQLite::OPEN_READWRITE);
        bool running = false;
        while (!running && !done) {
            try {
                probe.exec("BEGIN EXCLUSIVE");
                probe.exec("ROLLBACK");
                std::this_thread::yield();
            } catch (const SQLite::Exception&) {
                running = true;
            }
        }
        while_running.request_stop();
    }
    check.join();
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok()) << "the check ran to its end";

    EXPECT_TRUE(backup::snapshot_is_sound(*taken));
}

}  // namespace
