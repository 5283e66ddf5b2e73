/*
 * Operates the statements window as a user would and checks what its table models, captions,
 * dialogs and CSV files then contain. The fixture posts three entries over two years; each test
 * opens a window on that book, sets a period and presses the show button, which fills the four
 * tabs together. Scripted dialogs record messages and busy labels, so a test can tell how often
 * the database was read as well as what was shown. Tests delete their windows themselves, and some
 * open a second one to see what was saved.
 */
#include "statements/ui/statements_window.h"

#include "statements/statement_settings.h"
#include "statements/ui/monthly_chart.h"
#include "statements/ui/statement_table_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::BookTest;

namespace {

// A window closed with Esc is deleted later, through a posted event. Sending those events here
// makes the deletion happen at once.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each row as its texts joined by "/", a red row marked " !".
QStringList rows(const StatementTableModel& model) {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < model.columnCount(); ++c)
            texts << model.index(r, c).data().toString();
        // The first cell's colour stands for the whole row. A model that returns no colour leaves
        // the default, which counts as not red.
        const QVariant colour = model.index(r, 0).data(Qt::ForegroundRole);
        const bool red = colour.isValid() && colour.value<QBrush>().color() == QColor(Qt::red);
        out << texts.join(QLatin1Char('/')) + (red ? QStringLiteral(" !") : QString());
    }
    return out;
}

// Unlike the columns of a StatementTable, these headers include the first one, 勘定科目.
QStringList headers(const StatementTableModel& model) {
    QStringList out;
    for (int c = 0; c < model.columnCount(); ++c)
        out << model.headerData(c, Qt::Horizontal).toString();
    return out;
}

class StatementsWindowTest : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;
    // One tester for each model of each opened window. They must stay alive during the test
    // because they check a model whenever it signals a change.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

    // Sales of 500 in 2023 and 3,000 in 2024, and a purchase of 1,200 in 2024. The year 2024
    // therefore earns 1,800, and 500 comes from before it.
    void SetUp() override {
        db.post(book, "2023-06-01", QStringLiteral("前期売上"),
                {{"debit", 101, 500}, {"credit", 401, 500}});
        db.post(book, "2024-04-01", QStringLiteral("売上"),
                {{"debit", 102, 3000}, {"credit", 401, 3000}});
        db.post(book, "2024-05-10", QStringLiteral("仕入"),
                {{"debit", 501, 1200}, {"credit", 102, 1200}});
    }

    // The returned pointer becomes null once the window is deleted. The testers are attached
    // before any period is shown, so they see the models being filled, and in fatal mode a broken
    // model ends the run.
    QPointer<StatementsWindow> open() {
        auto* w = new StatementsWindow(&master, book, ctx);
        for (auto* model :
             {w->trial_balance_model, w->income_model, w->balance_model, w->monthly_model}) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        }
        return w;
    }

    // Fills in the date fields and presses the button, so the window's own checks of the input are
    // run as well. Nothing is returned; a refusal shows up in the dialogs.
    void show_period(StatementsWindow& w, const char* start, const char* end) {
        w.start_date_picker->set_date_text(QString::fromUtf8(start));
        w.end_date_picker->set_date_text(QString::fromUtf8(end));
        w.show_button->click();
    }
};

TEST_F(StatementsWindowTest, ShowsEveryTabForThePeriod) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "決算書・推移表");
    ASSERT_EQ(w->tabs->count(), 4);
    EXPECT_EQ(w->tabs->tabText(0), "合計残高試算表");
    EXPECT_EQ(w->tabs->tabText(1), "損益計算書");
    EXPECT_EQ(w->tabs->tabText(2), "貸借対照表");
    EXPECT_EQ(w->tabs->tabText(3), "月次推移表");
    show_period(*w, "2024-01-01", "2024-12-31");
    EXPECT_TRUE(dialogs.take().isEmpty());
    // A single busy label shows that one read serves all four tabs.
    EXPECT_EQ(dialogs.busy_labels, QStringList{"決算書を作成しています..."});

    EXPECT_EQ(headers(*w->trial_balance_model),
              (QStringList{"勘定科目", "前期繰越", "借方", "貸方", "残高"}));
    // The sale of 500 lies in an earlier calendar year, so it is carried as 繰越利益 and 売上 opens at
    // 0. The totals are 3,000 + 1,200 = 4,200 on both sides. The indent of a row is part of its
    // text, as full-width spaces.
    EXPECT_EQ(rows(*w->trial_balance_model),
              (QStringList{"資産////", "　現金/500/0/0/500", "　普通預金/0/3,000/1,200/1,800",
                           "小計/500/3,000/1,200/2,300", "純資産////", "　繰越利益/500/0/0/500",
                           "小計/500/0/0/500", "収益////", "　売上/0/0/3,000/3,000",
                           "小計/0/0/3,000/3,000", "費用////", "　仕入/0/1,200/0/1,200",
                           "小計/0/1,200/0/1,200", "合計//4,200/4,200/"}))
        << "a book without settings keeps calendar years";
    EXPECT_EQ(
        rows(*w->income_model),
        (QStringList{"売上高/", "　売上/3,000", "売上高合計/3,000", "売上原価/", "　仕入/1,200",
                     "売上原価合計/1,200", "売上総利益/1,800", "営業利益/1,800", "経常利益/1,800",
                     "税引前当期純利益/1,800", "当期純利益/1,800"}));
    EXPECT_EQ(rows(*w->balance_model).mid(0, 5),
              (QStringList{"資産の部/", "　流動資産/", "　　現金/500", "　　普通預金/1,800",
                           "　流動資産合計/2,300"}));
    // Nine rows precede these two: six for assets, two for liabilities and the net assets heading.
    // There is no capital group because no entry touches a capital account.
    EXPECT_EQ(rows(*w->balance_model).mid(9, 2),
              (QStringList{"　繰越利益/500", "　当期純利益/1,800"}));
    // The account column, twelve months and the total. With the account column at index 0, index 4
    // is April.
    EXPECT_EQ(headers(*w->monthly_model).size(), 14);
    EXPECT_EQ(headers(*w->monthly_model)[4], "2024年4月");
    EXPECT_TRUE(w->period_caption->text().contains("2024-01-01 〜 2024-12-31"));
    delete w;
}

