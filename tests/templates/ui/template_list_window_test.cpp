/*
 * Drives the template windows as a user would, by shortcuts, typing and clicks, with each box
 * answered from a script. A template is saved from the entry editor or stored by keep, passes
 * through the template file, and comes back through the list window into an open editor or a new
 * entry. Windows and checks share one database folder, so results are read back with
 * list_templates or from the widgets. Answers must be queued before the action that asks for them,
 * and take empties the record between steps.
 */
#include "templates/ui/template_list_window.h"

#include "journal/ui/journal_entry_row.h"
#include "journal/ui/journal_entry_window.h"
#include "journal/ui/journal_frame.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "support/ui_shell.h"
#include "templates/template_store.h"
#include "widgets/date_picker.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringListModel>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// Closed windows that delete themselves do so through a posted event, which waits for an event
// loop the tests do not run. Sending it here destroys them at once, and a QPointer to one turns
// null.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Sends one key event per character, with the text in the event because kana have no key code of
// their own. The widget sees each intermediate text: "ｶｰﾄﾞ" arrives in four steps.
void type_text(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// One "account|amount" line per row in display order; a row left blank shows as a lone bar, so
// extra rows are noticed.
QStringList rows_of(const QList<JournalEntryRow*>& rows) {
    QStringList out;
    for (const JournalEntryRow* row : rows)
        out << row->get_data().first + QLatin1Char('|') + row->get_data().second;
    return out;
}

// The shell takes the address of dialogs, so dialogs is declared first and destroyed last.
// Shortcuts in the editor and the journal list reach the real list window through shell.openers,
// which is where the tests pick it up.
class Templates : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    TestShell shell{{db.path(), &dialogs}};
    const ViewContext& ctx = shell.ctx;
    QWidget master;
    QString path = templates::templates_path(db.path());
    // Tests store and read under this key while the windows are given the book's id, so both must
    // stand for the same book.
    templates::BookKey key{book, QStringLiteral("テスト帳簿")};
    QStringList accounts{"101 - 現金", "102 - 普通預金", "521 - 消耗品費", "525 - 地代家賃"};

    // Shown and made the active window, since Qt delivers shortcuts to the active window. The
    // tests delete the editor themselves, and the QPointer guards against one that has already
    // gone.
    QPointer<JournalEntryWindow> editor() {
        QPointer<JournalEntryWindow> w =
            new JournalEntryWindow(&master, accounts, book, {}, std::nullopt, ctx);
        w->show();
        QApplication::setActiveWindow(w);
        return w;
    }
    // The ASSERT ends this helper but not the test that called it; the test then fails at its
    // first look at the list.
    void keep(const QString& name, const templates::TemplateContent& content) {
        ASSERT_TRUE(
            templates::save_template(path, key, name, content, templates::IfNameTaken::refuse, {})
                .ok());
    }
    QStringList listed_names(const TemplateListWindow& w) const {
        return w.list_model->stringList();
    }
};

TEST_F(Templates, CtrlTKeepsTheEditorsDescriptionAndLinesUnderANameAskingBeforeReplacing) {
    auto w = editor();
    w->date_entry->set_date_text("2024-04-25");
    w->description_entry->setText("家賃");
    w->debit_rows[0]->set_data("525 - 地代家賃", "80000");
    w->credit_rows[0]->set_data("102 - 普通預金", "");
    // Leaves one credit row blank on purpose, to see it dropped from the template.
    w->_add_credit_row();
    // The blanks around the name must be gone both in the success message and in the stored name.
    dialogs.text_answers = {QStringLiteral(" 家賃 ")};
    QTest::keyClick(w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(dialogs.take(),
              (QStringList{"text|テンプレートとして保存|テンプレート名:",
                           "information|成功|テンプレート「家賃」を保存しました。"}));
    auto listed = templates::list_templates(path, key, {});
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].name, "家賃");
    EXPECT_EQ((*listed)[0].content.description, "家賃");
    ASSERT_EQ((*listed)[0].content.credit_lines.size(), 1u) << "the empty line is left out";
    EXPECT_EQ((*listed)[0].content.credit_lines[0].account, "102 - 普通預金");
    EXPECT_EQ((*listed)[0].content.credit_lines[0].amount, "");

    // Alters one amount, so 80000 or 85000 in the file tells whether the replacement took place.
    w->debit_rows[0]->set_data("525 - 地代家賃", "85000");
    const QString question =
        "question|テンプレートとして保存|「家賃」という名前のテンプレートは既にあります。"
        "内容を置き換えますか？";
    dialogs.text_answers = {QStringLiteral("家賃")};
    // Answering no must leave the stored 80000 as it is, and no success message may follow.
    dialogs.yes_no_answers = {false};
    w->save_as_template();
    EXPECT_EQ(dialogs.take(),
              (QStringList{"text|テンプレートとして保存|テンプレート名:", question}));
    EXPECT_EQ(templates::list_templates(path, key, {})->at(0).content.debit_lines[0].amount,
              "80000");
    dialogs.text_answers = {QStringLiteral("家賃")};
    dialogs.yes_no_answers = {true};
    w->save_as_template();
    // Three boxes: the name, the question whether to replace, and the success message.
    EXPECT_EQ(dialogs.take().size(), 3);
    EXPECT_EQ(templates::list_templates(path, key, {})->at(0).content.debit_lines[0].amount,
              "85000");

    // Cancelled, or nothing to keep: nothing asked further, nothing written.
    dialogs.text_answers = {std::nullopt};
    w->save_as_template();
    EXPECT_EQ(dialogs.take(), QStringList{"text|テンプレートとして保存|テンプレート名:"});
    w->description_entry->clear();
    // Covers the rows of both sides; with the description cleared too, nothing is left to keep.
    for (JournalEntryRow* row : w->debit_rows + w->credit_rows)
        row->set_data("", "");
    // No text answer is queued, so asking for a name before finding the entry empty would fail as
    // unscripted.
    w->save_as_template();
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|入力エラー|テンプレートにする摘要か明細を入力してください。"});
    EXPECT_EQ(templates::list_templates(path, key, {})->size(), 1u);
    delete w;
}

