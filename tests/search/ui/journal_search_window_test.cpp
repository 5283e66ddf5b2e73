/*
 * Drives the search window through its own widgets over a temporary database and checks the result
 * list, the count label, the dialogs and the rows left in the database. The first fixture opens
 * the window alone, with callbacks that record what it asks of the journal. The second reaches it
 * through a real journal view, so edits and deletions travel both ways between view, editor and
 * search. Dialogs are scripted: answers are set before the action that needs them, and what was
 * shown is read back afterwards. Lists longer than one page also depend on the event loop, since
 * further rows and the count arrive later.
 */
#include "search/ui/journal_search_window.h"

#include "journal/ui/journal_entry_window.h"
#include "journal/ui/journal_frame.h"
#include "journal/ui/journal_page_loader.h"
#include "search/ui/search_results_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// Deletions asked for with deleteLater wait for an event loop to deliver them, and these tests
// return to none on their own. Sending the events by type makes the deletions happen now, so that
// a QPointer can be checked for null on the next line.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Holds three entries in one book and a window whose two callbacks write to members here instead
// of reaching a journal view. A test using open() deletes the window itself, unless closing it is
// what the test is about.
class SearchWindow : public BookTest {
  protected:
    // Declared before ctx, which keeps its address, and before master. Members are destroyed in
    // reverse order, so a window still owned by master goes while the dialogs are alive.
    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;
    // Counts calls of the window's change callback: it must stay at 0 when a deletion is declined
    // and become 1 when one is carried out.
    int journal_changes = 0;
    // What the window asked the journal view's opener for, and as which owner.
    std::vector<std::pair<QWidget*, EditorSubject>> editor_requests;
    EntryId rent{0};
    EntryId gas{0};
    EntryId sales{0};

    // The sales entry totals 21,500 but has a cash line of 1,500, the same amount as the gas
    // entry. A search for 1,500 therefore tells matching on a line from matching on the total. The
    // dates are distinct, so newest first has one right order.
    void SetUp() override {
        rent = db.post(book, "2024-04-01", QStringLiteral("家賃"),
                       {{"debit", 521, 80000}, {"credit", 102, 80000}});
        gas = db.post(book, "2024-04-10", QStringLiteral("ガス代"),
                      {{"debit", 521, 1500}, {"credit", 101, 1500}});
        sales = db.post(book, "2024-04-20", QStringLiteral("売上計上"),
                        {{"debit", 101, 1500}, {"debit", 102, 20000}, {"credit", 401, 21500}});
    }

    // The model tester asks for every row; a test of fetching as the list scrolls goes without.
    QPointer<JournalSearchWindow> open(bool tested = true) {
        // The window is a child of master, so one left open by a failed assertion is still
        // destroyed with the fixture. The QPointer returned turns null when the window is deleted.
        auto* w = new JournalSearchWindow(
            &master, book, {"101 - 現金", "102 - 普通預金", "401 - 売上", "521 - 消耗品費"},
            [this](QWidget* owner, const EditorSubject& subject) {
                editor_requests.emplace_back(owner, subject);
            },
            [this] { ++journal_changes; }, ctx);
        // In Fatal mode an inconsistency in the model's signals or indexes aborts the run at the
        // moment it occurs, not at some later expectation.
        if (tested) {
            tester = std::make_unique<QAbstractItemModelTester>(
                w->results_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return w;
    }

    // Reads the rows the model has loaded so far, which for a long list may be fewer than the
    // matches.
    static QStringList column(const JournalSearchWindow& w, int c) {
        QStringList texts;
        for (int row = 0; row < w.results_model->rowCount(); ++row)
            texts << w.results_model->index(row, c).data().toString();
        return texts;
    }

    // Focus takes effect in an active window, so the window is shown and activated before the key
    // is sent. This lets the key go through the same focus and shortcut handling as real typing.
    static void press(QWidget* widget, Qt::Key key) {
        widget->window()->show();
        QApplication::setActiveWindow(widget->window());
        widget->setFocus();
        QTest::keyClick(widget, key);
    }

    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(SearchWindow, OpensOnEveryEntryNewestFirstWithItsSummariesAndCount) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "仕訳の検索");
    EXPECT_EQ(column(*w, 0), (QStringList{"2024-04-20", "2024-04-10", "2024-04-01"}));
    EXPECT_EQ(column(*w, 1), (QStringList{"売上計上", "ガス代", "家賃"}));
    // An entry with several lines on one side has them joined in a single cell: the sales entry
    // debits both cash and the bank account.
    EXPECT_EQ(column(*w, 2),
              (QStringList{"現金 1,500 / 普通預金 20,000", "消耗品費 1,500", "消耗品費 80,000"}));
    EXPECT_EQ(column(*w, 3), (QStringList{"売上 21,500", "現金 1,500", "普通預金 80,000"}));
    EXPECT_EQ(column(*w, 4), (QStringList{"21,500", "1,500", "80,000"}));
    QStringList headers;
    for (int c = 0; c < 5; ++c)
        headers << w->results_model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{"日付", "摘要", "借方", "貸方", "金額"}));
    // The sum is of entry totals: 21,500 + 1,500 + 80,000 = 103,000.
    EXPECT_EQ(w->count_label->text(), "3 件　合計金額 103,000");
    EXPECT_TRUE(dialogs.shown.empty());
    delete w;
}

