/*
 * Fills a test book, runs the trial balance panel and compares what its table then shows. make
 * builds a panel with a model tester attached and a fixed end date, and rows flattens the table
 * into strings, so one comparison covers texts, colours, weight and spans. Messages go to the
 * scripted dialogs, and a test drains them with take before it checks for the next one.
 */
#include "reports/ui/trial_balance_frame.h"

#include "reports/ui/trial_balance_table_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

using testing_support::BookTest;

namespace {

class TrialBalanceFrameTest : public BookTest {
  protected:
    // The end date is set after construction, so a test of the picker's own initial date can't use
    // this method. A second call replaces the tester, and the earlier panel's model is then no
    // longer watched.
    std::unique_ptr<TrialBalanceFrame> make(OptionalBookId id) {
        auto frame =
            std::make_unique<TrialBalanceFrame>(nullptr, id, ViewContext{db.path(), &dialogs});
        tester = std::make_unique<QAbstractItemModelTester>(
            frame->trial_balance_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        frame->end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
        return frame;
    }

    // Each row as "texts|background|bold|colour|span".
    static QStringList rows(const TrialBalanceFrame& frame) {
        const auto& model = *frame.trial_balance_model;
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList texts;
            for (int c = 0; c < 3; ++c)
                texts << model.index(r, c).data().toString();
            // Formatting is read from the middle column alone and the span from column 0.
            // Background names are put in upper case while text colours stay as QColor::name gives
            // them, so expected strings need #F0F8FF but #ff0000.
            const QVariant brush = model.index(r, 1).data(Qt::BackgroundRole);
            const QVariant font = model.index(r, 1).data(Qt::FontRole);
            const QVariant colour = model.index(r, 1).data(Qt::ForegroundRole);
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(texts.join(QLatin1Char('/')),
                            brush.isValid() ? brush.value<QBrush>().color().name().toUpper()
                                            : QStringLiteral("-"),
                            font.isValid() && font.value<QFont>().bold() ? QStringLiteral("bold")
                                                                         : QStringLiteral("-"),
                            colour.isValid() ? colour.value<QBrush>().color().name()
                                             : QStringLiteral("-"))
                       .arg(frame.trial_balance_table->columnSpan(r, 0));
        }
        return out;
    }

