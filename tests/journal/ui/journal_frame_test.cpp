/*
 * Drives the journal list view as a user does, against a temporary database and scripted dialogs,
 * and checks its labels, cards, dialog texts and stored rows. Tests typically post entries through
 * db, build a JournalFrame and call settle(), because part of a page and the entry count arrive
 * after the first paint. An answer has to be queued in dialogs before the click that asks for it;
 * take() then returns what was shown and empties the record. Widgets released with deleteLater()
 * go when flush_deletes() runs.
 */
#include "journal/ui/journal_frame.h"

#include "journal/ui/journal_entry_row.h"
#include "journal/ui/journal_entry_window.h"
#include "journal/ui/journal_page_loader.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// deleteLater() posts an event, and a test body has no event loop of its own to handle it. Sending
// the posted deletes with a null receiver carries them out for all objects of this thread, so a
// QPointer to a closed window is null afterwards.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Views are locals of the tests with master as their parent. They are destroyed before the
// fixture, which takes them off master's list of children, so master does not delete an object on
// the stack.
class JournalView : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    // The view is handed the address of dialogs, so answers queued after the view is built still
    // reach it. dialogs has to be declared above this line because members are built in order of
    // declaration.
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;

    // Dates run from 2024-01-01 to 2024-01-28 and then start again: i = 27 gives the 28th, i = 28
    // the 1st. Numbering restarts with each call, so post_many(50) followed by post_many(1) leaves
    // three entries dated the 1st, the oldest date in the book.
    void post_many(int count) {
        for (int i = 0; i < count; ++i) {
            db.post(book, QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                    QStringLiteral("仕訳%1").arg(i), {{"debit", 101, 1}, {"credit", 401, 1}});
        }
    }

    // Finds the label by its object name. findChild() returns null for a name the card does not
    // have, so a wrong name crashes the test instead of failing an expectation.
    static QString card_text(QFrame* card, const char* label) {
        return card->findChild<QLabel*>(label)->text();
    }
};

// Qt Gui hands the images of a large window to pool threads through locks ThreadSanitizer cannot
// see; a small window keeps tools/tsan-tests.sh, which runs these tests for the page loader's
// thread, free of reports on memory that Qt alone touches.
constexpr QSize SMALL_WINDOW(400, 320);

// Shows the view at about the size it has in the main window and waits, as its user does, for
// what follows the first paint of its list: the rest of the page's cards and the entry count.
void settle(JournalFrame& view) {
    // master has no layout, so the view keeps its 800 by 600 inside the smaller window. The window
    // has to be shown, since a hidden one gets no paint and the loader would go on waiting for it.
    view.resize(800, 600);
    view.show();
    view.window()->resize(SMALL_WINDOW);
    view.window()->show();
    // A timeout is reported here, but ASSERT leaves this helper alone: the calling test carries on
    // with whatever cards exist by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page_loader->idle(); }));
}

// With no book there is nothing to count, yet the label still says one page, so the pager needs no
// special text for an empty list.
TEST(JournalViewWithoutBook, EverythingIsDisabledAndEmpty) {
    testing_support::TempDatabase db;
    ScriptedDialogs dialogs;
    QWidget master;
    JournalFrame view(&master, std::nullopt, ViewContext{db.path(), &dialogs});
    EXPECT_FALSE(view.new_entry_button->isEnabled());
    EXPECT_FALSE(view.export_button->isEnabled());
    EXPECT_FALSE(view.prev_button->isEnabled());
    EXPECT_FALSE(view.next_button->isEnabled());
    EXPECT_EQ(view.page_label->text(), "1 / 1 ページ");
    EXPECT_TRUE(view.entry_cards().isEmpty());
    EXPECT_TRUE(view.accounts.isEmpty());
    // Called directly because the disabled button would swallow a click; the method has to refuse
    // by itself, and does so before any file dialog opens.
    view.export_to_csv();
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|エクスポートエラー|エクスポートする帳簿が選択されていません。"});
}