TEST_F(SearchWindow, ConditionsFromTheFieldsAndClearingThem) {
    auto w = open();
    // The lower bound is typed in full-width digits and must be read as the same number as the
    // plain upper bound. The range is then exactly 1,500, both ends included.
    w->amount_from_entry->setText(QStringLiteral("１５００"));
    w->amount_to_entry->setText(QStringLiteral("1500"));
    QTest::mouseClick(w->search_button, Qt::LeftButton);
    // The sales entry matches through its 1,500 cash line, yet the count adds its whole total:
    // 21,500 + 1,500 = 23,000.
    EXPECT_EQ(column(*w, 1), (QStringList{"売上計上", "ガス代"}));
    EXPECT_EQ(w->count_label->text(), "2 件　合計金額 23,000");
    // Conditions add up, and the amount range is still set. Both remaining entries touch cash for
    // 1,500, but sales debits it and gas credits it, so index 2, the credit side, leaves gas
    // alone.
    w->account_combo->setEditText(QStringLiteral("101 - 現金"));
    w->side_combo->setCurrentIndex(2);
    w->run_search();
    EXPECT_EQ(column(*w, 1), (QStringList{"ガス代"}));
    // With the side open again the sales entry would match too, so it is the text that excludes
    // it. Half-width kana must find the full-width description, and Return in the field must start
    // the search.
    w->side_combo->setCurrentIndex(0);
    w->text_entry->setText(QStringLiteral("ｶﾞｽ"));
    press(w->text_entry, Qt::Key_Return);
    EXPECT_EQ(column(*w, 1), (QStringList{"ガス代"}));
    // One day before the gas entry of 2024-04-10, so nothing meets all the conditions. An empty
    // result still shows a count and a sum of 0.
    w->date_to_picker->set_date_text(QStringLiteral("2024-04-09"));
    w->run_search();
    EXPECT_EQ(w->results_model->rowCount(), 0);
    EXPECT_EQ(w->count_label->text(), "0 件　合計金額 0");
    // Clearing also searches again: all three entries are back without a press of the search
    // button.
    QTest::mouseClick(w->clear_button, Qt::LeftButton);
    EXPECT_TRUE(w->date_to_picker->text().isEmpty());
    EXPECT_TRUE(w->account_combo->currentText().isEmpty());
    EXPECT_TRUE(w->text_entry->text().isEmpty());
    EXPECT_EQ(w->results_model->rowCount(), 3);
    EXPECT_TRUE(dialogs.shown.empty());
    delete w;
}

