/*
 * Drives the main window with synthetic key presses and checks the shortcut list that F1 opens.
 * The steps build on one another: the window must exist before its table is read, and stay open
 * for the second F1 before Esc closes it. The table is compared with app::shortcut_help(), and
 * each cell is measured against the column and row it has to fit.
 */
#include "app/ui/help_window.h"

#include "app/shortcuts.h"
#include "app/ui/app.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(HelpWindow, F1InTheMainWindowListsEveryShortcutAndEscCloses) {
    testing_support::TempDatabase db;
    db.create_book(QStringLiteral("帳簿"));
    ScriptedDialogs dialogs;
    App app(ViewContext{db.path(), &dialogs});
    app.show();
    QApplication::setActiveWindow(&app);
    QTest::keyClick(&app, Qt::Key_F1);
    ASSERT_TRUE(app.help_window);
    QPointer<QWidget> window = app.help_window;
    EXPECT_TRUE(window->isVisible());
    auto* table = window->findChild<QTableView*>("shortcut_table");
    ASSERT_TRUE(table);
    // Checks the model as soon as it is attached; in Fatal mode a broken model contract ends the
    // process instead of failing one expectation.
    QAbstractItemModelTester tester(table->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto& list = app::shortcut_help();
    ASSERT_EQ(table->model()->rowCount(), static_cast<int>(list.size()));
    QStringList keys;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        keys << table->model()->index(row, 0).data().toString();
    for (const char* expected :
         {"F1", "Ctrl+F", "右クリック →「仕訳を検索...」", "Delete", "Ctrl+Shift+B",
          "Tab / Shift+Tab", "F4 / Alt+↓", "Ctrl+T", "右クリック →「逆仕訳を作成」", "*"}) {
        EXPECT_TRUE(keys.contains(QString::fromUtf8(expected))) << expected;
    }
    // Every row reads whole at the window's size: no text is cut short with "…".
    EXPECT_EQ(table->textElideMode(), Qt::ElideNone);
    const QFontMetrics metrics(table->font());
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        for (int column = 0; column < 3; ++column) {
            const QString text = table->model()->index(row, column).data().toString();
            SCOPED_TRACE(text.toStdString());
            // Text gets 8 pixels less than the column, so a 200 pixel column leaves 192 to wrap
            // in. The 10000 height is only ample room for the wrapped lines.
            const int width = table->columnWidth(column) - 8;
            const QRect needed =
                metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text);
            // A word too long to wrap shows up as excess width, too many lines as excess height.
            EXPECT_LE(needed.width(), width);
            EXPECT_LE(needed.height(), table->rowHeight(row) - 8);
        }
    }
    // A second F1 brings the same window forward.
    QTest::keyClick(&app, Qt::Key_F1);
    EXPECT_EQ(app.help_window, window);
    QApplication::setActiveWindow(window);
    QTest::keyClick(table, Qt::Key_Escape);
    // No event loop runs here to carry out a deleteLater, so it is delivered by hand; the QPointer
    // turns null only once the window is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(dialogs.shown.empty());
}

}  // namespace