TEST_F(StatementsWindowTest, ComparisonAddsTheYearBeforeAndTheChange) {
    auto w = open();
    show_period(*w, "2024-01-01", "2024-12-31");
    // The first tick needs figures of the year before, so it causes a second read, which the busy
    // labels below count.
    w->income_compare_box->setChecked(true);
    EXPECT_EQ(headers(*w->income_model), (QStringList{"勘定科目", "当期", "前期", "増減"}));
    EXPECT_EQ(rows(*w->income_model).mid(0, 3),
              (QStringList{"売上高///", "　売上/3,000/500/2,500", "売上高合計/3,000/500/2,500"}));
    EXPECT_EQ(headers(*w->balance_model), (QStringList{"勘定科目", "金額"}))
        << "each statement has its own checkbox";
    EXPECT_EQ(dialogs.busy_labels.size(), 2) << "the year before is read when first asked for";
    w->balance_compare_box->setChecked(true);
    EXPECT_EQ(headers(*w->balance_model), (QStringList{"勘定科目", "当期", "前期", "増減"}));
    // The second checkbox uses the previous year already read, so the count stays at 2.
    EXPECT_EQ(dialogs.busy_labels.size(), 2);
    EXPECT_TRUE(dialogs.take().isEmpty());
    delete w;
}

