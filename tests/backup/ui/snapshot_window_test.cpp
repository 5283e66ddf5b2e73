/*
 * Drives the snapshot window and book deletion end to end, with a real temporary database and real
 * snapshot files but scripted dialogs. A test puts answers in yes_no_answers before an action,
 * then calls dialogs.take() to see which dialogs appeared and to empty the list for the next step.
 * db.snapshot() is a text of the database's contents used for comparison, not a backup file.
 * Snapshot status is worked out in the background, so it is polled with QTRY_COMPARE rather than
 * read once.
 */
#include "backup/ui/snapshot_window.h"

#include "app/ui/app.h"
#include "app/ui/book_selector.h"
#include "backup/snapshots.h"
#include "backup/ui/snapshot_table_model.h"
#include "support/core_fault_vfs.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

class SnapshotWindowTest : public ::testing::Test {
  protected:
    TempDatabase db;
    ScriptedDialogs dialogs;

    // The App keeps a pointer to dialogs and works on db's file, so it must be destroyed before
    // the fixture. A local unique_ptr in the test body does that.
    std::unique_ptr<App> start() { return std::make_unique<App>(ViewContext{db.path(), &dialogs}); }
    // Column 3 holds the result of the background check: 正常 for a sound file, 破損 for a damaged
    // one.
    static QString status(const SnapshotWindow& w, int row) {
        return w.snapshot_model->index(row, 3).data().toString();
    }
};

TEST_F(SnapshotWindowTest, ABookDeletedByMistakeComesBackWithTheWindowReloaded) {
    const BookId a = db.create_book(QStringLiteral("A"));
    db.post(a, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.create_book(QStringLiteral("B"));
    // Taken before the deletion, this is the state the restore has to bring back exactly.
    const QString before = db.snapshot();
    auto app = start();
    // The ledger is chosen here so that the end of the test can tell a kept view from a reset one.
    app->select_frame_by_name(QStringLiteral("ledger"));
    dialogs.yes_no_answers = {true};
    app->delete_current_book();
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    ASSERT_EQ(app->current_book_name, QStringLiteral("B"));
    // Drops the deletion's dialogs, so that the list read after the restore holds the restore's
    // own two.
    dialogs.take();

    app->open_snapshot_window();
    ASSERT_TRUE(app->snapshot_window);
    SnapshotWindow& w = *app->snapshot_window;
    // Fatal mode aborts at the first broken model rule, so the status updates and the reload after
    // restoring are checked as they happen.
    QAbstractItemModelTester tester(w.snapshot_model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(w.snapshot_model->rowCount(), 1);
    EXPECT_EQ(w.snapshot_model->index(0, 1).data().toString(), QStringLiteral("帳簿の削除前"));
    // The counts are journal entries for each book at the time of the snapshot: one was posted to
    // A and none to B.
    EXPECT_EQ(w.snapshot_model->index(0, 2).data().toString(),
              QStringLiteral("A（1件）、B（0件）"));
    QTRY_COMPARE(status(w, 0), QStringLiteral("正常"));

    dialogs.yes_no_answers = {true};
    w.restore_button->click();
    EXPECT_EQ(db.snapshot(), before);
    const QStringList shown = dialogs.take();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("question-warning|復元確認|")));
    EXPECT_EQ(shown[1], QStringLiteral("information|成功|バックアップを復元しました。"));
    // The state restored over is one more snapshot, listed first.
    ASSERT_EQ(w.snapshot_model->rowCount(), 2);
    EXPECT_EQ(w.snapshot_model->index(0, 1).data().toString(), QStringLiteral("復元前"));
    // The current book stays B, the view stays the ledger, and A is back in the selector.
    EXPECT_EQ(app->current_book_name, QStringLiteral("B"));
    EXPECT_EQ(app->current_frame_name, QStringLiteral("ledger"));
    EXPECT_EQ(app->book_selector->count(), 2);
    EXPECT_FALSE(app->new_book_button->isEnabled());
}