TEST_F(SearchWindow, BadInputIsRefusedByNameAndTheListStays) {
    auto w = open();
    w->text_entry->setText(QStringLiteral("ガス"));
    w->run_search();
    ASSERT_EQ(w->results_model->rowCount(), 1);
    struct Case {
        std::function<void(JournalSearchWindow&)> set;
        QString message;
    };
    // The inputs fail for different reasons: a well-formed date that is not in the calendar, text
    // of the wrong form, and pairs whose ends are valid alone but reversed. An account typed
    // without a code is quoted whole, while "999 - なし" is reported by its code.
    const Case cases[] = {
        {[](auto& s) { s.date_from_picker->set_date_text(QStringLiteral("2024-04-31")); },
         "開始日が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"},
        {[](auto& s) { s.date_to_picker->set_date_text(QStringLiteral("4月1日")); },
         "終了日が正しい日付ではありません。YYYY-MM-DD の形式で入力してください。"},
        {[](auto& s) {
             s.date_from_picker->set_date_text(QStringLiteral("2024-04-02"));
             s.date_to_picker->set_date_text(QStringLiteral("2024-04-01"));
         },
         "開始日が終了日より後になっています。"},
        {[](auto& s) { s.amount_from_entry->setText(QStringLiteral("千円")); },
         "金額の下限は整数で入力してください。"},
        {[](auto& s) { s.amount_to_entry->setText(QStringLiteral("1.5")); },
         "金額の上限は整数で入力してください。"},
        {[](auto& s) {
             s.amount_from_entry->setText(QStringLiteral("2"));
             s.amount_to_entry->setText(QStringLiteral("1"));
         },
         "金額の下限が上限より大きくなっています。"},
        {[](auto& s) { s.account_combo->setEditText(QStringLiteral("現金預金")); },
         "勘定科目「現金預金」はこの帳簿にありません。一覧から選んでください。"},
        {[](auto& s) { s.account_combo->setEditText(QStringLiteral("999 - なし")); },
         "勘定科目「999」はこの帳簿にありません。"},
    };
    // Clearing first keeps a bad value of the previous case from raising its own message. The good
    // search for gas then leaves one row listed, so a refused search that emptied the list or fell
    // back to all three entries would show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        w->clear_conditions();
        w->text_entry->setText(QStringLiteral("ガス"));
        w->run_search();
        c.set(*w);
        QTest::mouseClick(w->search_button, Qt::LeftButton);
        EXPECT_EQ(dialogs.take(), QStringList{"warning|入力エラー|" + c.message});
        EXPECT_EQ(column(*w, 1), QStringList{"ガス代"});
        EXPECT_EQ(w->count_label->text(), "1 件　合計金額 1,500");
    }
    delete w;
}

TEST_F(SearchWindow, AmountsAsShownAndABareAccountNameAreAccepted) {
    auto w = open();
    // Both yen signs and both widths of comma and digit read as 1,500. The account name without
    // its code resolves to 101, which the gas and sales entries each touch for that amount.
    w->amount_from_entry->setText(QStringLiteral("¥1,500"));
    w->amount_to_entry->setText(QStringLiteral("￥１，５００"));
    w->account_combo->setEditText(QStringLiteral("現金"));
    QTest::mouseClick(w->search_button, Qt::LeftButton);
    EXPECT_EQ(dialogs.take(), QStringList{});
    EXPECT_EQ(column(*w, 1), (QStringList{"売上計上", "ガス代"}));
    delete w;
}

TEST_F(SearchWindow, EnterAndADoubleClickAskTheJournalsOpenerForTheChosenEntry) {
    auto w = open();
    // Return acts on the current row, here row 1, the gas entry. The double click below names row
    // 2 in its index, so the entry must come from the clicked index.
    w->results_table->setCurrentIndex(w->results_model->index(1, 0));
    ASSERT_EQ(w->selected_entry(), gas);
    press(w->results_table, Qt::Key_Return);
    Q_EMIT w->results_table->doubleClicked(w->results_model->index(2, 1));
    ASSERT_EQ(editor_requests.size(), 2u);
    EXPECT_EQ(editor_requests[0].first, w.data());
    EXPECT_EQ(editor_requests[0].second, EditorSubject(gas));
    EXPECT_EQ(editor_requests[1].second, EditorSubject(rent));
    EXPECT_EQ(dialogs.take(), QStringList{});
    delete w;
}

