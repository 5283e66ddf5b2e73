/*
 * Checks the journal entry editor as a user meets it: opening it empty or on a stored entry,
 * typing amounts while the balance line follows, moving with the keyboard, saving, and closing.
 * The tests get their window from the fixture's open(), drive it with key, mouse and input method
 * events or direct setters, and then compare three outcomes: the dialogs recorded by
 * ScriptedDialogs, the callback count and the stored rows. A successful save or an accepted close
 * destroys the window through a deferred delete, so flush_deletes must run before a QPointer is
 * tested for null. A refused save has to leave window and database unchanged.
 */
#include "journal/ui/journal_entry_window.h"

#include "journal/ui/journal_entry_row.h"
#include "storage/database.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// Each character travels as the text of the key event, which is what a line edit inserts, so
// Japanese and full-width characters can be typed without a key code. One event is sent per UTF-16
// unit.
void type_text(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Delivers the pending deleteLater calls at once; call it between closing a window and checking
// that it is gone.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class EntryWindow : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
    // Parent of every window the tests open. Declared after dialogs and ctx, it is destroyed
    // before them, so a window a test leaves behind dies while its context still exists.
    QWidget master;
    int callbacks = 0;

    // The window belongs to master, and the returned QPointer turns null when it is destroyed.
    // Without an id it is a new entry; with one, that entry is loaded in the constructor, so
    // loading errors are already in dialogs on return.
    QPointer<JournalEntryWindow> open(std::optional<EntryId> id = std::nullopt) {
        return new JournalEntryWindow(
            &master, {"101 - 現金", "102 - 普通預金", "401 - 売上"}, book, [this] { ++callbacks; },
            id, ctx);
    }

    // Returned as a colour name, so it can be compared with QColor("green").name() and a failure
    // prints readably.
    static QString status_color(const JournalEntryWindow& w) {
        return w.balance_label->palette().color(QPalette::WindowText).name();
    }

    // Lists the lines of all entries in the order they were inserted, each as "entry type code
    // amount", for example "1 debit 101 500". It opens its own read-only connection on each call,
    // so it reflects committed data.
    QStringList stored_lines() const {
        SQLite::Database conn(db.path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(conn,
                                "SELECT d.entry_id, d.type, a.code, d.amount FROM journal_details "
                                "d JOIN accounts a ON a.id = d.account_id ORDER BY d.id");
        QStringList rows;
        while (query.executeStep()) {
            rows << QString::fromStdString(
                query.getColumn(0).getString() + " " + query.getColumn(1).getString() + " " +
                query.getColumn(2).getString() + " " + query.getColumn(3).getString());
        }
        return rows;
    }
};

TEST_F(EntryWindow, ANewEntryOpensWithOneEmptyLinePerSideAndBalanced) {
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "新規仕訳入力");
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->parentWidget(), &master);
    EXPECT_EQ(w->findChild<QLabel*>("heading")->text(), "新しい仕訳を入力してください");
    EXPECT_EQ(w->size(), QSize(800, 700));
    ASSERT_EQ(w->debit_rows.size(), 1);
    ASSERT_EQ(w->credit_rows.size(), 1);
    // The lines start with neither an account nor an amount, although the combo box already offers
    // all three accounts.
    EXPECT_EQ(w->debit_rows[0]->get_data(), std::make_pair(QString(), QString()));
    EXPECT_EQ(w->debit_rows[0]->account_combo->count(), 3);
    EXPECT_EQ(w->debit_rows[0]->amount_entry->placeholderText(), "金額");
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 0");
    EXPECT_EQ(status_color(*w), QColor("green").name());
    EXPECT_EQ(w->date_entry->date(), QDate::currentDate());
    delete w;
}

// The difference is debit minus credit: 1000 - 0 = 1,000, then 1000 - 400 = 600, and later 400 -
// 1000 = -600. A positive value has a space where the minus sign would stand, hence the two spaces
// in the expected text.
TEST_F(EntryWindow, TheStatusLineFollowsEveryAmountAndLineChange) {
    auto w = open();
    type_text(w->debit_rows[0]->amount_entry, "1000");
    EXPECT_EQ(w->balance_label->text(), "貸借不一致 - 差額:  1,000");
    EXPECT_EQ(status_color(*w), QColor("red").name());
    type_text(w->credit_rows[0]->amount_entry, "400");
    EXPECT_EQ(w->balance_label->text(), "貸借不一致 - 差額:  600");
    // A line added with an amount counts right away: 400 + 600 matches the debit side.
    w->_add_credit_row("", "600");
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 1,000");
    EXPECT_EQ(status_color(*w), QColor("green").name());
    w->debit_rows[0]->amount_entry->setText("400");
    EXPECT_EQ(w->balance_label->text(), "貸借不一致 - 差額: -600");
    // Removing the 600 line leaves 400 against 400, so the status must be recalculated on removal
    // too.
    QTest::mouseClick(w->credit_rows[1]->remove_button, Qt::LeftButton);
    EXPECT_EQ(w->credit_rows.size(), 1);
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 400");
    delete w;
}