// The snapshot to be damaged is taken first but carries the later clock time, so the same two
// files also show that the list follows the order of taking.
TEST_F(SnapshotWindowTest, ADamagedSnapshotIsMarkedAndNotRestored) {
    db.create_book(QStringLiteral("A"));
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::daily,
                                             QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    ASSERT_TRUE(taken.ok());
    const auto sound = backup::take_snapshot(db.path(), backup::Reason::daily,
                                             QDateTime(QDate(2026, 1, 1), QTime(3, 4, 5)));
    ASSERT_TRUE(sound.ok());
    {
        // Overwrites bytes 4104 to 4167 and leaves the start of the file as it was. The block
        // closes the file, so the bytes are written out before the window checks it.
        QFile file(*taken);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(4096 + 8);
        file.write(QByteArray(64, '\xff'));
    }
    const QString before = db.snapshot();
    // The callback runs after a successful restore, so reaching it at any point here fails the
    // test.
    SnapshotWindow w(nullptr, ViewContext{db.path(), &dialogs}, [] { FAIL() << "not restored"; });
    w.show();
    // The sound one was taken later, though its clock said earlier: it is listed first.
    ASSERT_EQ(w.snapshot_model->rowCount(), 2);
    EXPECT_EQ(w.snapshot_model->index(0, 0).data().toString(),
              QStringLiteral("2026-01-01 03:04:05"));
    EXPECT_EQ(w.snapshot_model->index(1, 0).data().toString(),
              QStringLiteral("2026-01-02 03:04:05"));
    QTRY_COMPARE(status(w, 1), QStringLiteral("破損"));
    QTRY_COMPARE(status(w, 0), QStringLiteral("正常"));
    EXPECT_TRUE(w.restore_button->isEnabled());

    // Choosing the damaged row turns 復元 off; the whole row is marked.
    QTest::keyClick(w.snapshot_table, Qt::Key_Down);
    ASSERT_EQ(w.snapshot_table->currentIndex().row(), 1);
    EXPECT_FALSE(w.restore_button->isEnabled());
    // The colours must cover the full row, while the sound row has no foreground value at all
    // rather than a default one.
    for (int column = 0; column < w.snapshot_model->columnCount(); ++column) {
        const QModelIndex cell = w.snapshot_model->index(1, column);
        EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
        EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0xFD, 0xE8, 0xE8));
        EXPECT_FALSE(w.snapshot_model->index(0, column).data(Qt::ForegroundRole).isValid());
    }
    // Enter on the damaged row restores nothing, and a double-click says why.
    QTest::keyClick(w.snapshot_table, Qt::Key_Return);
    EXPECT_EQ(dialogs.take(), QStringList());
    // With the button off, the slot is called directly to reach the refusal message.
    w.restore_selected();
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|エラー|復元に失敗しました: このバックアップは破損しています。"});
    EXPECT_EQ(db.snapshot(), before);
    // On the sound row the same Enter asks to restore.
    QTest::keyClick(w.snapshot_table, Qt::Key_Up);
    EXPECT_TRUE(w.restore_button->isEnabled());
    // One refusal is enough: the test ends at the confirmation, and a second dialog would break
    // the size check.
    dialogs.yes_no_answers = {false};
    QTest::keyClick(w.snapshot_table, Qt::Key_Return);
    const QStringList asked = dialogs.take();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("question-warning|復元確認|")));
}

TEST_F(SnapshotWindowTest, WhenNoSnapshotCanBeMadeBeforeRestoringTheUserDecides) {
    const BookId a = db.create_book(QStringLiteral("A"));
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::daily,
                                             QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    ASSERT_TRUE(taken.ok());
    // Two states are kept, the one inside the snapshot and the current one with an extra entry, so
    // that restored and untouched can be told apart.
    const QString snapshot_state = db.snapshot();
    db.post(a, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    const QString current = db.snapshot();
    int restored = 0;
    SnapshotWindow w(nullptr, ViewContext{db.path(), &dialogs}, [&] { ++restored; });
    QTRY_COMPARE(status(w, 0), QStringLiteral("正常"));

    // A full disk: writing the safety copy fails, and only that.
    for (const bool go_on : {false, true}) {
        SCOPED_TRACE(go_on ? "はい" : "いいえ");
        // The first answer confirms the restore, the second says whether to go on without a safety
        // copy. The refusing pass has to come first, because the accepting pass changes the
        // database.
        dialogs.yes_no_answers = {true, go_on};
        // Armed right before the click and disarmed right after it, so the fault can hit nothing
        // but the work the click starts.
        fault_vfs::arm(fault_vfs::Op::sync, 1, false);
        w.restore_button->click();
        fault_vfs::disarm();
        const QStringList shown = dialogs.take();
        ASSERT_GE(shown.size(), 2);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("question-warning|復元確認|")));
        // The text between the fixed start and end is the underlying cause, which is printed on
        // failure but not compared.
        EXPECT_TRUE(shown[1].startsWith(
            QStringLiteral("question-warning|バックアップ確認|バックアップを作成できませんでした。"
                           "\nバックアップの作成に失敗しました: ")))
            << shown[1].toStdString();
        EXPECT_TRUE(shown[1].endsWith(QStringLiteral("\n\nバックアップなしで続けますか？")));
        // The failed safety copy must not show up as a snapshot; the one taken at the start is
        // still the only one.
        EXPECT_EQ(backup::list_snapshots(db.path()).size(), 1u);
        if (!go_on) {
            EXPECT_EQ(shown.size(), 2);
            EXPECT_EQ(db.snapshot(), current);
            EXPECT_EQ(restored, 0);
        } else {
            EXPECT_EQ(shown.mid(2), QStringList{"information|成功|バックアップを復元しました。"});
            EXPECT_EQ(db.snapshot(), snapshot_state);
            EXPECT_EQ(restored, 1);
        }
    }
}

