/*
 * Exports statements to PDF through the window's own button and shortcut, then reads the files
 * back with Poppler's command-line tools to check text, page count and fonts. Scripted dialogs
 * supply the file names and record each message, and taking the record empties it for the next
 * step. The single test keeps one window open throughout, so each export depends on the period,
 * tab and checkbox left by the steps before it.
 */
#include "statements/ui/statement_table_model.h"
#include "statements/ui/statements_window.h"
#include "support/core_fixture.h"
#include "support/ui_pdf_fonts.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// All three programs must be on the search path; if one is absent the test is skipped rather than
// failed.
bool have_poppler() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty();
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Arguments are passed as a list and not through a shell, so a path with spaces needs no
    // quoting.
    process.start(program, arguments);
    // Waits at most 60 seconds. A timeout is recorded as a failure, and whatever was printed up to
    // then is returned.
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int page_count(const QString& path) {
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(run(QStringLiteral("pdfinfo"), {path}));
    // Without a "Pages:" line the answer is 0, which makes the caller's page check fail.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The page's text with the blanks a reader guesses between words taken out.
QString page_text(const QString& path, int page) {
    QString text =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Spaces, tabs and the full-width space go, but line breaks stay. An expected text is
    // therefore written without blanks and must lie on a single line of the page.
    return text.remove(QRegularExpression(QStringLiteral("[ \\t\\x{3000}]")));
}

class StatementPdfOutput : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    QWidget master;

    void SetUp() override {
        // A sale in the year before gives the comparison column a figure. The two sales of 2024
        // together exceed 64 bits, so a figure cut short on its way to the page would be noticed.
        db.post(book, "2023-06-01", QStringLiteral("前期売上"),
                {{"debit", 101, 500}, {"credit", 401, 500}});
        db.post(book, "2024-04-01", QStringLiteral("売上"),
                {{"debit", 102, 9223372036854775807}, {"credit", 401, 9223372036854775807}});
        db.post(book, "2024-04-02", QStringLiteral("売上"),
                {{"debit", 102, 3000}, {"credit", 401, 3000}});
        db.post(book, "2025-02-10", QStringLiteral("仕入"),
                {{"debit", 501, 1200}, {"credit", 102, 1200}});
    }

    // The button prints the current tab, so the tab is chosen first. The path is queued before the
    // click because the save dialog asks for it during the click.
    QString export_tab(StatementsWindow& w, int tab, const QString& name) {
        w.tabs->setCurrentIndex(tab);
        const QString path = db.dir() + QLatin1Char('/') + name;
        dialogs.file_answers.push_back(path);
        w.pdf_button->click();
        return path;
    }
};

TEST_F(StatementPdfOutput, EachTabPrintsTheFiguresShownUnderItsTitleAndPeriod) {
    if (!have_poppler())
        GTEST_SKIP() << "pdftotext, pdffonts and pdfinfo (poppler-utils) are needed";
    StatementsWindow w(&master, book, ViewContext{db.path(), &dialogs});
    // Before any statement has been shown, the button gives a warning and no save dialog is
    // opened.
    w.pdf_button->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|エクスポートエラー|先に「表示」で決算書を作成してください。"});
    w.start_date_picker->set_date_text("2024-04-01");
    w.end_date_picker->set_date_text("2025-03-31");
    w.show_button->click();
    w.income_compare_box->setChecked(true);

    const QString income = export_tab(w, StatementsWindow::income_tab, "pl.pdf");
    EXPECT_EQ(dialogs.take(),
              (QStringList{"save|損益計算書をPDFに出力|",
                           "information|成功|損益計算書をPDFに出力しました:\n" + income}));
    // Stops the test here if the count is wrong, since the checks that follow read page 1.
    ASSERT_EQ(page_count(income), 1);
    testing_support::expect_every_font_embedded(income);
    const QString text = page_text(income, 1);
    EXPECT_TRUE(text.contains("損益計算書"));
    EXPECT_TRUE(text.contains("帳簿:テスト帳簿"));
    EXPECT_TRUE(text.contains("期間:2024-04-01〜2025-03-31（前期:2023-04-01〜2024-03-31）"));
    EXPECT_TRUE(text.contains("勘定科目当期前期増減"));
    // The sum past 64 bits, exactly as the screen shows it.
    const QString sales = w.income_model->index(1, 1).data().toString();
    EXPECT_EQ(sales, "9,223,372,036,854,778,807");
    EXPECT_TRUE(text.contains("売上" + sales + "500" + "9,223,372,036,854,778,307"));
    EXPECT_TRUE(text.contains("1/1"));
    EXPECT_TRUE(text.contains("出力日:" + QDate::currentDate().toString("yyyy-MM-dd")));

    // Ctrl+P prints the tab shown.
    w.show();
    // Key shortcuts are matched against the active window, so the window is shown and made active
    // before the key is sent.
    QApplication::setActiveWindow(&w);
    w.tabs->setCurrentIndex(StatementsWindow::balance_tab);
    const QString balance = db.dir() + QStringLiteral("/bs.pdf");
    dialogs.file_answers.push_back(balance);
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(dialogs.take(),
              (QStringList{"save|貸借対照表をPDFに出力|",
                           "information|成功|貸借対照表をPDFに出力しました:\n" + balance}));
    // The year's sales and the 500 earned before, less the purchase of 1,200, which ends in
    // 778,107.
    EXPECT_TRUE(page_text(balance, 1).contains("純資産合計9,223,372,036,854,778,107"));

    // Fourteen months: twelve on the first page, two and 合計 on the next, then the chart.
    w.end_date_picker->set_date_text("2025-05-31");
    w.show_button->click();
    const QString monthly = export_tab(w, StatementsWindow::monthly_tab, "monthly.pdf");
    // Discards the messages of this export so that they do not mix with later ones.
    dialogs.take();
    ASSERT_EQ(page_count(monthly), 3);
    EXPECT_TRUE(page_text(monthly, 1).contains("2024年4月2024年5月"));
    EXPECT_TRUE(page_text(monthly, 2).contains("2025年4月2025年5月合計"));
    const QString chart = page_text(monthly, 3);
    EXPECT_TRUE(chart.contains("月次推移表"));
    EXPECT_TRUE(chart.contains("収益合計"));
    EXPECT_TRUE(chart.contains("3/3"));
    testing_support::expect_every_font_embedded(monthly);

    // A year: its 合計 stays beside 2025年3月 rather than on a page of its own.
    w.end_date_picker->set_date_text("2025-03-31");
    w.show_button->click();
    const QString year = export_tab(w, StatementsWindow::monthly_tab, "year.pdf");
    dialogs.take();
    // One page for the table and one for the chart.
    ASSERT_EQ(page_count(year), 2);
    EXPECT_TRUE(page_text(year, 1).contains("2025年2月2025年3月合計"));
}

}  // namespace