    // Panels are given a pointer to this member, so they must be gone before the fixture is; the
    // tests keep them in locals.
    ScriptedDialogs dialogs;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(TrialBalanceFrameTest, StartsEmptyWithTheDefaultCaption) {
    auto frame = make(book);
    EXPECT_EQ(frame->result_caption->text(), QStringLiteral("合計残高試算表"));
    EXPECT_EQ(frame->trial_balance_model->rowCount(), 0);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(frame->start_date_picker->date(), QDate(today.year(), 1, 1));
}

TEST_F(TrialBalanceFrameTest, FreshPickersEndToday) {
    // Built without make, which would overwrite the end date.
    auto frame =
        std::make_unique<TrialBalanceFrame>(nullptr, book, ViewContext{db.path(), &dialogs});
    EXPECT_EQ(frame->end_date_picker->date(), QDate::currentDate());
}

// Account 101 has 1,000 debit and 1,500 credit and is shown as -500 on the debit side, not as 500
// on the credit side. Assets are -500 + 2,000 + 300 = 1,800, and 500 of expenses makes 2,300; the
// credit side is -1,000 + 3,300 = 2,300, so the total is black. Shading restarts in each group,
// and revenue, with no postings, gets no heading.
TEST_F(TrialBalanceFrameTest, GroupsWithHeadingsSubtotalsAndAGrandTotal) {
    db.post(
        book, "2024-01-01", QStringLiteral("a"),
        {{"debit", 101, 1000}, {"debit", 102, 2000}, {"debit", 111, 300}, {"credit", 301, 3300}});
    db.post(book, "2024-01-02", QStringLiteral("b"),
            {{"debit", 501, 500}, {"credit", 101, 1500}, {"credit", 201, -1000}});
    auto frame = make(book);
    frame->generate_button->click();
    EXPECT_EQ(frame->result_caption->text(), QStringLiteral("2024-12-31 時点の残高試算表"));
    EXPECT_EQ(rows(*frame), (QStringList{
                                "【資産の部】//|-|bold|-|3",
                                "-500/現金/|#F0F8FF|-|-|1",
                                "2,000/普通預金/|-|-|-|1",
                                "300/売掛金/|#F0F8FF|-|-|1",
                                "1,800/資産小計/0|#E0E0E0|bold|-|1",
                                "【負債の部】//|-|bold|-|3",
                                "/買掛金/-1,000|#F0F8FF|-|-|1",
                                "0/負債小計/-1,000|#E0E0E0|bold|-|1",
                                "【純資産の部】//|-|bold|-|3",
                                "/資本金/3,300|#F0F8FF|-|-|1",
                                "0/純資産小計/3,300|#E0E0E0|bold|-|1",
                                "【費用の部】//|-|bold|-|3",
                                "500/仕入/|#F0F8FF|-|-|1",
                                "500/費用小計/0|#E0E0E0|bold|-|1",
                                "//|-|-|-|3",
                                "2,300/合計/2,300|#B0C4DE|bold|#000000|1",
                            }));
    const auto& model = *frame->trial_balance_model;
    const auto heading = model.index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(heading & Qt::AlignLeft);
    const auto amount = model.index(1, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(amount & Qt::AlignRight);
    EXPECT_TRUE(dialogs.take().isEmpty());

    // A second report replaces the first, spans included.
    frame->end_date_picker->set_date_text(QStringLiteral("2023-12-31"));
    // The end date is now before both entries, which leaves the blank row and a zero total. The
    // start picker stands later than this end date and doesn't stop the report.
    frame->generate_trial_balance();
    EXPECT_EQ(rows(*frame), (QStringList{"//|-|-|-|3", "0/合計/0|#B0C4DE|bold|#000000|1"}));
}

TEST_F(TrialBalanceFrameTest, UnequalTotalsAreRed) {
    // One debit line without a credit gives totals of 100 and 0, which turns the total's text red.
    db.post(book, "2024-01-01", QStringLiteral("片側"), {{"debit", 101, 100}});
    auto frame = make(book);
    frame->generate_trial_balance();
    EXPECT_EQ(rows(*frame).back(), QStringLiteral("100/合計/0|#B0C4DE|bold|#ff0000|1"));
}

TEST_F(TrialBalanceFrameTest, WithoutABookTheReportIsEmptyButMade) {
    auto frame = make(std::nullopt);
    EXPECT_TRUE(frame->generate_button->isEnabled());
    frame->generate_trial_balance();
    EXPECT_EQ(frame->result_caption->text(), QStringLiteral("2024-12-31 時点の残高試算表"));
    EXPECT_EQ(rows(*frame), (QStringList{"//|-|-|-|3", "0/合計/0|#B0C4DE|bold|#000000|1"}));
}

TEST_F(TrialBalanceFrameTest, RefusedEndDateAndDatabaseErrorLeaveThePanelEmpty) {
    auto frame = make(book);
    struct Case {
        QString end;
        const char* expected;
    } cases[] = {
        {QString(), "warning|入力エラー|終了日を入力してください。"},
        {QStringLiteral("  "), "warning|入力エラー|終了日を入力してください。"},
        {QStringLiteral("2024-13-01"),
         "warning|入力エラー|終了日が正しい日付ではありません。YYYY-MM-DD "
         "の形式で入力してください。"},
    };
    // Each refused date meets a table that already has rows, so an empty model afterwards shows
    // that the refusal cleared the old report.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        frame->generate_trial_balance();
        ASSERT_GT(frame->trial_balance_model->rowCount(), 0);
        frame->end_date_picker->set_date_text(c.end);
        frame->generate_trial_balance();
        EXPECT_EQ(dialogs.take(), QStringList{QString::fromUtf8(c.expected)});
        EXPECT_EQ(frame->trial_balance_model->rowCount(), 0);
        // The next pass begins with a successful report, so a valid date must be back first.
        frame->end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
    }

    // This panel has made no report yet, so the caption must still be the default one after the
    // failure.
    auto fresh = make(book);
    EXPECT_TRUE(dialogs.shown.empty()) << "building the view shows no box";
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    fresh->generate_trial_balance();
    EXPECT_EQ(dialogs.take(), QStringList{"error|データベースエラー|試算表の作成に失敗しました: "
                                          "no such table: journal_details"});
    EXPECT_EQ(fresh->result_caption->text(), QStringLiteral("合計残高試算表"));
    EXPECT_EQ(fresh->trial_balance_model->rowCount(), 0);
}

}  // namespace