TEST_F(SnapshotWindowTest, ClosingTheWindowStopsTheCheckInProgress) {
    db.create_book(QStringLiteral("A"));
    ASSERT_TRUE(backup::take_snapshot(db.path(), backup::Reason::daily, backup::now()).ok());
    auto* w = new SnapshotWindow(nullptr, ViewContext{db.path(), &dialogs}, {});
    // A stop token shares its state with its source, so it can still be asked after the window is
    // gone.
    const std::stop_token checks = w->checks_stop_token();
    EXPECT_FALSE(checks.stop_requested());
    delete w;
    EXPECT_TRUE(checks.stop_requested());
    // Lets pool tasks finish before the fixture removes the database they may be reading.
    QThreadPool::globalInstance()->waitForDone();
}

// The clock set two years back (or corrected after running ahead): the snapshot taken before
// the deletion is the newest, is kept, and holds the deleted book.
TEST_F(SnapshotWindowTest, ABookDeletedWithTheClockSetBackCanBeRestored) {
    const BookId a = db.create_book(QStringLiteral("A"));
    db.post(a, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.create_book(QStringLiteral("B"));
    const QDateTime today(QDate(2026, 12, 16), QTime(9, 0));
    // Fills the store to its limit, walking backwards from 2026-12-16, 2026-12-15 and so on. The
    // snapshot made by the deletion then forces an older one out.
    for (int day = 0; day < backup::KEEP_SNAPSHOTS; ++day) {
        ASSERT_TRUE(
            backup::take_snapshot(db.path(), backup::Reason::daily, today.addDays(-day)).ok());
    }
    const QString before = db.snapshot();
    auto app = start();
    {
        const backup::ClockForTests set_back(today.addYears(-2));
        dialogs.yes_no_answers = {true};
        app->delete_current_book();
    }
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    dialogs.take();
    const auto listed = backup::list_snapshots(db.path());
    ASSERT_EQ(listed.size(), static_cast<size_t>(backup::KEEP_SNAPSHOTS));
    EXPECT_EQ(listed[0].reason, backup::Reason::before_delete);
    // The stamp is 2024-12-16, yet the entry is first; sorting by clock would put it behind the
    // one of 2026-12-16.
    EXPECT_EQ(listed[0].taken.date(), today.date().addYears(-2));
    ASSERT_EQ(listed[0].books.size(), 2u);
    EXPECT_EQ(listed[0].books[0].name, QStringLiteral("A"));

    app->open_snapshot_window();
    SnapshotWindow& w = *app->snapshot_window;
    QTRY_COMPARE(status(w, 0), QStringLiteral("正常"));
    dialogs.yes_no_answers = {true};
    w.restore_button->click();
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(SnapshotWindowTest, WithoutASnapshotTheUserDecidesWhetherToDelete) {
    db.create_book(QStringLiteral("A"));
    // A file where the snapshot folder would be: no snapshot can be made.
    QFile blocker(backup::snapshot_dir(db.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto app = start();
    // Yes to deleting, then no to going on without a backup: the book must stay. The second round
    // answers yes twice and the book goes.
    dialogs.yes_no_answers = {true, false};
    app->delete_current_book();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    QStringList shown = dialogs.take();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(
        QStringLiteral("question-warning|バックアップ確認|"
                       "バックアップを作成できませんでした。\nバックアップの作成に"
                       "失敗しました: ")));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("\n\nバックアップなしで続けますか？")));

    dialogs.yes_no_answers = {true, true};
    app->delete_current_book();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 0);
}

}  // namespace