// Tries the page limit from both sides: 0 and 50 entries make one page, 51 make two. The first two
// views live in their own blocks, so they are gone before the book is changed for the next one.
TEST_F(JournalView, PagesOfFiftyNewestFirst) {
    {
        JournalFrame view(&master, book, ctx);
        settle(view);
        EXPECT_TRUE(view.new_entry_button->isEnabled());
        EXPECT_EQ(view.page_label->text(), "1 / 1 ページ");
        EXPECT_FALSE(view.prev_button->isEnabled());
        EXPECT_FALSE(view.next_button->isEnabled());
        EXPECT_TRUE(view.entry_cards().isEmpty());
        EXPECT_EQ(view.accounts.size(), 10);
        EXPECT_EQ(view.accounts.first(), "101 - 現金");
    }
    post_many(50);
    {
        JournalFrame view(&master, book, ctx);
        settle(view);
        EXPECT_EQ(view.page_label->text(), "1 / 1 ページ");
        EXPECT_EQ(view.entry_cards().size(), 50);
        EXPECT_FALSE(view.next_button->isEnabled());
    }
    post_many(1);
    JournalFrame view(&master, book, ctx);
    settle(view);
    EXPECT_EQ(view.page_label->text(), "1 / 2 ページ");
    EXPECT_TRUE(view.next_button->isEnabled());
    EXPECT_FALSE(view.prev_button->isEnabled());
    QTest::mouseClick(view.next_button, Qt::LeftButton);
    // The label is checked before settle(): the total of 2 is already known from the first page's
    // count, so turning the page shows it at once.
    EXPECT_EQ(view.page_label->text(), "2 / 2 ページ");
    settle(view);
    ASSERT_EQ(view.entry_cards().size(), 1);
    EXPECT_TRUE(view.prev_button->isEnabled());
    EXPECT_FALSE(view.next_button->isEnabled());
    // The button is disabled on the last page, so the call goes round it to show that the method
    // itself stops at page 2.
    view.next_page();
    EXPECT_EQ(view.current_page, 2);

    // The oldest entry is alone on the last page; deleting it goes back to page 1 of 1.
    QFrame* last = view.entry_cards().first();
    EXPECT_EQ(card_text(last, "date_label"), "2024-01-01");
    // One answer for the one question that the click is about to ask.
    dialogs.yes_no_answers = {true};
    QTest::mouseClick(last->findChild<QPushButton*>("delete_button"), Qt::LeftButton);
    EXPECT_EQ(dialogs.take(),
              (QStringList{"question|仕訳の削除|この仕訳を削除してもよろしいですか？",
                           "information|成功|仕訳が正常に削除されました。"}));
    // 51 - 1 = 50 entries fill one page, so page 2 no longer exists. The label is right before
    // settle(), without waiting for a new count.
    EXPECT_EQ(view.page_label->text(), "1 / 1 ページ");
    settle(view);
    EXPECT_EQ(view.entry_cards().size(), 50);
    flush_deletes();
}

