/*
 * Drives a date picker through its setters and real key events, and checks a table view after
 * grid::setup_grid_table has laid it out. Each test builds its own widgets, so the one thing
 * shared between tests is the application-wide style sheet, which one of them replaces and must
 * put back. The table test uses a model of a million rows that reports a failure when a row's size
 * is asked for.
 */
#include "widgets/date_picker.h"
#include "widgets/grid_table.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(DatePicker, OffersItsTextAndADateOnlyWhenTheTextIsOne) {
    DatePicker picker;
    EXPECT_EQ(picker.text(), QString());
    EXPECT_EQ(picker.date(), std::nullopt);
    picker.set_date(QDate(2024, 4, 1));
    EXPECT_EQ(picker.text(), QStringLiteral("2024-04-01"));
    EXPECT_EQ(picker.date(), QDate(2024, 4, 1));
    struct Case {
        const char* text;
        std::optional<QDate> date;
    };
    // The text is kept exactly as given, even when it is no date. Surrounding spaces are ignored
    // when the date is read, but a day missing from the calendar (2023 is no leap year), slashes
    // or a month without its leading zero give no date.
    const Case cases[] = {
        {"2024-02-29", QDate(2024, 2, 29)},
        {" 2024-02-29 ", QDate(2024, 2, 29)},
        {"2023-02-29", std::nullopt},
        {"2024/04/01", std::nullopt},
        {"2024-4-1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    // One picker serves all cases, so a refused text must also drop the date left by the case
    // before it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        picker.set_date_text(QString::fromUtf8(c.text));
        EXPECT_EQ(picker.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(picker.date(), c.date);
    }
}

TEST(DatePicker, KeyboardStepsDaysAndClears) {
    DatePicker picker;
    picker.show();
    // 2024 is a leap year, so Up from 28 February gives the 29th and not 1 March; two Downs then
    // lead through the 28th to the 27th.
    picker.set_date(QDate(2024, 2, 28));
    QTest::keyClick(picker.line_edit(), Qt::Key_Up);
    EXPECT_EQ(picker.text(), QStringLiteral("2024-02-29"));
    QTest::keyClick(picker.line_edit(), Qt::Key_Down);
    QTest::keyClick(picker.line_edit(), Qt::Key_Down);
    EXPECT_EQ(picker.text(), QStringLiteral("2024-02-27"));
    picker.line_edit()->selectAll();
    QTest::keyClick(picker.line_edit(), Qt::Key_Delete);
    EXPECT_EQ(picker.text(), QString());
    EXPECT_EQ(picker.date(), std::nullopt);
    QTest::keyClicks(picker.line_edit(), QStringLiteral("2025-01-31"));
    EXPECT_EQ(picker.date(), QDate(2025, 1, 31));
}

TEST(DatePicker, TheCalendarIsJapaneseAndAPickFillsTheText) {
    DatePicker picker;
    picker.show();
    picker.set_date(QDate(2024, 4, 1));
    QTest::keyClick(picker.line_edit(), Qt::Key_F4);
    auto* calendar = picker.findChild<QCalendarWidget*>(QStringLiteral("calendar"));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->locale().language(), QLocale::Japanese);
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 4, 1));
    // No events are processed between the signal and the check, so the text must already be
    // changed when the emit returns.
    Q_EMIT calendar->activated(QDate(2024, 4, 15));
    EXPECT_EQ(picker.text(), QStringLiteral("2024-04-15"));
}

TEST(DatePicker, ShowsTheDateInThePickersFontUnderTheApplicationStyleSheet) {
    // The program styles its buttons through the application's style sheet, which stops a
    // parent's font from reaching children that are already polished.
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 2px; }"));
    {
        // The inner scope destroys the picker before the old style sheet comes back.
        DatePicker picker;
        picker.show();
        const int default_width = picker.sizeHint().width();
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(16);
        picker.setFont(font);
        EXPECT_EQ(picker.line_edit()->font().pixelSize(), 16);
        EXPECT_GT(picker.sizeHint().width(), default_width);
        picker.set_date(QDate(2024, 12, 31));
        // A date in the larger font must fit its field without being cut off.
        EXPECT_GE(picker.line_edit()->width(),
                  picker.line_edit()->fontMetrics().horizontalAdvance(picker.text()));
    }
    qApp->setStyleSheet(sheet);
}

class MillionRows : public QAbstractTableModel {
  public:
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : 1000000;
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole) return index.row();
        // Measuring rows one by one would be far too slow at this size, so a single request fails
        // the test.
        if (role == Qt::SizeHintRole) ADD_FAILURE() << "a row was measured";
        return {};
    }
};

TEST(GridTable, RowsHaveOneFixedHeightAndColumnsFollowTheirWeights) {
    QTableView view;
    MillionRows model;
    view.setModel(&model);
    grid::setup_grid_table(&view, {2, 4, 2});
    view.resize(816, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // The last row has the common height although no row was measured.
    EXPECT_EQ(view.rowHeight(999999), grid::grid_row_height(&view));
    const int total = view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2);
    QCoreApplication::processEvents();
    // The columns must fill the viewport exactly once pending events have run; the total from
    // before is printed on failure to show whether they moved.
    EXPECT_EQ(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2),
              view.viewport()->width())
        << total;
    // Weights 2, 4, 2 split a viewport of 800 pixels into 200, 400 and 200; the tolerance of 2
    // allows for rounding.
    EXPECT_NEAR(view.columnWidth(1), 2 * view.columnWidth(0), 2);
    EXPECT_NEAR(view.columnWidth(0), view.columnWidth(2), 2);
}

}  // namespace
