/*
 * Checks the ways a user reaches the statements window: Ctrl+R in the main window, the context
 * menu of the trial balance result, and the entries in the shortcut help. The first two are tried
 * with and without a book, and without one only a warning may appear. Windows are looked up after
 * each action, and the objects left over are deleted so that they are not counted later.
 */
#include "app/shortcuts.h"
#include "app/ui/app.h"
#include "reports/ui/trial_balance_frame.h"
#include "statements/ui/statements_window.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "support/ui_shell.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Objects released with deleteLater() go only when their deferred delete event is delivered. No
// event loop runs here, so the event is sent by hand.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Searches the top-level widgets of the whole application, whoever owns them. A window left over
// from another test would be found too, which is why close_all() ends the test that uses this.
QList<StatementsWindow*> statements_windows() {
    QList<StatementsWindow*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<StatementsWindow*>(w)) found << window;
    }
    return found;
}

void close_all() {
    // The list was gathered beforehand, so deleting the windows does not disturb the loop.
    for (auto* w : statements_windows())
        delete w;
    flush_deletes();
}

TEST(StatementsEntryPoints, CtrlROpensTheCurrentBooksWindowOnceAndNothingWithoutABook) {
    testing_support::TempDatabase db;
    ScriptedDialogs dialogs;
    {
        // This instance lives in its own block and is gone before the book is created. The next
        // one therefore starts with the book already there.
        App app(ViewContext{db.path(), &dialogs});
        dialogs.diagnostics.clear();
        app.show();
        QApplication::setActiveWindow(&app);
        QTest::keyClick(&app, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(dialogs.take(), QStringList{"warning|エラー|表示対象の帳簿がありません。"});
        EXPECT_TRUE(statements_windows().isEmpty());
    }
    const BookId book = db.create_book(QStringLiteral("帳簿"));
    App app(ViewContext{db.path(), &dialogs});
    app.show();
    QApplication::setActiveWindow(&app);
    QTest::keyClick(&app, Qt::Key_R, Qt::ControlModifier);
    // The second press must bring back the window that is already open and not add another.
    QTest::keyClick(&app, Qt::Key_R, Qt::ControlModifier);
    const auto windows = statements_windows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0]->book(), book);
    EXPECT_EQ(windows[0]->windowTitle(), "決算書・推移表");
    EXPECT_TRUE(dialogs.take().isEmpty());
    close_all();
}

TEST(StatementsEntryPoints, TheTrialBalanceResultTableOffersTheWindowBelowItsOwnItems) {
    testing_support::TempDatabase db;
    const BookId book = db.create_book(QStringLiteral("帳簿"));
    ScriptedDialogs dialogs;
    TestShell shell{{db.path(), &dialogs}};
    // Runs the same steps first without a book and then with one; the menu offers the same items
    // in both cases.
    for (const OptionalBookId id : {OptionalBookId{}, OptionalBookId{book}}) {
        TrialBalanceFrame frame(nullptr, id, shell.ctx);
        frame.resize(800, 500);
        frame.show();
        // Emits the signal a right click would cause, so no mouse event has to be aimed at the
        // table.
        Q_EMIT frame.trial_balance_table->customContextMenuRequested(QPoint(10, 10));
        auto* menu = frame.findChild<QMenu*>(QStringLiteral("result_menu"));
        ASSERT_TRUE(menu);
        QStringList items;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) items << action->text();
        }
        EXPECT_EQ(items, (QStringList{"PDFに出力...", "決算書・推移表..."}));
        // The statements item is the last one, as the list just checked shows.
        menu->actions().last()->trigger();
        menu->close();
        if (!id) {
            EXPECT_EQ(dialogs.take(), QStringList{"warning|エラー|表示対象の帳簿がありません。"});
            EXPECT_TRUE(frame.findChildren<StatementsWindow*>().isEmpty());
        } else {
            EXPECT_TRUE(dialogs.take().isEmpty());
            ASSERT_EQ(frame.findChildren<StatementsWindow*>().size(), 1);
            EXPECT_EQ(frame.findChildren<StatementsWindow*>()[0]->book(), book);
        }
        // Clears pending deletions while the frame still exists, before the next round builds a
        // new one.
        flush_deletes();
    }
}

TEST(StatementsEntryPoints, ListedInTheHelpTable) {
    QStringList rows;
    for (const auto& row : app::shortcut_help()) {
        // A row counts if it belongs to the window or if its action mentions it. The comparison
        // also fixes the order in which the help lists them.
        if (row.place == QStringLiteral("決算書・推移表") || row.action.contains("決算書・推移表"))
            rows << row.keys;
    }
    EXPECT_EQ(rows, (QStringList{"Ctrl+R", "右クリック →「決算書・推移表...」", "Enter",
                                 "Ctrl+P / 右クリック →「PDFに出力...」",
                                 "右クリック →「CSVに出力...」", "Esc"}));
}

}  // namespace