// The page first, the count from another thread, cards below the fold once the first screenful
// is painted.
TEST_F(JournalView, DeferredCountAndCardsArriveAfterThePage) {
    post_many(51);
    {
        // Gone before its count arrives: nothing may reach the destroyed view.
        JournalFrame gone(&master, book, ctx);
    }
    JournalFrame view(&master, book, ctx);
    // settle() is not used here because it would wait past the half-filled state that this test
    // looks at.
    view.resize(800, 600);
    master.resize(SMALL_WINDOW);
    master.show();
    // Counts the card widgets that exist right after show(). How many fit depends on font and
    // style, so the test sets limits: at least one, and fewer than the page's 50.
    const auto first_screen = view.findChildren<QFrame*>("entry_card").size();
    EXPECT_GT(first_screen, 0);
    EXPECT_LT(first_screen, 50);
    EXPECT_EQ(view.current_page, 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.page_label->text() == QStringLiteral("1 / 2 ページ"); }));
    EXPECT_TRUE(view.next_button->isEnabled());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.findChildren<QFrame*>("entry_card").size() == 50; }));
    EXPECT_EQ(view.entry_cards().size(), 50);

    view.next_page();
    settle(view);
    ASSERT_EQ(view.entry_cards().size(), 1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.page_label->text() == QStringLiteral("2 / 2 ページ"); }));
    dialogs.yes_no_answers = {true};
    view.entry_cards().first()->findChild<QPushButton*>("delete_button")->click();
    // Empties the record; the texts of these two dialogs are checked in PagesOfFiftyNewestFirst.
    dialogs.take();
    EXPECT_EQ(view.page_label->text(), "1 / 1 ページ")
        << "an empty page past the end moves back at once";
    EXPECT_EQ(view.current_page, 1);
    settle(view);
    EXPECT_EQ(view.entry_cards().size(), 50);

    // The listing needs this table, so the refresh fails with 50 cards on show. They are removed
    // rather than left standing beside the error.
    db.exec("DROP TABLE journal_details");
    view.refresh_journal_list();
    EXPECT_EQ(dialogs.diagnostics, QStringList{"DBエラー: no such table: journal_details"});
    EXPECT_TRUE(view.entry_cards().isEmpty());
    flush_deletes();
}

TEST_F(JournalView, CardsShowDateDescriptionAndBothSummaries) {
    const EntryId older =
        db.post(book, "2024-04-01", QStringLiteral("先"), {{"debit", 101, 1}, {"credit", 401, 1}});
    // Same date as the entry before it, so the order of the two cards shows that the later posted
    // one comes first. The sides balance: 1,500 + 20,000 = 21,500.
    db.post(book, "2024-04-01", QStringLiteral("混合"),
            {{"debit", 101, 1500}, {"debit", 102, 20000}, {"credit", 401, 21500}});
    JournalFrame view(&master, book, ctx);
    settle(view);
    const auto cards = view.entry_cards();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(card_text(cards[0], "date_label"), "2024-04-01");
    EXPECT_EQ(card_text(cards[0], "description_label"), "混合");
    EXPECT_EQ(card_text(cards[0], "summary_label"),
              "(借) 現金 1,500 / 普通預金 20,000\n(貸) 売上 21,500");
    EXPECT_TRUE(cards[0]->findChild<QLabel*>("description_label")->font().bold());
    // The card carries its entry's id as a property, which ties the second card to the entry
    // posted first.
    EXPECT_EQ(cards[1]->property("entry_id").toLongLong(), raw(older));
    EXPECT_EQ(cards[0]->findChild<QPushButton*>("edit_button")->text(), "編集");
    EXPECT_EQ(cards[0]->findChild<QPushButton*>("delete_button")->text(), "削除");
    // The new name holds a semicolon and a space, which would be cut if the summary were taken
    // apart at such a separator. The change is made in SQL behind the view's back, so it shows
    // after the refresh.
    db.exec(QStringLiteral("UPDATE accounts SET name = '普通預金; 別口' WHERE book_id = %1 AND "
                           "code = 102")
                .arg(raw(book)));
    view.refresh_journal_list();
    settle(view);
    EXPECT_EQ(card_text(view.entry_cards()[0], "summary_label"),
              "(借) 現金 1,500 / 普通預金; 別口 20,000\n(貸) 売上 21,500")
        << "a name is shown whole, whatever it holds";
}