TEST_F(StatementsWindowTest, BadPeriodsAreRefusedAndLeaveTheStatementsAsTheyWere) {
    auto w = open();
    show_period(*w, "2024-01-01", "2024-12-31");
    // Remembers what a valid period produced, to be compared after each refusal.
    const QStringList before = rows(*w->income_model);
    const QString caption = w->period_caption->text();
    // Dates in the wrong order, an empty field, and a text in the right form that names no real
    // month.
    struct Case {
        const char* start;
        const char* end;
        const char* shown;
    } cases[] = {
        {"2024-12-31", "2024-01-01", "warning|入力エラー|期首が期末より後になっています。"},
        {"", "2024-01-01", "warning|入力エラー|期首と期末の日付を入力してください。"},
        {"2024-13-01", "2024-12-31",
         "warning|入力エラー|期首が正しい日付ではありません。YYYY-MM-DD "
         "の形式で入力してください。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        show_period(*w, c.start, c.end);
        EXPECT_EQ(dialogs.take(), QStringList{QString::fromUtf8(c.shown)});
        EXPECT_EQ(rows(*w->income_model), before);
        EXPECT_EQ(w->period_caption->text(), caption);
    }
    // Only the valid period at the start caused a read; the refused ones are stopped before the
    // database is touched.
    EXPECT_EQ(dialogs.busy_labels.size(), 1);
    delete w;
}

TEST_F(StatementsWindowTest, TheFirstMonthIsKeptPerBookAndMovesThePresets) {
    auto w = open();
    EXPECT_EQ(w->first_month_box->currentText(), "1月");
    const int year = QDate::currentDate().year();
    EXPECT_EQ(w->start_date_picker->text(), QStringLiteral("%1-01-01").arg(year))
        << "opens on 当期";
    // Index 3 is April, since the list starts with January at 0. QComboBox emits activated() for a
    // user's choice but not for setCurrentIndex(), so the handler is called directly afterwards.
    w->first_month_box->setCurrentIndex(3);
    w->change_first_month(3);
    const auto expected =
        statements::preset_period(statements::Preset::this_year, 4, QDate::currentDate());
    EXPECT_EQ(w->start_date_picker->text(), expected.start);
    EXPECT_EQ(w->end_date_picker->text(), expected.end);
    // Entry 5 of the presets is the second quarter, reckoned from the first month that was just
    // set.
    w->preset_box->setCurrentIndex(5);
    w->apply_preset(5);
    const auto q2 = statements::preset_period(statements::Preset::q2, 4, QDate::currentDate());
    EXPECT_EQ(w->start_date_picker->text(), q2.start);
    delete w;

    // A new window on the same book has to find April in the saved settings, as nothing else
    // carries it over from the deleted one.
    auto again = open();
    EXPECT_EQ(again->first_month_box->currentText(), "4月");
    // The year from April 2023 holds the sale of June 2023: 売上 carries it into 2024, and no
    // earlier year's profit is left for 繰越利益.
    show_period(*again, "2024-01-01", "2024-12-31");
    const QStringList sheet = rows(*again->trial_balance_model);
    // 500 carried within the fiscal year plus 3,000 gives 3,500.
    EXPECT_TRUE(sheet.contains("　売上/500/0/3,000/3,500")) << sheet.join('|').toStdString();
    EXPECT_FALSE(sheet.join('|').contains("繰越利益"));
    EXPECT_TRUE(dialogs.take().isEmpty());
    delete again;
}

TEST_F(StatementsWindowTest, ADamagedSettingsFileIsReportedOnceAndTheDefaultUsed) {
    const QString path = statements::settings_path(db.path());
    {
        // The block closes the file before the window opens, so the 8,192 bytes are on disk when
        // the settings are read.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    auto w = open();
    const QStringList shown = dialogs.take();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("error|エラー|決算書の設定ファイルが壊れていたため、"));
    EXPECT_EQ(w->first_month_box->currentText(), "1月");
    delete w;
    // The second window opens on the same settings path and must stay silent, so the damage cannot
    // still be there to report.
    auto again = open();
    EXPECT_TRUE(dialogs.take().isEmpty()) << "said once";
    delete again;
}

TEST_F(StatementsWindowTest, CsvOfTheCurrentTabThroughTheProgramsWriter) {
    // Spreadsheets take a cell that begins with "=" for a formula. The file must therefore hold
    // the name with an apostrophe in front, as expected below.
    db.exec("UPDATE accounts SET name = '=売上' WHERE code = 401");
    auto w = open();
    w->csv_button->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|エクスポートエラー|先に「表示」で決算書を作成してください。"});
    show_period(*w, "2024-01-01", "2024-12-31");
    w->tabs->setCurrentIndex(StatementsWindow::income_tab);
    const QString file = db.dir() + QStringLiteral("/pl.csv");
    dialogs.file_answers.push_back(file);
    w->csv_button->click();
    EXPECT_EQ(dialogs.take(),
              (QStringList{"save|損益計算書をCSVエクスポート|",
                           "information|成功|損益計算書が正常にエクスポートされました:\n" + file}));
    EXPECT_EQ(dialogs.last_default_extension, ".csv");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // The file starts with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Compared with the screen, labels lose their indent and amounts their separators, a blank
    // cell is an empty field, and lines end in CR LF.
    EXPECT_TRUE(
        bytes.contains(QStringLiteral("勘定科目,金額\r\n売上高,\r\n'=売上,3000\r\n").toUtf8()));
    // The trial balance's file holds the rows on screen, 繰越利益 with them.
    w->tabs->setCurrentIndex(StatementsWindow::trial_balance_tab);
    const QString sheet = db.dir() + QStringLiteral("/tb.csv");
    dialogs.file_answers.push_back(sheet);
    w->csv_button->click();
    dialogs.take();
    QFile sheet_file(sheet);
    ASSERT_TRUE(sheet_file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(sheet_file.readAll().contains(
        QStringLiteral("純資産,,,,\r\n繰越利益,500,0,0,500\r\n小計,500,0,0,500\r\n").toUtf8()));
    delete w;
}

TEST_F(StatementsWindowTest, OneWindowPerBookAndNoneWithoutABook) {
    open_statements_window(&master, std::nullopt, ctx);
    EXPECT_EQ(dialogs.take(), QStringList{"warning|エラー|表示対象の帳簿がありません。"});
    EXPECT_TRUE(master.findChildren<StatementsWindow*>().isEmpty());

    open_statements_window(&master, book, ctx);
    // Asking again for the same book must not create a second window.
    open_statements_window(&master, book, ctx);
    auto windows = master.findChildren<StatementsWindow*>();
    ASSERT_EQ(windows.size(), 1);
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    open_statements_window(&master, other, ctx);
    EXPECT_EQ(master.findChildren<StatementsWindow*>().size(), 2);

    // Esc closes it, and the next opening makes a new one.
    QPointer<StatementsWindow> first = windows[0];
    // Esc only schedules the deletion. The pointer turns null after the deferred events are sent,
    // and opening the book again must then build a new window.
    QTest::keyClick(first, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(first.isNull());
    open_statements_window(&master, book, ctx);
    // The other book's window, which stayed open, and the new one for this book.
    EXPECT_EQ(master.findChildren<StatementsWindow*>().size(), 2);
    for (auto* w : master.findChildren<StatementsWindow*>())
        delete w;
}

}  // namespace