// Twenty nines are more than the signed 64-bit maximum of 9223372036854775807. The status line
// must still add and format them exactly, while saving has to refuse them because the amount
// cannot be stored.
TEST_F(EntryWindow, AnAmountTooLargeToStoreCountsInTheStatusAndIsRefusedOnSaving) {
    auto w = open();
    w->date_entry->set_date_text("2024-04-01");
    w->description_entry->setText("x");
    w->debit_rows[0]->account_combo->setCurrentIndex(0);
    type_text(w->debit_rows[0]->amount_entry, "99999999999999999999");
    EXPECT_EQ(w->balance_label->text(), "貸借不一致 - 差額:  99,999,999,999,999,999,999");
    EXPECT_EQ(status_color(*w), QColor("red").name());
    // The two sides now balance, so the refusal below is caused by the size of the amount and not
    // by a difference.
    w->credit_rows[0]->set_data("401", "99999999999999999999");
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 99,999,999,999,999,999,999");
    w->save_entry();
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|入力エラー|借方の1行目：金額が扱える範囲を超えています。"});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 0);
    delete w;
}

TEST_F(EntryWindow, SavingANewEntryWritesItCallsBackAndCloses) {
    auto w = open();
    w->date_entry->set_date_text("2024-04-01");
    type_text(w->description_entry, "売上計上");
    w->debit_rows[0]->account_combo->setCurrentIndex(0);
    type_text(w->debit_rows[0]->amount_entry, "1000");
    // Typing only the code is enough: the line is stored against account 401 without picking the
    // full "401 - 売上".
    type_text(w->credit_rows[0]->account_combo->lineEdit(), "401");
    // Full-width digits count as ordinary ones, both in the status line and in the stored amount
    // of 1000.
    type_text(w->credit_rows[0]->amount_entry, "１０００");
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 1,000");
    QTest::mouseClick(w->save_button, Qt::LeftButton);
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
    EXPECT_EQ(callbacks, 1);
    flush_deletes();
    EXPECT_TRUE(w.isNull()) << "closing destroys the window";
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries WHERE entry_date = '2024-04-01' AND "
                        "description = '売上計上'"),
              1);
    EXPECT_EQ(stored_lines().size(), 2);
    // Only the end is compared, as the entry id in front does not matter here.
    EXPECT_TRUE(stored_lines()[0].endsWith("debit 101 1000"));
    EXPECT_TRUE(stored_lines()[1].endsWith("credit 401 1000"));
}

// Walks through three refusals on one window. Each must show exactly one error, and nothing may
// reach the database.
TEST_F(EntryWindow, ARefusedSaveKeepsTheWindowAndItsContent) {
    auto w = open();
    w->date_entry->set_date_text("2024-04-01");
    w->description_entry->setText("x");
    w->debit_rows[0]->set_data("101", "abc");
    w->credit_rows[0]->set_data("401", "");
    w->save_entry();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The error belongs to the editor, so it appears over that window and not over its parent.
    EXPECT_EQ(dialogs.shown[0].owner, w.data());
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|入力エラー|借方の1行目：金額は半角数字で入力してください。"});
    flush_deletes();
    ASSERT_FALSE(w.isNull());
    EXPECT_EQ(w->debit_rows[0]->get_data(), std::make_pair(QString("101"), QString("abc")));
    EXPECT_EQ(callbacks, 0);

    // Takes away the only debit line, so the next save fails for want of a debit line and no
    // longer for the text "abc".
    QTest::mouseClick(w->debit_rows[0]->remove_button, Qt::LeftButton);
    w->save_entry();
    EXPECT_EQ(dialogs.take(),
              QStringList{
                  "error|入力エラー|借方と貸方にそれぞれ少なくとも1つの明細を入力してください。"});
    // The lines are still incomplete, yet the message is about the date: the required header
    // fields are checked before the lines.
    w->date_entry->set_date_text("");
    w->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"error|入力エラー|日付と摘要は必須です。"});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 0);
    delete w;
}