TEST_F(JournalView, DeletingAskedNoKeepsTheEntryAndAnErrorIsReported) {
    db.post(book, "2024-04-01", QStringLiteral("x"), {{"debit", 101, 1}, {"credit", 401, 1}});
    JournalFrame view(&master, book, ctx);
    settle(view);
    dialogs.yes_no_answers = {false};
    view.entry_cards().first()->findChild<QPushButton*>("delete_button")->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{"question|仕訳の削除|この仕訳を削除してもよろしいですか？"});
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 1);

    // The trigger makes the delete of the entry row fail inside SQLite, with a message the test
    // can recognise in the dialog.
    db.exec(
        "CREATE TRIGGER block BEFORE DELETE ON journal_entries "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    dialogs.yes_no_answers = {true};
    view.entry_cards().first()->findChild<QPushButton*>("delete_button")->click();
    // Copied before take() empties the record, because take() returns texts without the owner
    // window.
    const auto shown = dialogs.shown;
    EXPECT_EQ(dialogs.take(),
              (QStringList{"question|仕訳の削除|この仕訳を削除してもよろしいですか？",
                           "error|データベースエラー|削除に失敗しました: blocked"}));
    EXPECT_EQ(shown.back().owner, &view);
    // Both detail rows are still there after the failed delete, so an entry is removed with its
    // lines or not at all.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_details"), 2);
}

TEST_F(JournalView, OneModalEditorAtATimeAndASaveRefreshesThePage) {
    JournalFrame view(&master, book, ctx);
    QTest::mouseClick(view.new_entry_button, Qt::LeftButton);
    // A QPointer of the test's own, to compare with the view's later: if the view replaced its
    // editor, the two would differ.
    QPointer<JournalEntryWindow> editor = view.entry_window;
    ASSERT_FALSE(editor.isNull());
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->parentWidget(), &view);
    // The book has no entry 99. With an editor open the id does not matter: the title below still
    // says a new entry is being made.
    view.open_journal_entry_window(EntryId{99});
    EXPECT_EQ(view.entry_window.data(), editor.data()) << "the open editor keeps its content";
    EXPECT_EQ(editor->windowTitle(), "新規仕訳入力");

    editor->date_entry->set_date_text("2024-04-01");
    editor->description_entry->setText("新規");
    editor->debit_rows[0]->set_data("101 - 現金", "700");
    editor->credit_rows[0]->set_data("401 - 売上", "700");
    // The test does not refresh the list itself; the new card below appears because the save makes
    // the view do it.
    editor->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
    settle(view);
    ASSERT_EQ(view.entry_cards().size(), 1);
    EXPECT_EQ(card_text(view.entry_cards().first(), "summary_label"),
              "(借) 現金 700\n(貸) 売上 700");
    // The saved editor goes with the deferred deletes. Until then the view's pointer still holds
    // it, and the edit button below needs that place free to open another editor.
    flush_deletes();
    EXPECT_TRUE(view.entry_window.isNull());

    view.entry_cards().first()->findChild<QPushButton*>("edit_button")->click();
    ASSERT_FALSE(view.entry_window.isNull());
    EXPECT_EQ(view.entry_window->windowTitle(), "仕訳編集");
    EXPECT_EQ(view.entry_window->description_entry->text(), "新規");
    view.entry_window->close();
    flush_deletes();
}

// 500 against 500 balances, so the entry is refused for its third line alone, which is neither
// debit nor credit. The message counts that one line.
TEST_F(JournalView, AnEntryWithALineTheEditorCannotShowIsNotOpenedForEditing) {
    const EntryId id = db.post(book, "2024-04-01", QStringLiteral("取込"),
                               {{"debit", 101, 500}, {"credit", 401, 500}, {"other", 102, 70}});
    JournalFrame view(&master, book, ctx);
    settle(view);
    // Taken before the click and compared after it, to show that refusing the edit writes nothing.
    const QString before = db.snapshot();
    view.entry_cards().first()->findChild<QPushButton*>("edit_button")->click();
    const auto shown = dialogs.shown;
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|エラー|この仕訳には、編集画面に表示できない明細（借方・貸方の"
                          "どちらでもない明細、または勘定科目が見つからない明細）が1行含まれてい"
                          "ます。保存するとその明細が失われるため、この仕訳は編集できません。"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].owner, &view);
    EXPECT_TRUE(view.entry_window.isNull()) << "no editor opens";
    EXPECT_EQ(db.snapshot(), before);

    // A database error is still the editor's to report as it loads.
    db.exec("DROP TABLE journal_details");
    // With the table gone the lines cannot be checked beforehand. The editor opens all the same,
    // and the message belongs to it rather than to the view.
    view.open_journal_entry_window(id);
    ASSERT_FALSE(view.entry_window.isNull());
    const auto reported = dialogs.shown;
    EXPECT_EQ(dialogs.take(), QStringList{"error|データベースエラー|仕訳データの読み込みに失敗し"
                                          "ました: no such table: journal_details"});
    EXPECT_EQ(reported[0].owner, view.entry_window.data());
    view.entry_window->close();
    flush_deletes();
}

