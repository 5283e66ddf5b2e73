#include "backup/ui/snapshot_window.h"

#include "app/ui/app.h"
#include "app/ui/book_selector.h"
#include "backup/snapshots.h"
#include "backup/ui/snapshot_table_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

class SnapshotWindowTest : public ::testing::Test {
  protected:
    TempDatabase db;
    ScriptedDialogs dialogs;

    std::unique_ptr<App> start() { return std::make_unique<App>(ViewContext{db.path(), &dialogs}); }
    static QString status(const SnapshotWindow& w, int row) {
        return w.snapshot_model->index(row, 3).data().toString();
    }
};

TEST_F(SnapshotWindowTest, ABookDeletedByMistakeComesBackWithTheWindowReloaded) {
    const BookId a = db.create_book(QStringLiteral("A"));
    db.post(a, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.create_book(QStringLiteral("B"));
    const QString before = db.snapshot();
    auto app = start();
    app->select_frame_by_name(QStringLiteral("ledger"));
    dialogs.yes_no_answers = {true};
    app->delete_current_book();
    ASSERT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    ASSERT_EQ(app->current_book_name, QStringLiteral("B"));
    dialogs.take();

    app->open_snapshot_window();
    ASSERT_TRUE(app->snapshot_window);
    SnapshotWindow& w = *app->snapshot_window;
    QAbstractItemModelTester tester(w.snapshot_model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(w.snapshot_model->rowCount(), 1);
    EXPECT_EQ(w.snapshot_model->index(0, 1).data().toString(), QStringLiteral("帳簿の削除前"));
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

TEST_F(SnapshotWindowTest, ADamagedSnapshotIsMarkedAndNotRestored) {
    db.create_book(QStringLiteral("A"));
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::daily,
                                             QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
    ASSERT_TRUE(taken.ok());
    {
        QFile file(*taken);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(4096 + 8);
        file.write(QByteArray(64, '\xff'));
    }
    const QString before = db.snapshot();
    SnapshotWindow w(nullptr, ViewContext{db.path(), &dialogs}, [] { FAIL() << "not restored"; });
    ASSERT_EQ(w.snapshot_model->rowCount(), 1);
    EXPECT_EQ(w.snapshot_model->index(0, 0).data().toString(),
              QStringLiteral("2026-01-02 03:04:05"));
    QTRY_COMPARE(status(w, 0), QStringLiteral("破損"));
    w.restore_button->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|エラー|復元に失敗しました: このバックアップは破損しています。"});
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(SnapshotWindowTest, WithoutASnapshotTheUserDecidesWhetherToDelete) {
    db.create_book(QStringLiteral("A"));
    // A file where the snapshot folder would be: no snapshot can be made.
    QFile blocker(backup::snapshot_dir(db.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto app = start();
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