TEST_F(EntryWindow, EditingLoadsTheEntryAndSavesTheRemainingLines) {
    // Three debit lines, 100 + 200 + 300, against one credit of 600. Account 101 appears twice, so
    // lines cannot be told apart by account alone.
    const EntryId id = db.post(
        book, "2024-04-01", QStringLiteral("旧"),
        {{"debit", 101, 100}, {"debit", 102, 200}, {"debit", 101, 300}, {"credit", 401, 600}});
    auto w = open(id);
    EXPECT_EQ(w->windowTitle(), "仕訳編集");
    EXPECT_EQ(w->findChild<QLabel*>("heading")->text(), "仕訳を編集してください");
    EXPECT_EQ(w->date_entry->text(), "2024-04-01");
    EXPECT_EQ(w->description_entry->text(), "旧");
    ASSERT_EQ(w->debit_rows.size(), 3);
    EXPECT_EQ(w->debit_rows[1]->get_data(),
              std::make_pair(QString("102 - 普通預金"), QString("200")));
    EXPECT_EQ(w->credit_rows[0]->get_data(), std::make_pair(QString("401 - 売上"), QString("600")));
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 600");

    // Removing the middle line leaves 100 + 300 = 400, and the credit is lowered to match so that
    // the entry balances.
    QTest::mouseClick(w->debit_rows[1]->remove_button, Qt::LeftButton);
    w->credit_rows[0]->amount_entry->setText("400");
    w->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に更新されました。"});
    EXPECT_EQ(callbacks, 1);
    const QString e = QString::number(raw(id));
    // The edited entry keeps its id, the removed line is gone, and the two lines on account 101
    // stay separate and in order.
    EXPECT_EQ(stored_lines(),
              (QStringList{e + " debit 101 100", e + " debit 101 300", e + " credit 401 400"}));
    flush_deletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(EntryWindow, AnEntryThatNoLongerExistsLoadsNothingAndSavesNothing) {
    auto w = open(EntryId{42});
    EXPECT_EQ(dialogs.take(), QStringList{"error|エラー|仕訳データの読み込みに失敗しました。"});
    // A failed load leaves no lines at all, not even the empty pair of a new entry, and the status
    // line stays blank.
    EXPECT_TRUE(w->debit_rows.isEmpty());
    EXPECT_TRUE(w->credit_rows.isEmpty());
    EXPECT_EQ(w->balance_label->text(), "");
    // Fills in a complete, balanced entry, so the missing entry is the only reason left for
    // refusing the save. Saving must not turn it into a new entry either.
    w->date_entry->set_date_text("2024-04-01");
    w->description_entry->setText("x");
    w->_add_debit_row("101", "5");
    w->_add_credit_row("401", "5");
    const QString before = db.snapshot();
    w->save_entry();
    EXPECT_EQ(
        dialogs.take(),
        QStringList{"error|エラー|編集中の仕訳が見つかりません。削除された可能性があります。"});
    EXPECT_EQ(db.snapshot(), before);
    flush_deletes();
    // The window stays open after the refusal, so what was typed is not lost.
    EXPECT_FALSE(w.isNull());
    delete w;
}

TEST_F(EntryWindow, AnEntryWithALineItCannotShowLoadsNothingAndSavesNothing) {
    const EntryId id = db.post(book, "2024-04-01", QStringLiteral("取込"),
                               {{"debit", 101, 500}, {"credit", 401, 500}});
    // Inserts the line with SQL because it points at account 999999, which the book does not have.
    // The editor has no way to show such a line, and saving the remaining ones would drop it.
    db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount) "
                           "VALUES (%1, 999999, 'debit', 70)")
                .arg(raw(id)));
    // The same warning is expected when loading and when saving; the count in it is the 1 line
    // inserted above.
    const QString refusal =
        "warning|エラー|この仕訳には、編集画面に表示できない明細（借方・貸方のどちらでもない明細、"
        "または勘定科目が見つからない明細）が1行含まれています。保存するとその明細が失われるため、"
        "この仕訳は編集できません。";
    auto w = open(id);
    EXPECT_EQ(dialogs.take(), QStringList{refusal});
    EXPECT_TRUE(w->debit_rows.isEmpty());
    EXPECT_TRUE(w->credit_rows.isEmpty());
    w->date_entry->set_date_text("2024-04-02");
    w->description_entry->setText("書き換え");
    // As the load was refused, the window has no lines. These two balance, so only the remembered
    // refusal can stop the save from replacing the stored entry.
    w->_add_debit_row("101", "5");
    w->_add_credit_row("401", "5");
    const QString before = db.snapshot();
    w->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{refusal});
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(callbacks, 0);
    delete w;
}