TEST_F(JournalView, ExportsTheJournalToTheChosenFile) {
    db.post(book, "2024-04-01", QStringLiteral("売上計上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    JournalFrame view(&master, book, ctx);
    // An empty answer stands for a cancelled file dialog: nothing follows the question, neither a
    // success nor an error.
    dialogs.file_answers = {std::nullopt};
    view.export_to_csv();
    EXPECT_EQ(dialogs.take(), QStringList{"save|仕訳帳をCSVエクスポート|"});
    EXPECT_EQ(dialogs.last_default_extension, ".csv");
    ASSERT_EQ(dialogs.last_file_types.size(), 2);
    EXPECT_EQ(dialogs.last_file_types[0].name, "CSVファイル");
    EXPECT_EQ(dialogs.last_file_types[1].name, "すべてのファイル");

    const QString file = QDir(db.dir()).filePath("out.csv");
    dialogs.file_answers = {file};
    view.export_button->click();
    EXPECT_EQ(
        dialogs.take(),
        (QStringList{"save|仕訳帳をCSVエクスポート|",
                     "information|成功|仕訳帳データが正常にエクスポートされました:\n" + file}));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The last line is the credit side: entry 1, account 401, an empty debit field between two
    // commas, then 1000 as credit, ended by CR LF. The bytes are compared with a UTF-8 literal, so
    // the encoding is checked too.
    EXPECT_TRUE(in.readAll().endsWith("1,2024-04-01,売上計上,401,売上,,1000\r\n"));

    // The folder does not exist, so the write fails. The reason comes from the system and varies,
    // hence the comparison with the start of the message alone.
    dialogs.file_answers = {QDir(db.dir()).filePath("無い/out.csv")};
    view.export_to_csv();
    const auto shown = dialogs.take();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(
        "error|エクスポートエラー|ファイルの書き込み中にエラーが発生しました: "));

    // Choosing the application database, and confirming the overwrite in the file dialog, must
    // not replace every book with a CSV file.
    dialogs.file_answers = {db.path()};
    view.export_to_csv();
    EXPECT_EQ(dialogs.take(),
              (QStringList{"save|仕訳帳をCSVエクスポート|",
                           "error|エクスポートエラー|ファイルの書き込み中にエラーが発生しました: "
                           "アプリのデータベースには保存できません"}));
    // The query would fail if the file had been overwritten, so it shows that the database is
    // still readable and keeps its entry.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 1);
}

TEST_F(JournalView, ADatabaseErrorWhileListingIsADiagnosticLine) {
    db.post(book, "2024-04-01", QStringLiteral("x"), {{"debit", 101, 1}, {"credit", 401, 1}});
    JournalFrame view(&master, book, ctx);
    settle(view);
    ASSERT_EQ(view.entry_cards().size(), 1);
    db.exec("DROP TABLE journal_details");
    // A failed listing goes to the diagnostics and opens no dialog, unlike a failed delete, which
    // the user asked for and is told about in a window.
    view.refresh_journal_list();
    EXPECT_TRUE(view.entry_cards().isEmpty());
    EXPECT_EQ(dialogs.diagnostics, QStringList{"DBエラー: no such table: journal_details"});
    EXPECT_TRUE(dialogs.shown.empty());
    flush_deletes();
}

}  // namespace
