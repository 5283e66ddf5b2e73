/*
 * Drives the accounts table and its editor window as a user would, with real widgets on the
 * fixture's database and scripted dialogs in place of message boxes. A test builds the frame with
 * make(), clicks the new button or a button inside a row, fills in the editor, and then checks the
 * recorded dialogs, the rows of the model and the database. Editor windows and row buttons go away
 * by deferred deletion, so process_deletions() has to run before a test checks that they are gone.
 * The last tests cover the keyboard: Tab order, Enter and Escape.
 */
#include "accounts/ui/accounts_frame.h"

#include "accounts/ui/account_window.h"
#include "accounts/ui/accounts_table_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using testing_support::BookTest;

namespace {

// Commits text as an input method does: QTest's key helpers cannot type Japanese.
void type_text(QWidget* widget, const QString& text) {
    QInputMethodEvent event;
    // The text goes in at the cursor and leaves unselected text in place, so a filled field has to
    // be cleared first. The event is sent straight to the widget, which therefore needs no focus.
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

// How much of a widget is painted in exactly this colour.
double share_of(QWidget* widget, const QColor& color) {
    // grab() renders the widget into an image, so the screen is not involved. Smoothed edges of
    // text and borders do not match the exact colour and count as unpainted.
    const QImage image = widget->grab().toImage();
    int matching = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            matching += image.pixelColor(x, y) == color ? 1 : 0;
    // The cast keeps the division from being done in whole numbers: 500 of 960 pixels must give
    // about 0.52, not 0.
    return double(matching) / (image.width() * image.height());
}

// deleteLater() only posts an event, and the tests do not return to an event loop that would
// handle it. Sending the posted events of this type for all receivers deletes those objects now,
// after which guarded pointers to them read as null.
void process_deletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AccountsFrameTest : public BookTest {
  protected:
    // The frame goes while the dialogs it points to still exist, and deletions it has left pending
    // are carried out before the next test.
    void TearDown() override {
        frame.reset();
        process_deletions();
    }

    // Has to run before the other helpers, which use the frame unchecked. The accounts are listed
    // during this call, so a table must be broken before it to test the listing, and after it to
    // test what a click does.
    AccountsFrame* make(OptionalBookId id) {
        frame = std::make_unique<AccountsFrame>(nullptr, id, ViewContext{db.path(), &dialogs});
        // Checks the model's signals and indexes from here on, through every reload, and ends the
        // program on the first inconsistency.
        tester = std::make_unique<QAbstractItemModelTester>(
            frame->accounts_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        frame->resize(900, 600);
        // isVisible() is true only when the parents are shown too, so the checks of the header
        // depend on this.
        frame->show();
        return frame.get();
    }

    // Each row as "code/name/category/subcategory|background".
    QStringList rows() const {
        const auto& model = *frame->accounts_model;
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList texts;
            // Only the four text columns are read; the fifth holds the buttons.
            for (int c = 0; c < 4; ++c)
                texts << model.index(r, c).data().toString();
            // An untinted row has no brush at all and prints as "-". Colour names come in lower
            // case, hence toUpper().
            const QVariant brush = model.index(r, 0).data(Qt::BackgroundRole);
            out << texts.join(QLatin1Char('/')) + QLatin1Char('|') +
                       (brush.isValid() ? brush.value<QBrush>().color().name().toUpper()
                                        : QStringLiteral("-"));
        }
        return out;
    }

    // Finds a button by object name inside the widget placed in the action cell, or gives null
    // when the row has none. Look it up again for each click: a reload moves rows, and buttons of
    // removed rows are deleted.
    QPushButton* row_button(int row, const char* name) const {
        QWidget* cell = frame->accounts_table->indexWidget(
            frame->accounts_model->index(row, AccountsTableModel::ACTION_COLUMN));
        return cell ? cell->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }

    // click() runs the connected code before it returns, so the editor is already open when its
    // pointer is read.
    AccountWindow* open_new() {
        frame->new_account_button->click();
        return frame->account_window.data();
    }

    // Members are destroyed in reverse order, so the dialogs outlive the frame that holds their
    // address, and the tester goes before both.
    ScriptedDialogs dialogs;
    std::unique_ptr<AccountsFrame> frame;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

// Odd counts from one: the rows with index 0 and 2 are tinted, while those with index 1 and 9 have
// no background.
TEST_F(AccountsFrameTest, ANewBookShowsItsTenAccountsWithTintedOddRows) {
    make(book);
    const QStringList shown = rows();
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown[0], QStringLiteral("101/現金/資産/流動資産|#F0F8FF"));
    EXPECT_EQ(shown[1], QStringLiteral("102/普通預金/資産/流動資産|-"));
    EXPECT_EQ(shown[2], QStringLiteral("111/売掛金/資産/流動資産|#F0F8FF"));
    EXPECT_EQ(shown[9], QStringLiteral("525/地代家賃/費用/販売費及び一般管理費|-"));

    const auto& model = *frame->accounts_model;
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("コード"), QStringLiteral("勘定科目名"),
                                    QStringLiteral("カテゴリ"), QStringLiteral("サブカテゴリ"),
                                    QStringLiteral("操作")}));
    EXPECT_EQ(model.index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_TRUE(frame->accounts_table->horizontalHeader()->isVisible());

    // Cell widgets are laid out and polished by the event loop.
    QCoreApplication::processEvents();
    for (int r : {0, 9}) {
        SCOPED_TRACE(r);
        QPushButton* edit = row_button(r, "edit_button");
        QPushButton* remove = row_button(r, "delete_button");
        ASSERT_TRUE(edit && remove);
        EXPECT_EQ(edit->text(), QStringLiteral("編集"));
        EXPECT_EQ(remove->text(), QStringLiteral("削除"));
        EXPECT_EQ(edit->size(), QSize(40, 24));
        EXPECT_EQ(remove->size(), QSize(40, 24));
        // The label and the edges take some of the delete button's area, so more than half is
        // enough. The edit button must have no red pixel at all, and zero divided by the area is
        // exactly 0.0.
        EXPECT_GT(share_of(remove, Qt::red), 0.5);
        EXPECT_EQ(share_of(edit, Qt::red), 0.0);
    }
}