TEST_F(EntryWindow, TabWalksDateDescriptionThenEachLinesAccountAndAmount) {
    auto w = open();
    w->_add_debit_row();
    w->show();
    // Keyboard focus is only given within the active window, so focusWidget() depends on this
    // call.
    QApplication::setActiveWindow(w);
    const QList<QWidget*> expected{
        w->date_entry->line_edit(),       w->description_entry,
        w->debit_rows[0]->account_combo,  w->debit_rows[0]->amount_entry,
        w->debit_rows[1]->account_combo,  w->debit_rows[1]->amount_entry,
        w->credit_rows[0]->account_combo, w->credit_rows[0]->amount_entry};
    expected[0]->setFocus();
    for (qsizetype i = 1; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // The key goes to whichever widget really has the focus, so each step continues from the
        // previous one as it would for a user.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // An editable combo box may hand its focus to its own line edit.
        if (focused && focused->parentWidget() == expected[i]) focused = expected[i];
        EXPECT_EQ(focused, expected[i]);
    }
    delete w;
}

TEST_F(EntryWindow, EnterAddsNothingAndEscapeCloses) {
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w);
    w->credit_rows[0]->amount_entry->setFocus();
    // Return in an amount field must not trigger a default button: no line is added and no save is
    // attempted, which would have shown an error dialog.
    QTest::keyClick(w->credit_rows[0]->amount_entry, Qt::Key_Return);
    EXPECT_EQ(w->debit_rows.size(), 1);
    EXPECT_EQ(w->credit_rows.size(), 1);
    EXPECT_TRUE(dialogs.shown.empty());
    // Nothing has been typed, so Escape closes without a question, and the callback, which is
    // meant for saves, is not called.
    QTest::keyClick(w->credit_rows[0]->amount_entry, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 0);
    EXPECT_EQ(callbacks, 0);
}