TEST_F(SearchWindow, TabLeavesTheResultsAndCtrlEndGoesToTheLastResult) {
    // The remainder plus one gives days 01 to 28, padded to two digits, so each date is valid and
    // several entries share one. Being from 2023, they all sort below the three of the fixture.
    for (int i = 0; i < 130; ++i) {
        db.post(book, QStringLiteral("2023-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("古い仕訳%1").arg(i), {{"debit", 101, 1}, {"credit", 401, 1}});
    }
    // Opened without the model tester, which would load all the rows and leave Ctrl+End nothing to
    // fetch.
    auto w = open(false);
    w->show();
    QApplication::setActiveWindow(w);
    w->results_table->setFocus();
    w->results_table->setCurrentIndex(w->results_model->index(0, 0));
    QTest::keyClick(w->results_table, Qt::Key_End, Qt::ControlModifier);
    // The jump must load the remaining pages before it can select the last row, and it does so
    // under a busy message. 130 + 3 entries make 133 rows, the last being row 132.
    EXPECT_EQ(dialogs.busy_labels, QStringList{"検索結果を読み込んでいます..."});
    EXPECT_EQ(w->results_model->rowCount(), 133);
    EXPECT_FALSE(w->results_model->canFetchMore({}));
    EXPECT_EQ(w->results_table->currentIndex().row(), 132);
    // The list runs by date and then id, both descending, so its last row is the first in
    // ascending order. Five entries share 2023-01-01, and the id decides between them.
    EXPECT_EQ(w->selected_entry(),
              EntryId{db.scalar("SELECT id FROM journal_entries ORDER BY entry_date, id "
                                "LIMIT 1")});
    // A table view by default uses Tab to move between cells, which would trap keyboard users in
    // the results.
    QTest::keyClick(w->results_table, Qt::Key_Tab);
    EXPECT_FALSE(w->results_table->hasFocus());
    EXPECT_EQ(w->results_table->currentIndex().row(), 132) << "the row stays chosen";
    delete w;
}

// Qt tooltips render text that looks like HTML, so a description must be escaped before it goes
// into one. Rendering the tip and reading it back as plain text must give the cell's text exactly,
// which also catches escaping done twice.
TEST_F(SearchWindow, MarkupInAResultIsNeverRenderedInItsTooltip) {
    db.post(book, "2024-05-01", QStringLiteral("<img src='/etc/passwd'><b>A</b>"),
            {{"debit", 101, 10}, {"credit", 401, 10}});
    auto w = open();
    for (int c = 1; c <= 3; ++c) {
        const QString tip = w->results_model->index(0, c).data(Qt::ToolTipRole).toString();
        EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
        EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
        QTextDocument shown;
        shown.setHtml(tip);
        EXPECT_EQ(shown.toPlainText(), w->results_model->index(0, c).data().toString());
    }
    delete w;
}

// With more matches than one page the count is worked out apart from the rows. A search refused
// for bad input starts nothing new, so it must not cancel or discard the count still under way for
// the list on screen.
TEST_F(SearchWindow, AFailedSearchLeavesTheEarlierCountToArrive) {
    for (int i = 0; i < 130; ++i) {
        db.post(book, "2023-01-01", QStringLiteral("古い仕訳"),
                {{"debit", 101, 1}, {"credit", 401, 1}});
    }
    auto w = open(false);
    EXPECT_EQ(w->count_label->text(), "件数を数えています...");
    w->account_combo->setEditText(QStringLiteral("999"));
    w->run_search();
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|入力エラー|勘定科目「999」はこの帳簿にありません。"});
    // Waiting runs the event loop, through which the count reaches the label. The sum is 103,000
    // plus 130 entries of 1.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->count_label->text() == QStringLiteral("133 件　合計金額 103,130"); }));
    EXPECT_EQ(w->results_model->rowCount(), SearchResultsModel::PAGE_SIZE);
    delete w;
}

TEST_F(SearchWindow, DeleteAsksTheJournalsQuestionThenDeletes) {
    auto w = open();
    w->results_table->setCurrentIndex(w->results_model->index(0, 0));
    const QString question = QStringLiteral(
        "question|仕訳の削除|この仕訳を削除してもよろしいですか？\n\n"
        "日付: 2024-04-20\n摘要: 売上計上\n金額: 21,500");
    // The answer is set beforehand because the question is asked and answered inside the key
    // press. Declining must leave the list and the change count as they were.
    dialogs.yes_no_answers = {false};
    press(w->results_table, Qt::Key_Delete);
    EXPECT_EQ(dialogs.take(), QStringList{question});
    EXPECT_EQ(w->results_model->rowCount(), 3);
    EXPECT_EQ(journal_changes, 0);

    dialogs.yes_no_answers = {true};
    press(w->results_table, Qt::Key_Delete);
    EXPECT_EQ(dialogs.take(),
              (QStringList{question, "information|成功|仕訳が正常に削除されました。"}));
    // List and label follow the deletion without another search: 103,000 - 21,500 = 81,500. The
    // detail lines must go together with the entry.
    EXPECT_EQ(column(*w, 1), (QStringList{"ガス代", "家賃"}));
    EXPECT_EQ(w->count_label->text(), "2 件　合計金額 81,500");
    EXPECT_EQ(
        db.scalar(
            QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE id = %1").arg(raw(sales))),
        0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_details WHERE entry_id = %1")
                            .arg(raw(sales))),
              0);
    EXPECT_EQ(journal_changes, 1);
    delete w;
}

TEST_F(SearchWindow, RightClickOnARowOffersEditAndDeleteForThatRow) {
    auto w = open();
    w->resize(900, 640);
    w->show();
    // Lets the shown table lay itself out, so that the cell's rectangle is where the row really
    // is. The event goes to the viewport, whose coordinates visualRect uses.
    QCoreApplication::processEvents();
    const QRect cell = w->results_table->visualRect(w->results_model->index(2, 1));
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, cell.center(),
                                  w->results_table->viewport()->mapToGlobal(cell.center()));
    QCoreApplication::sendEvent(w->results_table->viewport(), &right_click);
    ASSERT_TRUE(w->results_menu->isVisible());
    // No row was chosen beforehand, so the right click itself must select the row under the
    // pointer. The menu's actions then work on that selection.
    EXPECT_EQ(w->selected_entry(), rent);
    const auto actions = w->results_menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), "編集...");
    EXPECT_EQ(actions[1]->text(), "削除");
    // The actions are triggered after the menu is hidden, so they must rely on the selected row
    // and not on the menu being open. The edit request is merely recorded here, which leaves the
    // row in place for the deletion.
    w->results_menu->hide();
    actions[0]->trigger();
    ASSERT_EQ(editor_requests.size(), 1u);
    EXPECT_EQ(editor_requests[0].second, EditorSubject(rent));
    dialogs.yes_no_answers = {true};
    actions[1]->trigger();
    EXPECT_EQ(dialogs.take(),
              (QStringList{"question|仕訳の削除|この仕訳を削除してもよろしいですか？\n\n"
                           "日付: 2024-04-01\n摘要: 家賃\n金額: 80,000",
                           "information|成功|仕訳が正常に削除されました。"}));
    EXPECT_EQ(column(*w, 1), (QStringList{"売上計上", "ガス代"}));
    delete w;
}