TEST_F(AccountsFrameTest, AListingFailureLeavesTheTableWithoutEvenItsHeader) {
    db.exec(QStringLiteral("DROP TABLE journal_details; DROP TABLE accounts"));
    make(book);
    EXPECT_EQ(frame->accounts_model->rowCount(), 0);
    // A hidden header sets a failed listing apart from an empty one: without a book the table has
    // no rows either, but its header stays.
    EXPECT_FALSE(frame->accounts_table->horizontalHeader()->isVisible());
    EXPECT_EQ(dialogs.diagnostics,
              QStringList{QStringLiteral("DBエラー: no such table: accounts")});
    // Diagnostics are recorded apart from message boxes, so this shows that the user was not
    // interrupted.
    EXPECT_TRUE(dialogs.take().isEmpty());
}

TEST_F(AccountsFrameTest, ANewAccountIsSavedAndListedInCodeOrder) {
    make(book);
    AccountWindow* window = open_new();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("新規勘定科目作成"));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), frame.get());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(window->isVisible());

    QStringList choices;
    for (int i = 0; i < window->category_combo->count(); ++i)
        choices << window->category_combo->itemText(i);
    EXPECT_EQ(choices,
              (QStringList{QStringLiteral("資産"), QStringLiteral("負債"), QStringLiteral("純資産"),
                           QStringLiteral("収益"), QStringLiteral("費用")}));
    // The five choices are offered, but none is preselected.
    EXPECT_EQ(window->category_combo->currentText(), QString());

    QTest::keyClicks(window->code_entry, QStringLiteral("120"));
    type_text(window->name_entry, QStringLiteral("前払金"));
    window->category_combo->setCurrentIndex(0);
    window->save_button->click();

    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral("information|成功|勘定科目が正常に作成されました。")});
    // The saved editor is deleted later, not at once, so its pointer becomes null only after this.
    process_deletions();
    EXPECT_TRUE(frame->account_window.isNull());
    const QStringList shown = rows();
    ASSERT_EQ(shown.size(), 11);
    // The tint follows the position, not the account: 120 takes index 3 and is plain, and 201
    // moves from index 3 to 4 and becomes tinted.
    EXPECT_EQ(shown[3], QStringLiteral("120/前払金/資産/|-"));
    EXPECT_EQ(shown[4], QStringLiteral("201/買掛金/負債/流動負債|#F0F8FF"));
    // The reload must also give the added last row its buttons.
    EXPECT_TRUE(row_button(10, "delete_button"));
}

