#include "backup/snapshots.h"

#include "app/books.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

class Snapshots : public BookTest {
  protected:
    QDateTime at(int minute) const { return QDateTime(QDate(2026, 12, 16), QTime(9, minute, 0)); }
    QStringList files() const {
        return QDir(backup::snapshot_dir(db.path())).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(Snapshots, ASnapshotIsTheWholeDatabaseAndRestoringItBringsADeletedBookBack) {
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.create_book(QStringLiteral("別の帳簿"));
    const QString before = db.snapshot();

    const auto taken = backup::take_snapshot(db.path(), backup::Reason::before_delete, at(0));
    ASSERT_TRUE(taken.ok()) << taken.failure().text.toStdString();
    EXPECT_EQ(files(), QStringList{"20261216-090000-000-00-delete.db"});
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
    QStringList kept = files();
    ASSERT_EQ(kept.size(), backup::KEEP_SNAPSHOTS);
    EXPECT_EQ(kept.first(), QStringLiteral("20261216-090100-000-00-daily.db"));
    EXPECT_TRUE(backup::has_daily_snapshot(db.path(), QDate(2026, 12, 16)));
    EXPECT_FALSE(backup::has_daily_snapshot(db.path(), QDate(2026, 12, 17)));
    // The oldest can be restored although the safety snapshot taken first makes one too many.
    const QString oldest = QDir(backup::snapshot_dir(db.path())).filePath(kept.first());
    ASSERT_TRUE(backup::restore_snapshot(db.path(), oldest, at(25)).ok());
    kept = files();
    ASSERT_EQ(kept.size(), backup::KEEP_SNAPSHOTS);
    EXPECT_EQ(kept.last(), QStringLiteral("20261216-092500-000-00-restore.db"));

    // A byte limit below one file's size keeps only the newest.
    backup::prune_snapshots(backup::snapshot_dir(db.path()), backup::KEEP_SNAPSHOTS, 1);
    EXPECT_EQ(files(), QStringList{"20261216-092500-000-00-restore.db"});

    // Two in one millisecond both stay, in the order taken; other files are never touched.
    QFile other(QDir(backup::snapshot_dir(db.path())).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::before_replace, at(30)).ok());
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::before_replace, at(30)).ok());
    EXPECT_EQ(files(),
              (QStringList{"20261216-092500-000-00-restore.db", "20261216-093000-000-00-replace.db",
                           "20261216-093000-000-01-replace.db", "notes.txt"}));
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
    const QStringList snapshots_before = files();
    for (const QString& path : {*bad, *garbage}) {
        const auto restored = backup::restore_snapshot(db.path(), path, at(9));
        ASSERT_FALSE(restored.ok());
        EXPECT_EQ(restored.failure().text,
                  QStringLiteral("復元に失敗しました: このバックアップは破損しています。"));
    }
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(files(), snapshots_before);
}

}  // namespace