TEST_F(SearchWindow, ExportWritesTheListedEntriesOnly) {
    auto w = open();
    w->text_entry->setText(QStringLiteral("ガス"));
    w->run_search();
    // Fields changed after the search do not change what is exported.
    w->text_entry->setText(QStringLiteral("家賃"));
    const QString file = QDir(db.dir()).filePath(QStringLiteral("結果.csv"));
    dialogs.file_answers = {file};
    QTest::mouseClick(w->export_button, Qt::LeftButton);
    EXPECT_EQ(dialogs.take(),
              (QStringList{"save|検索結果をCSVエクスポート|",
                           "information|成功|検索結果が正常にエクスポートされました:\n" + file}));
    EXPECT_EQ(dialogs.last_default_extension, ".csv");
    EXPECT_EQ(dialogs.last_proposed_name, "テスト帳簿_検索結果.csv");
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The bytes are compared whole: a UTF-8 byte order mark, CRLF line ends, and one line per
    // detail with the entry's id, date and description repeated. The amount column of the other
    // side stays empty.
    EXPECT_EQ(in.readAll(),
              QByteArray("\xEF\xBB\xBF") +
                  "仕訳ID,日付,摘要,勘定コード,勘定科目名,借方金額,貸方金額\r\n" +
                  QByteArray::number(raw(gas)) + ",2024-04-10,ガス代,521,消耗品費,1500,\r\n" +
                  QByteArray::number(raw(gas)) + ",2024-04-10,ガス代,101,現金,,1500\r\n");
    // No file name stands for a cancelled save dialog: the export then ends without a success
    // message or an error.
    dialogs.file_answers = {std::nullopt};
    w->export_to_csv();
    EXPECT_EQ(dialogs.take(), QStringList{"save|検索結果をCSVエクスポート|"});
    delete w;
}