// Saves three times in one window: with nothing typed, with letters as the code, and with 101 in
// full-width digits, which is taken. setText() replaces the "abc" that typing would only have
// added to.
TEST_F(AccountsFrameTest, RefusedInputIsShownByTheEditorWhichStaysOpen) {
    make(book);
    AccountWindow* window = open_new();
    window->save_button->click();
    QTest::keyClicks(window->code_entry, QStringLiteral("abc"));
    type_text(window->name_entry, QStringLiteral("前払金"));
    type_text(window->category_combo->lineEdit(), QStringLiteral("資産"));
    window->save_button->click();
    window->code_entry->setText(QStringLiteral("１０１"));
    window->save_button->click();

    // The boxes must belong to the editor, not to the frame behind it.
    for (const auto& box : dialogs.shown)
        EXPECT_EQ(box.owner, window);
    EXPECT_EQ(dialogs.take(),
              (QStringList{
                  QStringLiteral("error|入力エラー|コード、名前、カテゴリは必須です。"),
                  QStringLiteral("error|入力エラー|勘定科目コードは半角数字で入力してください。"),
                  QStringLiteral("error|入力エラー|勘定科目コード '101' は既に使用されています。"),
              }));
    process_deletions();
    // Compared after the pending deletions, so an editor that had closed itself would show up as
    // null here.
    EXPECT_EQ(frame->account_window.data(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(frame->accounts_model->rowCount(), 10);
}

TEST_F(AccountsFrameTest, EditingLoadsTheAccountAndSavesItUnchanged) {
    make(book);
    row_button(0, "edit_button")->click();
    AccountWindow* window = frame->account_window.data();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("勘定科目編集"));
    EXPECT_EQ(window->code_entry->text(), QStringLiteral("101"));
    EXPECT_EQ(window->name_entry->text(), QStringLiteral("現金"));
    EXPECT_EQ(window->category_combo->currentText(), QStringLiteral("資産"));
    EXPECT_EQ(window->subcategory_entry->text(), QStringLiteral("流動資産"));

    // Saving unchanged fields must succeed and leave the stored data as it was, which also rules
    // out a second copy of the account.
    const QString before = db.snapshot();
    window->save_button->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral("information|成功|勘定科目が正常に更新されました。")});
    EXPECT_EQ(db.snapshot(), before);
    process_deletions();
    EXPECT_TRUE(frame->account_window.isNull());
}

TEST_F(AccountsFrameTest, ATypedCategoryIsKeptAsTyped) {
    make(book);
    row_button(1, "edit_button")->click();
    AccountWindow* window = frame->account_window.data();
    // The loaded category has to go first, since committed text is added to what is there.
    window->category_combo->lineEdit()->clear();
    // "費" alone would be completed to "費用" by an inline completer.
    type_text(window->category_combo->lineEdit(), QStringLiteral("費"));
    // Typing a category must not add it to the list of choices.
    EXPECT_EQ(window->category_combo->count(), 5);
    window->save_button->click();
    EXPECT_EQ(dialogs.take().size(), 1);
    process_deletions();
    EXPECT_EQ(rows()[1], QStringLiteral("102/普通預金/費/流動資産|-"));

    // The first editor is deleted by now, so the pointer is read again. The stored "費" is none of
    // the five choices and still has to appear, and survive a second save.
    row_button(1, "edit_button")->click();
    window = frame->account_window.data();
    EXPECT_EQ(window->category_combo->currentText(), QStringLiteral("費"));
    window->save_button->click();
    process_deletions();
    EXPECT_EQ(rows()[1], QStringLiteral("102/普通預金/費/流動資産|-"));
}

