/*
 * Checks when the daily backup starts and what it leaves behind when its owner goes away early.
 * DailySnapshot gets the database path and a widget to wait for; the first test records its state
 * at the first paint of the journal's list and then lets the copy finish. The second destroys it
 * while a large copy is likely still running and inspects the folder. In both, no diagnostics may
 * reach the scripted dialogs.
 */
#include "backup/ui/daily_snapshot.h"

#include "app/ui/app.h"
#include "journal/ui/journal_frame.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"

#include <QDir>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using testing_support::BookTest;

namespace {

class DailySnapshotTest : public BookTest {
  protected:
    // Held by the fixture, so it outlives the DailySnapshot objects that the test bodies build
    // with it.
    ScriptedDialogs dialogs;

    QStringList backups() const {
        // Hidden and system files are listed too, so no leftover goes unnoticed. A folder that
        // does not exist yet gives an empty list.
        return QDir(backup::snapshot_dir(db.path()))
            .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// Looks at the backups folder when the journal's list is painted.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(std::function<void()> on_paint) : on_paint_(std::move(on_paint)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter sees the event before the widget does, so the callback runs just ahead of the
        // painting, which then goes on as usual.
        if (event->type() == QEvent::Paint) on_paint_();
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> on_paint_;
};

TEST_F(DailySnapshotTest, TakenOnlyAfterTheWindowWithTheJournalIsPainted) {
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    DailySnapshot daily(db.path(), dialogs);
    App app(ViewContext{db.path(), &dialogs});
    daily.start_after_paint(&app);
    ASSERT_TRUE(app.journal_frame);
    bool first_paint_seen = false;
    // Both start with values that fail the expectations below, so a paint that never comes cannot
    // pass as a good result.
    bool started_at_first_paint = true;
    QStringList backups_at_first_paint{QStringLiteral("not painted")};
    PaintWatch watch([&] {
        if (first_paint_seen) return;
        first_paint_seen = true;
        started_at_first_paint = daily.started();
        backups_at_first_paint = backups();
    });
    // A scroll area's contents are painted on its viewport, so the filter has to sit there.
    app.journal_frame->entry_list->viewport()->installEventFilter(&watch);
    // Runs what is already queued while the window is hidden; a start that depended on the event
    // loop alone would show here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(daily.started()) << "nothing before the window is shown";

    app.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return daily.finished(); }));
    EXPECT_TRUE(first_paint_seen);
    EXPECT_FALSE(started_at_first_paint);
    EXPECT_EQ(backups_at_first_paint, QStringList());
    const auto taken = backup::list_snapshots(db.path());
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].reason, backup::Reason::daily);
    ASSERT_EQ(taken[0].books.size(), 1u);
    EXPECT_EQ(taken[0].books[0].entries, 1);
    EXPECT_EQ(dialogs.diagnostics, QStringList());
}

// Quitting while the copy runs stops it between two steps: no temporary, no lock, and no
// snapshot unless one was complete (the copy may win the race on a fast machine).
TEST_F(DailySnapshotTest, QuittingDuringTheCopyLeavesNoHalfFile) {
    // Each of the 300 rows holds 200000 hex characters, about 60 MB in all, to make the copy last
    // long enough to be interrupted.
    db.exec(QStringLiteral("INSERT INTO journal_entries (book_id, entry_date, description) "
                           "SELECT %1, '2024-01-01', hex(randomblob(100000)) "
                           "FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 300) SELECT i FROM n)")
                .arg(raw(book)));
    QWidget window;
    auto daily = std::make_unique<DailySnapshot>(db.path(), dialogs);
    daily->start_after_paint(&window);
    window.resize(200, 200);
    window.show();
    // Either outcome ends the wait: a temporary file seen, or a copy that finished between two
    // polls.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return backups().filter(QStringLiteral(".db.tmp")).size() > 0 || daily->finished();
    }));
    // Stands in for quitting. The folder is read right afterwards, so the copy must have ended and
    // tidied up by the time the destructor returns.
    daily.reset();
    for (const QString& name : backups()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.endsWith(QStringLiteral(".db")) || name == QStringLiteral("newest.stamp"));
        if (name.endsWith(QStringLiteral(".db"))) {
            EXPECT_TRUE(
                backup::snapshot_is_sound(QDir(backup::snapshot_dir(db.path())).filePath(name)));
        }
    }
    EXPECT_EQ(dialogs.diagnostics, QStringList());
}

}  // namespace