// Typed work is not thrown away without a word: Esc (or the window's close button) on an editor
// that differs from what it was opened with asks once; いいえ keeps the editor as it was.
TEST_F(EntryWindow, EscapeAsksBeforeThrowingTypedWorkAway) {
    const QString asked = "question|確認|変更を破棄して閉じますか？";
    // Focus and key handling need a visible, active window, which open() alone does not give.
    const auto shown = [&](std::optional<EntryId> id) {
        auto w = open(id);
        w->show();
        QApplication::setActiveWindow(w);
        return w;
    };
    auto w = shown(std::nullopt);
    w->description_entry->setFocus();
    type_text(w->description_entry, "家賃");
    // The answer is queued before Escape is pressed, because the question is answered during the
    // key event itself.
    dialogs.yes_no_answers = {false};
    QTest::keyClick(w->description_entry, Qt::Key_Escape);
    flush_deletes();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->description_entry->text(), "家賃");
    EXPECT_EQ(dialogs.take(), QStringList{asked});
    // Typed back to what it was: nothing to lose.
    QTest::keyClick(w->description_entry, Qt::Key_Backspace);
    // One Backspace for each of the two characters of 家賃 brings the description back to empty,
    // which equals the opening state, so no question follows.
    QTest::keyClick(w->description_entry, Qt::Key_Backspace);
    QTest::keyClick(w->description_entry, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(w.isNull());

    // An amount typed into a loaded entry; the close button asks as Esc does.
    const EntryId id = db.post(book, "2024-04-01", QStringLiteral("売上"),
                               {{"debit", 101, 500}, {"credit", 401, 500}});
    w = shown(id);
    w->debit_rows[0]->amount_entry->setFocus();
    QTest::keyClick(w->debit_rows[0]->amount_entry, Qt::Key_0);
    // One answer per attempt: the close button gets no and the editor stays, then Escape gets yes
    // and it goes.
    dialogs.yes_no_answers = {false, true};
    w->close();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    QTest::keyClick(w->debit_rows[0]->amount_entry, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(dialogs.take(), (QStringList{asked, asked}));
    // The discarded change never reached the database: the amount is still 500. The entry has id 1
    // because the first editor was closed without saving.
    EXPECT_EQ(stored_lines(), (QStringList{"1 debit 101 500", "1 credit 401 500"}));

    // Opened on an entry and on a copy, untouched: closes at once.
    w = shown(id);
    QTest::keyClick(w->description_entry, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(w.isNull());
    w = shown(std::nullopt);
    // The filled-in content becomes the state to compare with, so an untouched copy counts as
    // unchanged even though its fields are not empty.
    w->fill_from({"2024-05-01", "売上", {{"101 - 現金", "500"}}, {{"401 - 売上", "500"}}});
    QTest::keyClick(w->description_entry, Qt::Key_Escape);
    flush_deletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(EntryWindow, TabReachesTheButtonsAndComesBackToTheDateAndEnterPressesAButton) {
    auto w = open();
    w->show();
    QApplication::setActiveWindow(w);
    // Starts from the last amount field, so Tab goes through the buttons and then wraps round to
    // the date.
    w->credit_rows[0]->amount_entry->setFocus();
    const QList<QWidget*> expected{w->add_debit_button, w->add_credit_button, w->save_button,
                                   w->date_entry->line_edit()};
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]);
    }
    // Return on a focused button presses it, in contrast to Return in an amount field.
    QTest::keyClick(w->add_credit_button, Qt::Key_Return);
    ASSERT_EQ(w->credit_rows.size(), 2);
    // If the combo box passes its focus on to a proxy, the proxy is the widget to expect;
    // otherwise it is the combo box itself.
    EXPECT_EQ(QApplication::focusWidget(), w->credit_rows[1]->account_combo->focusProxy()
                                               ? w->credit_rows[1]->account_combo->focusProxy()
                                               : w->credit_rows[1]->account_combo)
        << "the new line is where the user types next";
    w->date_entry->set_date_text("2024-04-01");
    w->description_entry->setText("売上計上");
    w->debit_rows[0]->set_data("101", "300");
    w->credit_rows[0]->set_data("401", "300");
    // Drops the line added above, leaving 300 against 300 with one line per side for the save.
    w->_remove_credit_row(w->credit_rows[1]);
    QTest::keyClick(w->save_button, Qt::Key_Return);
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
    flush_deletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(EntryWindow, AccountsCompleteByCodeOrPartOfTheNameAndTypedTextStays) {
    auto w = open();
    w->show();
    QComboBox* combo = w->debit_rows[0]->account_combo;
    combo->setFocus();
    QCompleter* completer = combo->completer();
    ASSERT_NE(completer, nullptr);
    // Matching anywhere in the text lets "預金" find "102 - 普通預金", where it stands at the end.
    EXPECT_EQ(completer->filterMode(), Qt::MatchContains);
    EXPECT_EQ(completer->completionMode(), QCompleter::PopupCompletion);
    type_text(combo->lineEdit(), "預金");
    EXPECT_EQ(completer->completionCount(), 1);
    EXPECT_EQ(completer->currentCompletion(), "102 - 普通預金");
    EXPECT_EQ(combo->currentText(), "預金") << "offering does not replace the typed text";
    combo->lineEdit()->clear();
    type_text(combo->lineEdit(), "40");
    // Of the three accounts, only "401 - 売上" contains "40". It is offered as the completion while
    // the field keeps just the two typed digits.
    EXPECT_EQ(completer->currentCompletion(), "401 - 売上");
    EXPECT_EQ(combo->currentText(), "40");
    delete w;
}

// Text still being composed in an input method is not yet part of the field's text. With the date
// and both lines filled in, the description alone is missing, so the first save is refused and the
// second succeeds once the text is committed.
TEST_F(EntryWindow, HalfComposedInputIsNeverSaved) {
    auto w = open();
    w->date_entry->set_date_text("2024-04-01");
    w->debit_rows[0]->set_data("101", "5");
    w->credit_rows[0]->set_data("401", "5");
    QInputMethodEvent composing(QStringLiteral("げんきん"), {});
    QCoreApplication::sendEvent(w->description_entry, &composing);
    w->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"error|入力エラー|日付と摘要は必須です。"});
    QInputMethodEvent commit;
    // The commit replaces the composed "げんきん", so only "現金売上" may be found in the stored
    // description.
    commit.setCommitString(QStringLiteral("現金売上"));
    QCoreApplication::sendEvent(w->description_entry, &commit);
    w->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries WHERE description = '現金売上'"), 1);
}

}  // namespace