TEST_F(AccountsFrameTest, OnlyOneEditorAtATime) {
    make(book);
    AccountWindow* first = open_new();
    type_text(first->name_entry, QStringLiteral("書きかけ"));
    // A click made by code reaches the frame although the editor is modal. The open editor must
    // stay as it is, with its title and half-typed name, and not be replaced or loaded with
    // account 101.
    row_button(0, "edit_button")->click();
    EXPECT_EQ(frame->account_window.data(), first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("新規勘定科目作成"));
    EXPECT_EQ(first->name_entry->text(), QStringLiteral("書きかけ"));
    EXPECT_EQ(frame->findChildren<AccountWindow*>().size(), 1);

    // Once the first editor is closed and deleted, the same button opens a new one, this time for
    // editing.
    first->close();
    process_deletions();
    EXPECT_TRUE(frame->account_window.isNull());
    row_button(0, "edit_button")->click();
    ASSERT_TRUE(frame->account_window);
    EXPECT_EQ(frame->account_window->windowTitle(), QStringLiteral("勘定科目編集"));
}

// The button stays enabled without a book, and the editor opens. The refusal comes only on saving,
// from the database, and the editor stays open with what was typed.
TEST_F(AccountsFrameTest, WithoutABookTheHeaderStandsAloneAndSavingFails) {
    make(std::nullopt);
    EXPECT_EQ(frame->accounts_model->rowCount(), 0);
    EXPECT_TRUE(frame->accounts_table->horizontalHeader()->isVisible());
    EXPECT_TRUE(frame->new_account_button->isEnabled());

    const QString before = db.snapshot();
    AccountWindow* window = open_new();
    ASSERT_TRUE(window);
    QTest::keyClicks(window->code_entry, QStringLiteral("120"));
    type_text(window->name_entry, QStringLiteral("前払金"));
    window->category_combo->setCurrentIndex(0);
    window->save_button->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral("error|データベースエラー|保存に失敗しました: NOT NULL "
                                         "constraint failed: accounts.book_id")});
    EXPECT_EQ(db.snapshot(), before);
    process_deletions();
    EXPECT_EQ(frame->account_window.data(), window);
}

TEST_F(AccountsFrameTest, ALoadFailureIsShownByTheEditor) {
    make(book);
    // Dropped after make(), so the rows and their buttons are still there to click while the load
    // behind them fails.
    db.exec(QStringLiteral("DROP TABLE journal_details; DROP TABLE accounts"));
    row_button(0, "edit_button")->click();
    AccountWindow* window = frame->account_window.data();
    ASSERT_TRUE(window);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].owner, window);
    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral("error|データベースエラー|勘定科目の読み込みに失敗しまし"
                                         "た: no such table: accounts")});
    // The editor opens in spite of the failure, with empty fields.
    EXPECT_EQ(window->code_entry->text(), QString());
}