TEST_F(SearchWindow, RowsArriveAsTheListScrolls) {
    for (int i = 0; i < 130; ++i) {
        db.post(book, QStringLiteral("2023-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("古い仕訳%1").arg(i), {{"debit", 101, 1}, {"credit", 401, 1}});
    }
    auto w = open(false);
    w->resize(900, 640);
    w->show();
    EXPECT_EQ(w->results_model->rowCount(), SearchResultsModel::PAGE_SIZE);
    // The count of a list longer than its first rows comes from another thread.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->count_label->text() == QStringLiteral("133 件　合計金額 103,130"); }));
    // Scrolling to the bottom makes the view ask for the next page, which moves the bottom further
    // down, so it is repeated. The limit of ten ends the test with a failure, not a hang, if rows
    // stop arriving.
    for (int i = 0; i < 10 && w->results_model->canFetchMore({}); ++i) {
        auto* bar = w->results_table->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(w->results_model->rowCount(), 133);
    EXPECT_FALSE(w->results_model->canFetchMore({}));
    EXPECT_EQ(column(*w, 0).last(), "2023-01-01");
    delete w;
}

// Closing must also delete the window, which is why this test has no delete of its own.
TEST_F(SearchWindow, EscapeCloses) {
    auto w = open();
    press(w->text_entry, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(w.isNull());
}

// For tests that reach the search through JournalFrame, with the view's own callbacks in place of
// the recording ones. The members keep the order of the fixture above for the same reason of
// lifetime.
class JournalSearchEntry : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;
};

TEST_F(JournalSearchEntry, CtrlFAndTheListMenuOpenOneWindowOwnedByTheView) {
    db.post(book, "2024-04-01", QStringLiteral("家賃"), {{"debit", 521, 1}, {"credit", 102, 1}});
    auto* view = new JournalFrame(&master, book, ctx);
    view->resize(800, 600);
    master.show();
    QApplication::setActiveWindow(&master);
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(view->search_window);
    EXPECT_TRUE(view->search_window->isVisible());
    QPointer<JournalSearchWindow> first = view->search_window;
    // A second request must return to the window already open, not create another.
    view->open_search_window();
    EXPECT_EQ(view->search_window, first);
    EXPECT_EQ(view->findChildren<JournalSearchWindow*>().size(), 1);
    // Once the closed window is deleted the view's pointer is empty again, which is what allows
    // the later menu action to open a new one.
    first->close();
    flush_deletes();
    EXPECT_FALSE(view->search_window);

    // Right-click on a card offers the search.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->page_loader->idle(); }));
    QFrame* card = view->entry_cards().first();
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(card, &right_click);
    ASSERT_TRUE(view->card_menu->isVisible());
    ASSERT_EQ(view->list_menu->actions().size(), 4);
    EXPECT_EQ(view->list_menu->actions()[0]->text(), "仕訳を検索...");
    // The card's menu contains the very same action object as the list's menu, so triggering it
    // from either is one path.
    EXPECT_TRUE(view->card_menu->actions().contains(view->list_menu->actions()[0]));
    view->list_menu->actions()[0]->trigger();
    view->card_menu->hide();
    ASSERT_TRUE(view->search_window);

    // Deleting from the search refreshes the journal's cards; the window goes with the view.
    QPointer<JournalSearchWindow> window = view->search_window;
    window->results_table->setCurrentIndex(window->results_model->index(0, 0));
    dialogs.yes_no_answers = {true};
    window->delete_entry(window->selected_entry().value());
    EXPECT_TRUE(view->entry_cards().isEmpty());
    delete view;
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(dialogs.diagnostics.isEmpty());
}

TEST_F(JournalSearchEntry, TheSearchOpensTheJournalsOneEditorAndEveryChangeRefreshesBoth) {
    const EntryId rent = db.post(book, "2024-04-01", QStringLiteral("家賃"),
                                 {{"debit", 521, 80000}, {"credit", 102, 80000}});
    const EntryId gas = db.post(book, "2024-04-10", QStringLiteral("ガス代"),
                                {{"debit", 521, 1500}, {"credit", 101, 1500}});
    // Declared on the stack after master, a fixture member, so the view is destroyed first and
    // takes itself off its parent, which would otherwise delete it a second time.
    JournalFrame view(&master, book, ctx);
    view.open_search_window();
    QPointer<JournalSearchWindow> w = view.search_window;
    ASSERT_TRUE(w);
    const auto descriptions = [&] {
        QStringList texts;
        for (int row = 0; row < w->results_model->rowCount(); ++row)
            texts << w->results_model->index(row, 1).data().toString();
        return texts;
    };

    // Edited from the search: the journal's one editor, owned by the search window.
    w->open_entry(gas);
    QPointer<JournalEntryWindow> editor = view.entry_window;
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->parentWidget(), w.data());
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    // The request for another entry is dropped while an editor is open. Replacing it would lose
    // what the user had typed.
    view.open_journal_entry_window(rent);
    EXPECT_EQ(view.entry_window, editor) << "one editor at a time, whoever asks";
    editor->description_entry->setText(QStringLiteral("ガス代（4月分）"));
    editor->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に更新されました。"});
    EXPECT_EQ(descriptions(), (QStringList{"ガス代（4月分）", "家賃"}));
    // The saved editor must be gone before the next request, because the view holds to an editor
    // that still exists, as the request for the rent entry showed.
    flush_deletes();

    // Edited from the journal view: the search follows.
    view.open_journal_entry_window(rent);
    ASSERT_TRUE(view.entry_window);
    EXPECT_EQ(view.entry_window->parentWidget(), &view);
    view.entry_window->description_entry->setText(QStringLiteral("家賃（4月分）"));
    view.entry_window->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に更新されました。"});
    // The search window receives no call from the test here: the save made through the view must
    // refresh its list.
    EXPECT_EQ(descriptions(), (QStringList{"ガス代（4月分）", "家賃（4月分）"}));
    flush_deletes();

    // Deleted from the journal view: likewise.
    dialogs.yes_no_answers = {true};
    view.delete_journal_entry(gas);
    EXPECT_EQ(dialogs.take(),
              (QStringList{"question|仕訳の削除|この仕訳を削除してもよろしいですか？",
                           "information|成功|仕訳が正常に削除されました。"}));
    EXPECT_EQ(descriptions(), QStringList{"家賃（4月分）"});
    EXPECT_EQ(w->count_label->text(), "1 件　合計金額 80,000");
}

TEST_F(JournalSearchEntry, AnEntryTheEditorCannotShowIsRefusedFromTheSearchToo) {
    // The third line is neither debit nor credit, so the editor has no place for it and saving
    // would drop it.
    db.post(book, "2024-04-01", QStringLiteral("取込"),
            {{"debit", 101, 500}, {"credit", 401, 500}, {"other", 102, 70}});
    JournalFrame view(&master, book, ctx);
    view.open_search_window();
    QPointer<JournalSearchWindow> w = view.search_window;
    ASSERT_TRUE(w);
    w->results_table->setCurrentIndex(w->results_model->index(0, 0));
    w->show();
    QApplication::setActiveWindow(w);
    w->results_table->setFocus();
    QTest::keyClick(w->results_table, Qt::Key_Return);
    // Copied before take(), which empties the log and returns text without the owner. The owner
    // matters: the warning must belong to the search window, where the user is.
    const auto shown = dialogs.shown;
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|エラー|この仕訳には、編集画面に表示できない明細（借方・貸方の"
                          "どちらでもない明細、または勘定科目が見つからない明細）が1行含まれてい"
                          "ます。保存するとその明細が失われるため、この仕訳は編集できません。"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, w.data());
    EXPECT_FALSE(view.entry_window) << "no editor opens, empty or not";
}

// Without a book there is nothing to search, so the shortcut, the direct call and the right click
// on the list must each do nothing. They are separate ways in, and a guard on one would not show
// that the others have it.
TEST(JournalSearchWithoutBook, NothingOpens) {
    testing_support::TempDatabase db;
    ScriptedDialogs dialogs;
    QWidget master;
    JournalFrame view(&master, std::nullopt, ViewContext{db.path(), &dialogs});
    master.show();
    QApplication::setActiveWindow(&master);
    QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
    view.open_search_window();
    EXPECT_FALSE(view.search_window);
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(view.entry_list, &right_click);
    EXPECT_FALSE(view.list_menu->isVisible());
}

}  // namespace