// Typing narrows the list, Enter applies the template to the editor that opened it, and the list
// window goes away. The date typed beforehand has to survive, as a template carries none.
TEST_F(Templates, CtrlShiftTInTheEditorFillsItFromTheTemplateTypedKeepingItsDate) {
    keep("カード引落", {"カード", {{"521 - 消耗品費", ""}}, {{"102 - 普通預金", ""}}});
    keep("家賃", {"家賃", {{"525 - 地代家賃", "80000"}}, {{"102 - 普通預金", "80000"}}});
    auto w = editor();
    w->date_entry->set_date_text("2024-04-25");
    QTest::keyClick(w, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    QPointer<TemplateListWindow> list = shell.openers.template_window;
    ASSERT_TRUE(list);
    EXPECT_EQ(list->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(listed_names(*list), (QStringList{"カード引落", "家賃"}));
    // The first template is highlighted on opening, so its preview shows without a click; blank
    // amounts add nothing after the account.
    EXPECT_EQ(list->preview_label->text(), "カード\n(借) 521 - 消耗品費\n(貸) 102 - 普通預金");

    type_text(list->name_entry, "ｶｰﾄﾞ");
    EXPECT_EQ(listed_names(*list), QStringList{"カード引落"});
    // Without clearing, the next character would be added to the kana and match nothing.
    list->name_entry->clear();
    type_text(list->name_entry, "家");
    EXPECT_EQ(listed_names(*list), QStringList{"家賃"});
    QTest::keyClick(list->name_entry, Qt::Key_Return);
    flush_deletes();
    // Null only after the deferred deletion above has run; closing alone leaves the object in
    // place.
    EXPECT_FALSE(list);
    EXPECT_EQ(w->date_entry->text(), "2024-04-25");
    EXPECT_EQ(w->description_entry->text(), "家賃");
    EXPECT_EQ(rows_of(w->debit_rows), QStringList{"525 - 地代家賃|80000"});
    EXPECT_EQ(rows_of(w->credit_rows), QStringList{"102 - 普通預金|80000"});
    // The label shows the new total, so filling the rows also brings the balance up to date:
    // 80,000 on each side.
    EXPECT_EQ(w->balance_label->text(), "貸借一致: 80,000");
    EXPECT_TRUE(dialogs.shown.empty());
    delete w;
}

// The highlight follows the typing: Enter takes the first match, not the row chosen before; a
// row chosen with the arrows after typing is the one Enter takes.
TEST_F(Templates, TypingHighlightsTheFirstMatchAndEnterTakesTheHighlightedOne) {
    keep("家賃 月次", {"家賃", {{"525 - 地代家賃", "80000"}}, {}});
    keep("月次 給与", {"給与", {{"521 - 消耗品費", "300000"}}, {}});
    // Opens a fresh editor and its template list, and returns the editor; the list is fetched from
    // the openers afterwards.
    const auto open_list = [&] {
        auto w = editor();
        QTest::keyClick(w, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        return w;
    };
    auto w = open_list();
    QPointer<TemplateListWindow> list = shell.openers.template_window;
    ASSERT_TRUE(list);
    ASSERT_EQ(listed_names(*list), (QStringList{"家賃 月次", "月次 給与"}));
    EXPECT_EQ(list->template_list->currentIndex().row(), 0);
    type_text(list->name_entry, "月次");
    // The two change places: "月次 給与" begins with the typed text, while "家賃 月次" only contains it.
    ASSERT_EQ(listed_names(*list), (QStringList{"月次 給与", "家賃 月次"}));
    // Row 0 was highlighted before typing too, but it now holds another template; hence the check
    // by name below.
    EXPECT_EQ(list->template_list->currentIndex().row(), 0);
    EXPECT_EQ(list->selected()->name, "月次 給与");
    QTest::keyClick(list->name_entry, Qt::Key_Return);
    flush_deletes();
    EXPECT_FALSE(list);
    EXPECT_EQ(w->description_entry->text(), "給与");
    delete w;

    w = open_list();
    list = shell.openers.template_window;
    ASSERT_TRUE(list);
    type_text(list->name_entry, "月次");
    // Sent to the name field, not the list: the arrow moves the highlight while the cursor stays
    // where the user types.
    QTest::keyClick(list->name_entry, Qt::Key_Down);
    EXPECT_EQ(list->selected()->name, "家賃 月次");
    QTest::keyClick(list->name_entry, Qt::Key_Return);
    flush_deletes();
    EXPECT_EQ(w->description_entry->text(), "家賃");
    EXPECT_TRUE(dialogs.shown.empty());
    delete w;
}

// Uses two journal views in turn. The first meets an empty store and is destroyed before the
// template is kept; the second, opened afterwards, has to find it in the file.
TEST_F(Templates, TheJournalListOpensANewEntryDatedTodayAndTemplatesOutliveTheView) {
    {
        JournalFrame view(&master, book, ctx);
        const auto actions = view.list_menu->actions();
        // Checked first because the entry is then taken by its position in the menu.
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[1]->text(), "テンプレートから作成...");
        actions[1]->trigger();
        ASSERT_TRUE(shell.openers.template_window);
        EXPECT_TRUE(listed_names(*shell.openers.template_window).isEmpty());
        // With nothing to choose the button is disabled, and the preview area explains how to make
        // a template instead.
        EXPECT_FALSE(shell.openers.template_window->apply_button->isEnabled());
        EXPECT_EQ(shell.openers.template_window->preview_label->text(),
                  "テンプレートはまだありません。仕訳の入力画面で Ctrl+T を押すと、"
                  "入力中の摘要と明細をテンプレートとして保存できます。");
        // Closed and deleted inside the block, so that no window is left over when its view is
        // destroyed.
        shell.openers.template_window->close();
        flush_deletes();
    }
    keep("カード引落", {"カード", {{"521 - 消耗品費", ""}}, {{"102 - 普通預金", ""}}});
    JournalFrame view(&master, book, ctx);
    // The view is a child of master, which must be shown and active for the shortcut to reach it.
    master.show();
    QApplication::setActiveWindow(&master);
    QTest::keyClick(&view, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(shell.openers.template_window);
    EXPECT_EQ(listed_names(*shell.openers.template_window), QStringList{"カード引落"});
    shell.openers.template_window->apply_button->click();
    // Applying from the journal list opens the view's own entry window, as there is no editor to
    // fill.
    ASSERT_TRUE(view.entry_window);
    JournalEntryWindow& w = *view.entry_window;
    // Without an id the window saves a new entry instead of changing an existing one.
    EXPECT_FALSE(w.entry_id);
    EXPECT_EQ(w.date_entry->text(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(rows_of(w.debit_rows), QStringList{"521 - 消耗品費|"});
    // The template's debit amount is blank, so that field is the first one left to type.
    EXPECT_EQ(w.focusWidget(), w.debit_rows[0]->amount_entry)
        << "the cursor waits in the first amount to type";
    // The difference key completes the other side.
    w.debit_rows[0]->amount_entry->setText("3300");
    // With 3300 in debit and nothing in credit the difference is 3300, which the key writes into
    // this field.
    QTest::keyClick(w.credit_rows[0]->amount_entry, Qt::Key_Asterisk);
    EXPECT_EQ(w.credit_rows[0]->amount_entry->text(), "3300");
    w.save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
    // The saved entry appears in the view that opened the window, without a reload by the test.
    EXPECT_EQ(view.entry_cards().size(), 1);
}

// Works on a list window opened by itself, without an editor behind it. Each action is tried
// twice, by button and by key, once with an answer that changes nothing and once with one that
// goes through.
TEST_F(Templates, RenamedAndDeletedFromTheList) {
    keep("家賃", {"家賃", {{"525 - 地代家賃", "80000"}}, {}});
    keep("カード", {"カード", {{"521 - 消耗品費", ""}}, {}});
    QPointer<TemplateListWindow> list = new TemplateListWindow(&master, book, {}, ctx);
    list->show();
    QApplication::setActiveWindow(list);
    EXPECT_EQ(listed_names(*list), (QStringList{"カード", "家賃"}));
    // Picks 家賃, the second row, so that the checks on the highlight below cannot pass on a default
    // of row 0.
    list->template_list->setCurrentIndex(list->list_model->index(1));

    // The first answer is a name already in use and brings the warning; the second is free and
    // goes through.
    dialogs.text_answers = {QStringLiteral("カード"), QStringLiteral("事務所家賃")};
    list->rename_button->click();
    QTest::keyClick(list->template_list, Qt::Key_F2);
    EXPECT_EQ(dialogs.take(),
              (QStringList{"text|テンプレート名の変更|「家賃」の新しい名前:",
                           "warning|入力エラー|「カード」という名前のテンプレートは既にあります。",
                           "text|テンプレート名の変更|「家賃」の新しい名前:"}));
    // The second prompt offers the old name again, not the refused one, so the failed rename left
    // no trace.
    EXPECT_EQ(dialogs.text_initials, (QStringList{"家賃", "家賃"})) << "offered to edit";
    EXPECT_EQ(listed_names(*list), (QStringList{"カード", "事務所家賃"}));
    EXPECT_EQ(list->template_list->currentIndex().row(), 1) << "the renamed one stays chosen";

    // The Delete key is answered no and the button yes, so the row must still be chosen for the
    // second question to name it.
    dialogs.yes_no_answers = {false, true};
    QTest::keyClick(list->template_list, Qt::Key_Delete);
    list->delete_button->click();
    EXPECT_EQ(
        dialogs.take(),
        (QStringList{
            "question|テンプレートの削除|テンプレート「事務所家賃」を削除してもよろしいですか？",
            "question|テンプレートの削除|テンプレート「事務所家賃」を削除してもよろしいですか？"}));
    EXPECT_EQ(listed_names(*list), QStringList{"カード"});
    QTest::keyClick(list, Qt::Key_Escape);
    flush_deletes();
    EXPECT_FALSE(list);
}

// A template stores accounts as text, so it still fills the editor after an account has gone. The
// missing account comes to light on saving, where the message must name the side and the row.
TEST_F(Templates, AnAccountGoneFromTheBookFillsAsStoredAndSavingSaysWhichLine) {
    keep("備品",
         {"備品", {{"101 - 現金", "500"}, {"521 - 消耗品費", "500"}}, {{"101 - 現金", "1000"}}});
    // Removed behind the editor's back: the label list handed to the editor still offers 521.
    db.exec(
        QStringLiteral("DELETE FROM accounts WHERE book_id = %1 AND code = 521").arg(raw(book)));
    auto w = editor();
    w->open_template_list();
    ASSERT_TRUE(shell.openers.template_window);
    shell.openers.template_window->apply_selected();
    EXPECT_EQ(rows_of(w->debit_rows), (QStringList{"101 - 現金|500", "521 - 消耗品費|500"}));
    // Taken after the account is deleted, so a difference later on could come only from the save.
    const QString before = db.snapshot();
    w->save_entry();
    // The first debit line is fine and the second is not, and the refusal must keep both out of
    // the book.
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|エラー|借方の2行目：勘定科目の取得に失敗しました。"});
    EXPECT_EQ(db.snapshot(), before);
    delete w;
}

TEST_F(Templates, ADamagedFileIsReportedOnceAndTheListStartsEmpty) {
    {
        // The block closes the file, so the bytes are written out before the view opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x01'));
    }
    JournalFrame view(&master, book, ctx);
    view.open_template_list();
    ASSERT_TRUE(shell.openers.template_window);
    const QStringList shown = dialogs.take();
    // Opening the list must bring exactly one box, even if the store is called more than once on
    // the way.
    ASSERT_EQ(shown.size(), 1);
    const QStringList aside = QDir(db.dir()).entryList({"templates.db.damaged-*"}, QDir::Files);
    // The new name is read from the folder, since the message below has to give it in full.
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(shown[0],
              "error|エラー|テンプレートのファイルが壊れていたため、空のファイルで始めます。"
              "元のファイルは次の名前で残しました:\n" +
                  QDir(db.dir()).filePath(aside[0]));
    EXPECT_EQ(dialogs.shown.size(), 0u);
    EXPECT_TRUE(listed_names(*shell.openers.template_window).isEmpty());
    shell.openers.template_window->close();
    flush_deletes();
    // The file found now is the empty replacement, so a second opening has nothing to report.
    view.open_template_list();
    EXPECT_TRUE(dialogs.take().isEmpty()) << "said once";
    shell.openers.template_window->close();
    flush_deletes();
}

}  // namespace