TEST_F(AccountsFrameTest, DeletingAnUnusedAccountAsksFirst) {
    make(book);
    // The answer has to be set before the click, because the question is put and answered during
    // it.
    dialogs.yes_no_answers = {false};
    row_button(1, "delete_button")->click();
    EXPECT_EQ(frame->accounts_model->rowCount(), 10);

    dialogs.yes_no_answers = {true};
    row_button(1, "delete_button")->click();
    // There is no editor in a deletion, so all three boxes belong to the frame.
    for (const auto& box : dialogs.shown)
        EXPECT_EQ(box.owner, frame.get());
    const QString question =
        QStringLiteral("question-warning|削除確認|この勘定科目を削除してもよろしいですか？");
    EXPECT_EQ(dialogs.take(),
              (QStringList{question, question,
                           QStringLiteral("information|成功|勘定科目を削除しました。")}));
    process_deletions();
    const QStringList shown = rows();
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown[1], QStringLiteral("111/売掛金/資産/流動資産|-"));
    // Counts the buttons among the table's children, not by row, so a button left over from the
    // deleted row would make ten.
    EXPECT_EQ(
        frame->accounts_table->findChildren<QPushButton*>(QStringLiteral("delete_button")).size(),
        9);
}

TEST_F(AccountsFrameTest, AUsedAccountIsRefusedWithoutAQuestion) {
    // Posted before the click on account 101, which then brings the refusal alone: no question
    // appears in the recorded dialogs.
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    make(book);
    row_button(0, "delete_button")->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral(
                  "error|削除エラー|この勘定科目は既に使用されているため、削除できません。")});
    EXPECT_EQ(frame->accounts_model->rowCount(), 10);
}

class AccountWindowKeys : public AccountsFrameTest {};

TEST_F(AccountWindowKeys, TabRunsThroughTheFourFieldsAndSave) {
    make(book);
    AccountWindow* window = open_new();
    window->activateWindow();
    // Qt reports a focus widget only for an active window, so the focus checks have to wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), window->code_entry);
    // Starts after the code field, which has the focus on opening, and ends with it, so the whole
    // circle is covered.
    QWidget* const expected[] = {window->name_entry, window->category_combo,
                                 window->subcategory_entry, window->save_button,
                                 window->code_entry};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so a wrong step shows up at once in
        // the check that follows.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

TEST_F(AccountWindowKeys, EnterInAFieldSaves) {
    make(book);
    for (int field = 0; field < 4; ++field) {
        SCOPED_TRACE(field);
        AccountWindow* window = open_new();
        ASSERT_TRUE(window);
        // All four accounts are saved into the same book, so each round needs its own code and
        // name: 600 to 603, each with its number in the name.
        window->code_entry->setText(QString::number(600 + field));
        type_text(window->name_entry, QStringLiteral("科目") + QString::number(field));
        type_text(window->category_combo->lineEdit(), QStringLiteral("費用"));
        // The key is sent to the line edit inside the combo box, as that is where the user types.
        QWidget* const targets[] = {window->code_entry, window->name_entry,
                                    window->category_combo->lineEdit(), window->subcategory_entry};
        QTest::keyClick(targets[field], Qt::Key_Return);
        EXPECT_EQ(dialogs.take(),
                  QStringList{QStringLiteral("information|成功|勘定科目が正常に作成されました。")});
        process_deletions();
        // The editor has to be gone before the next round, which must start with a new, empty one.
        EXPECT_TRUE(frame->account_window.isNull());
    }
    // Ten accounts at the start and one more from each of the four fields.
    EXPECT_EQ(frame->accounts_model->rowCount(), 14);
}

TEST_F(AccountWindowKeys, EscapeClosesWithoutSaving) {
    make(book);
    AccountWindow* window = open_new();
    // The fields are filled with input that could be saved, so the unchanged snapshot means that
    // Escape did not save. The empty list of dialogs shows that no question is asked about the
    // unsaved text either.
    window->code_entry->setText(QStringLiteral("600"));
    type_text(window->name_entry, QStringLiteral("雑費"));
    type_text(window->category_combo->lineEdit(), QStringLiteral("費用"));
    const QString before = db.snapshot();
    QTest::keyClick(window->name_entry, Qt::Key_Escape);
    process_deletions();
    EXPECT_TRUE(frame->account_window.isNull());
    EXPECT_TRUE(dialogs.take().isEmpty());
    EXPECT_EQ(db.snapshot(), before);
}

}  // namespace
