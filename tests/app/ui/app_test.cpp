/*
 * Tests the main window as a whole: which book is current, which view is shown, and what happens
 * to both when books are created, deleted, switched, restored or opened from a file. Each test
 * seeds a temporary database, starts an App on it and drives it through its public methods, its
 * buttons or its selector, with dialog answers queued beforehand. The results are read from three
 * sides: the App's widgets and fields, the rows in the database, and the messages and diagnostics
 * the scripted dialogs recorded. QPointers tell a view or window that was destroyed from one that
 * was merely hidden.
 */
#include "app/ui/app.h"

#include "accounts/ui/accounts_frame.h"
#include "app/ui/book_selector.h"
#include "app/ui/tooltip.h"
#include "importing/import_store.h"
#include "importing/ui/import_window.h"
#include "journal/ui/journal_frame.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/trial_balance_frame.h"
#include "search/ui/journal_search_window.h"
#include "statements/statement_settings.h"
#include "statements/ui/statements_window.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "templates/template_store.h"
#include "templates/ui/template_list_window.h"

#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

// Does not start an App by itself, because what the window shows depends on the books stored
// before the start. A test fills db first and then calls start().
class AppTest : public ::testing::Test {
  protected:
    TempDatabase db;
    ScriptedDialogs dialogs;

    // The caller owns the App and keeps it in a local variable, so it is gone before the fixture's
    // dialogs and database are.
    std::unique_ptr<App> start() { return std::make_unique<App>(ViewContext{db.path(), &dialogs}); }
    // Lists real entries in their order. The text an empty selector displays is not an entry and
    // does not turn up here.
    static QStringList selector_items(const App& app) {
        QStringList items;
        for (int i = 0; i < app.book_selector->count(); ++i)
            items << app.book_selector->itemText(i);
        return items;
    }
    // Picks an entry from the selector's list as the user would.
    static void pick(App& app, const QString& name) {
        const int index = app.book_selector->findText(name);
        // Leaves this helper when the name is not listed. The failure is recorded, but the calling
        // test goes on.
        ASSERT_GE(index, 0);
        app.book_selector->showPopup();
        app.book_selector->setCurrentIndex(index);
        app.book_selector->hidePopup();
        // In Qt setCurrentIndex does not emit activated, which is kept for choices by the user, so
        // it is emitted by hand. It is emitted even if the index did not change, as when a user
        // picks the current entry again.
        Q_EMIT app.book_selector->activated(index);
    }
};

TEST_F(AppTest, AnEmptyDatabaseShowsTheNoBookMessage) {
    auto app = start();
    EXPECT_EQ(app->windowTitle(), QStringLiteral("Plovane"));
    EXPECT_EQ(app->size(), QSize(1024, 650));
    EXPECT_EQ(app->book_selector->currentText(), QStringLiteral("帳簿がありません"));
    // The text above is only displayed: with no entry in the list the user cannot pick it as if it
    // were a book.
    EXPECT_EQ(app->book_selector->count(), 0);
    EXPECT_EQ(dialogs.diagnostics, QStringList{QStringLiteral("利用可能な帳簿が見つかりません。")});
    ASSERT_TRUE(app->no_book_frame);
    EXPECT_EQ(app->no_book_frame->findChild<QLabel*>()->text(),
              QStringLiteral(
                  "利用可能な帳簿がありません。\n左下のボタンから新しい帳簿を作成してください。"));
    EXPECT_FALSE(app->journal_frame);
    // The chosen view is remembered although no journal frame was built, so the first book created
    // will open in it.
    EXPECT_EQ(app->current_frame_name, QStringLiteral("journal"));
    EXPECT_FALSE(app->current_book_id);
    EXPECT_TRUE(app->current_book_name.isEmpty());
    EXPECT_TRUE(app->new_book_button->isEnabled());
    EXPECT_TRUE(app->info_label->isHidden());
}

TEST_F(AppTest, TheBookWithTheSmallestIdIsCurrentAtStart) {
    // The larger id is inserted first, so that taking the first row inserted would give book 5 and
    // fail.
    db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (5, 'B'), (3, 'A')"));
    auto app = start();
    EXPECT_EQ(app->current_book_id, BookId{3});
    EXPECT_EQ(app->current_book_name, QStringLiteral("A"));
    EXPECT_EQ(selector_items(*app), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(app->book_selector->currentText(), QStringLiteral("A"));
    ASSERT_TRUE(app->journal_frame);
    EXPECT_EQ(app->journal_frame->book_id, BookId{3});
    EXPECT_FALSE(app->no_book_frame);
    // Two books reach the limit, so the button is off and the hint that explains it is visible.
    EXPECT_FALSE(app->new_book_button->isEnabled());
    EXPECT_FALSE(app->info_label->isHidden());
}

TEST_F(AppTest, ChoosingAViewRebuildsItAndNoBookViewsStillBuild) {
    auto app = start();
    app->select_frame_by_name(QStringLiteral("accounts"));
    ASSERT_TRUE(app->accounts_frame);
    // The accounts view is built even without a book and then carries no book id. It also takes
    // the place of the no-book message.
    EXPECT_FALSE(app->accounts_frame->book_id);
    EXPECT_FALSE(app->no_book_frame);
    db.create_book(QStringLiteral("A"));
    // The book was stored directly in the database, so the App has to be told to look again.
    app->load_initial_book();
    app->select_frame_by_name(QStringLiteral("journal"));
    QPointer<JournalFrame> first = app->journal_frame;
    app->select_frame_by_name(QStringLiteral("journal"));
    // Choosing the view already shown builds it anew. The old instance must be gone when the call
    // returns, or two of them would exist side by side.
    EXPECT_FALSE(first);
    ASSERT_TRUE(app->journal_frame);
    // The window is never shown in this test, so isVisible would be false for every child.
    // isVisibleTo asks whether the frame would be visible if the window were.
    EXPECT_TRUE(app->journal_frame->isVisibleTo(app.get()));
    EXPECT_FALSE(app->accounts_frame->isVisibleTo(app.get()));
}

// The live instance in one of App's view slots and the book it was built for.
using LiveView = std::function<std::pair<QWidget*, OptionalBookId>(const App&)>;
// Wraps a pointer to one of App's members, so that views of different types fit into one table of
// cases.
template <typename Frame>
LiveView live_view(QPointer<Frame> App::*slot) {
    // The slot is read on each call and not when the function is made, so the result stays right
    // after a rebuild. An empty slot gives a null widget and no book.
    return [slot](const App& app) -> std::pair<QWidget*, OptionalBookId> {
        const Frame* frame = (app.*slot).data();
        return {(app.*slot).data(), frame ? frame->book_id : std::nullopt};
    };
}

TEST_F(AppTest, EachViewButtonShowsItsViewForTheCurrentBookAndOnlyThat) {
    db.create_book(QStringLiteral("A"));
    // The current book is the second one, so a view wrongly built for the book chosen at start
    // would be noticed.
    const BookId current = db.create_book(QStringLiteral("B"));
    auto app = start();
    app->switch_book(QStringLiteral("B"));
    const struct {
        const char* button;
        QString text;
        QString view;
        LiveView slot;
    } cases[] = {
        {"journal_button", QStringLiteral("仕訳帳"), QStringLiteral("journal"),
         live_view(&App::journal_frame)},
        {"ledger_button", QStringLiteral("総勘定元帳"), QStringLiteral("ledger"),
         live_view(&App::ledger_frame)},
        {"trial_balance_button", QStringLiteral("試算表"), QStringLiteral("trial_balance"),
         live_view(&App::trial_balance_frame)},
        {"accounts_button", QStringLiteral("勘定科目設定"), QStringLiteral("accounts"),
         live_view(&App::accounts_frame)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = app->findChild<QPushButton*>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), c.text);
        button->click();
        EXPECT_EQ(app->current_frame_name, c.view);
        // Read after the click, since the click may have replaced the instance in the slot.
        const auto [shown, book] = c.slot(*app);
        ASSERT_TRUE(shown);
        EXPECT_EQ(book, current);
        for (const auto& other : cases) {
            QWidget* view = other.slot(*app).first;
            // Both sides are truth values: the slot just clicked must be visible and the others
            // not. A view that has not been built yet counts as not visible, so the first pass
            // works with three empty slots.
            EXPECT_EQ(view && view->isVisibleTo(app.get()), view == shown) << other.button;
        }
    }
    // Any other name shows nothing.
    app->select_frame_by_name(QStringLiteral("none"));
    // The views may still exist here. What matters is that none is visible after an unknown name.
    for (const auto& c : cases) {
        QWidget* view = c.slot(*app).first;
        EXPECT_FALSE(view && view->isVisibleTo(app.get())) << c.button;
    }
}

TEST_F(AppTest, CreatingABookMakesItCurrentAndRebuildsTheChosenView) {
    auto app = start();
    // Chosen while there is no book, so the test can tell whether creating one keeps the choice or
    // falls back to the journal.
    app->select_frame_by_name(QStringLiteral("ledger"));
    dialogs.text_answers = {QStringLiteral("A")};
    app->create_new_book();
    EXPECT_EQ(dialogs.take(),
              (QStringList{QStringLiteral("text|新規帳簿作成|新しい帳簿の名前を入力してください:"),
                           QStringLiteral("information|成功|新しい帳簿 'A' を作成しました。")}));
    EXPECT_EQ(app->current_book_name, QStringLiteral("A"));
    // A new book does not start empty: ten accounts are created along with it.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")), 10);
    ASSERT_TRUE(app->ledger_frame);
    EXPECT_EQ(app->ledger_frame->book_id, app->current_book_id);
    EXPECT_EQ(selector_items(*app), QStringList{QStringLiteral("A")});
    EXPECT_EQ(app->book_selector->currentText(), QStringLiteral("A"));
    // One book is still below the limit. The second one, created next, turns the button off.
    EXPECT_TRUE(app->new_book_button->isEnabled());

    dialogs.text_answers = {QStringLiteral("B")};
    app->create_new_book();
    EXPECT_EQ(app->current_book_name, QStringLiteral("B"));
    EXPECT_FALSE(app->new_book_button->isEnabled());
    EXPECT_FALSE(app->info_label->isHidden());
}

TEST_F(AppTest, CancelEmptyAndDuplicateNamesCreateNothing) {
    db.create_book(QStringLiteral("A"));
    auto app = start();
    const QString before = db.snapshot();
    // One answer per call: a cancelled prompt, an empty name and a name already in use.
    dialogs.text_answers = {std::nullopt, QString(), QStringLiteral("A")};
    app->create_new_book();
    app->create_new_book();
    app->create_new_book();
    const QStringList shown = dialogs.take();
    EXPECT_EQ(shown.last(), QStringLiteral("error|エラー|帳簿名 'A' は既に使用されています。"));
    // Three prompts and one error make four, so the cancelled and the empty answer ended without a
    // message.
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(AppTest, ADatabaseErrorWhileCreatingRollsBackAndSaysSo) {
    auto app = start();
    // The trigger lets other accounts through and aborts at code 525, so creation fails in the
    // middle of its inserts. The unchanged snapshot then proves that what came before was undone.
    db.exec(
        QStringLiteral("CREATE TRIGGER block AFTER INSERT ON accounts WHEN NEW.code = 525 "
                       "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    const QString before = db.snapshot();
    dialogs.text_answers = {QStringLiteral("A")};
    app->create_new_book();
    EXPECT_EQ(dialogs.take().last(),
              QStringLiteral("error|データベースエラー|帳簿の作成に失敗しました: blocked"));
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_FALSE(app->current_book_id);
}

TEST_F(AppTest, DeletingTheOnlyBookShowsTheNoBookMessage) {
    db.create_book(QStringLiteral("A"));
    auto app = start();
    // The first deletion is declined and the second confirmed. The book count between the two
    // calls checks that a no deletes nothing.
    dialogs.yes_no_answers = {false, true};
    app->delete_current_book();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 1);
    app->delete_current_book();
    EXPECT_EQ(
        dialogs.take(),
        (QStringList{
            QStringLiteral(
                "question-warning|帳簿の削除|本当に帳簿「A」を削除しますか？\n\n"
                "関連する全ての勘定科目や仕訳データも完全に削除され、この操作は元に戻せません。"),
            QStringLiteral(
                "question-warning|帳簿の削除|本当に帳簿「A」を削除しますか？\n\n"
                "関連する全ての勘定科目や仕訳データも完全に削除され、この操作は元に戻せません。"),
            QStringLiteral("information|成功|帳簿「A」を削除しました。")}));
    // One label for two calls: the backup is made after the yes, not before the question.
    EXPECT_EQ(dialogs.busy_labels, QStringList{QStringLiteral("バックアップを作成しています...")});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")), 0);
    EXPECT_EQ(app->book_selector->currentText(), QStringLiteral("帳簿がありません"));
    EXPECT_EQ(app->book_selector->count(), 0);
    EXPECT_TRUE(app->no_book_frame);
    EXPECT_TRUE(app->new_book_button->isEnabled());
    EXPECT_TRUE(app->info_label->isHidden());

    // With no book left the App warns at once and does not ask for a confirmation.
    app->delete_current_book();
    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral("warning|エラー|削除対象の帳簿がありません。")});
}

TEST_F(AppTest, DeletingKeepsTheChosenViewForTheNextBook) {
    db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (1, 'A'), (2, 'B')"));
    auto app = start();
    app->select_frame_by_name(QStringLiteral("ledger"));
    dialogs.yes_no_answers = {true};
    app->delete_current_book();
    // The remaining book becomes current by itself, without a pick in the selector.
    EXPECT_EQ(app->current_book_id, BookId{2});
    EXPECT_EQ(app->book_selector->currentText(), QStringLiteral("B"));
    ASSERT_TRUE(app->ledger_frame);
    EXPECT_EQ(app->ledger_frame->book_id, BookId{2});
    // The journal frame built at start may still exist, but it must not be visible beside the
    // ledger.
    EXPECT_FALSE(app->journal_frame && app->journal_frame->isVisibleTo(app.get()));

    // The chosen view survives the no-book message too.
    dialogs.yes_no_answers = {true};
    app->delete_current_book();
    EXPECT_TRUE(app->no_book_frame);
    // The ledger was chosen two steps earlier and no view has been selected since, so finding it
    // for book C shows that the choice was kept throughout.
    dialogs.text_answers = {QStringLiteral("C")};
    app->create_new_book();
    ASSERT_TRUE(app->ledger_frame);
    EXPECT_EQ(app->ledger_frame->book_id, app->current_book_id);
    EXPECT_FALSE(app->no_book_frame);
}

// The side files (templates, import settings, the statements' settings) are files of their own,
// so the book goes first and their rows after: a failure there leaves the deletion standing. A
// book made with an id that still has rows (one a restore took away) starts without them, even
// under the same name.
TEST_F(AppTest, ABooksSideFileRowsGoWithItAndABookMadeLaterStartsWithoutAny) {
    const QString path = templates::templates_path(db.path());
    const templates::TemplateContent rent{QStringLiteral("家賃"), {}, {}};
    // Stores one row in each of the three side files under the given id and name. Its assertions
    // leave only this function, not the test.
    const auto keep = [&](BookId id, const QString& book_name) {
        const storage::BookKey book{id, book_name};
        ASSERT_TRUE(templates::save_template(path, book, QStringLiteral("家賃"), rent,
                                             templates::IfNameTaken::refuse, {})
                        .ok());
        ASSERT_TRUE(importing::save_rule(importing::import_settings_path(db.path()), book,
                                         {QStringLiteral("家賃"), QStringLiteral("525")}, {})
                        .ok());
        ASSERT_TRUE(
            statements::save_first_month(statements::settings_path(db.path()), book, 4, {}).ok());
    };
    // Opens the file read-only, so a check cannot create or change it. COUNT(*) yields exactly one
    // row even for an empty table, so a single step is enough.
    const auto count = [](const QString& file, const char* sql) {
        SQLite::Database conn(file.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(conn, sql);
        query.executeStep();
        return query.getColumn(0).getInt();
    };
    // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
    const auto kept = [&] {
        return count(path, "SELECT COUNT(*) FROM entry_templates") +
               count(importing::import_settings_path(db.path()),
                     "SELECT COUNT(*) FROM import_rules") +
               count(statements::settings_path(db.path()), "SELECT COUNT(*) FROM fiscal_years");
    };
    const BookId a = db.create_book(QStringLiteral("A"));
    keep(a, QStringLiteral("A"));
    auto app = start();
    dialogs.yes_no_answers = {true};
    app->delete_current_book();
    EXPECT_EQ(kept(), 0);

    // The rows have to be stored under the id the next book will get, before that book exists. If
    // the deleted book had id 1, that is 2, and the ASSERT after the creation confirms it.
    const BookId next{raw(a) + 1};
    keep(next, QStringLiteral("B"));
    dialogs.text_answers = {QStringLiteral("B")};
    app->create_new_book();
    ASSERT_EQ(app->current_book_id, next);
    // The rows had the new book's id and also its name, so matching on both would not have told
    // them apart. Creation has to clear them.
    EXPECT_EQ(kept(), 0);
    // Question and success message of the deletion, then prompt and success message of the
    // creation.
    EXPECT_EQ(dialogs.take().size(), 4);

    ASSERT_TRUE(QFile::remove(path));
    // A folder in place of the templates file cannot be opened as a database, so removing the
    // templates must fail while the book itself can still be deleted.
    ASSERT_TRUE(QDir().mkdir(path));
    dialogs.yes_no_answers = {true};
    app->delete_current_book();
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM books")), 0);
    EXPECT_EQ(dialogs.take(),
              (QStringList{
                  QStringLiteral("question-warning|帳簿の削除|本当に帳簿「B」を削除しますか？\n\n"
                                 "関連する全ての勘定科目や仕訳データも完全に削除され、"
                                 "この操作は元に戻せません。"),
                  QStringLiteral("information|成功|帳簿「B」を削除しました。")}));
    // The user is told that the deletion succeeded, which is true of the book. The failure in the
    // side file goes to the diagnostics.
    const QStringList errors = dialogs.diagnostics.filter(QStringLiteral("DBエラー"));
    ASSERT_EQ(errors.size(), 1) << dialogs.diagnostics.join("\n").toStdString();
    EXPECT_TRUE(
        errors[0].startsWith(QStringLiteral("DBエラー: テンプレートの削除に失敗しました: ")));
}

// Every window kept for the book (each of App's entry points) goes when the book changes under it,
// whichever view is shown then: a window left open would show the figures of a book that is gone,
// or of another book that took its id.
TEST(AppBookWindows, EveryPerBookWindowClosesOnEveryChangeOfBook) {
    // One complete set of database, dialogs and App, so that no combination inherits state from
    // the one before. The App comes last and is therefore destroyed first.
    struct Case {
        TempDatabase db;
        ScriptedDialogs dialogs;
        std::unique_ptr<App> app;
    };
    // Each opener goes through the App's own entry point and returns a guarded pointer, which
    // becomes null once the window is destroyed.
    const struct {
        const char* why;
        std::function<QPointer<QWidget>(Case&)> open;
    } windows[] = {
        {"the search",
         [](Case& c) {
             c.app->journal_frame->open_search_window();
             return QPointer<QWidget>(c.app->openers->search_window.data());
         }},
        {"the templates",
         [](Case& c) {
             c.app->journal_frame->open_template_list();
             return QPointer<QWidget>(c.app->openers->template_window.data());
         }},
        {"the import",
         [](Case& c) {
             const QString file = c.db.dir() + QStringLiteral("/bank.csv");
             QFile csv(file);
             // ASSERT_TRUE cannot be used here: it returns without a value, and this function has
             // to return a pointer.
             EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
             csv.write("date,text,amount\n2024-01-05,rent,100\n2024-01-06,gas,50\n");
             // Closed before the import starts, so that the rows are in the file when it is read.
             csv.close();
             c.dialogs.file_answers.push_back(file);
             c.app->journal_frame->open_import();
             return QPointer<QWidget>(c.app->openers->import_window.data());
         }},
        {"the statements",
         [](Case& c) {
             c.app->open_statements_window();
             return QPointer<QWidget>(c.app->openers->statements_window.data());
         }},
    };
    // Every change starts from books A (1) and B (2) with A current, and must leave some book
    // current, since the ledger is checked afterwards.
    const struct {
        const char* why;
        std::function<void(Case&)> change;
    } changes[] = {
        {"a switch of book", [](Case& c) { c.app->switch_book(QStringLiteral("B")); }},
        {"a restore", [](Case& c) { c.app->reload_after_restore(); }},
        {"a restore that gave the book's id to another book",
         [](Case& c) {
             // Book 1 is replaced by another with the same id, so comparing ids alone would find
             // no change and leave the window open.
             c.db.exec(QStringLiteral("DELETE FROM books WHERE id = 1"));
             c.db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (1, 'C')"));
             c.app->reload_after_restore();
         }},
        {"a deletion of the book",
         [](Case& c) {
             c.dialogs.yes_no_answers = {true};
             c.app->delete_current_book();
         }},
        {"a new book",
         [](Case& c) {
             // Two books are the limit, so B goes first and the new book becomes the second, not
             // the third.
             c.db.exec(QStringLiteral("DELETE FROM books WHERE id = 2"));
             c.dialogs.text_answers = {QStringLiteral("D")};
             c.app->create_new_book();
         }},
        {"a book file opened over the book",
         [](Case& c) {
             const QString file = c.db.dir() + QStringLiteral("/a.accbook");
             {
                 // The block ends the connection, so the file is complete before the App opens it.
                 SQLite::Database book_file(storage::utf8(file),
                                            SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                 book_file.exec(storage::book_tables_sql(storage::AccountKeyOnLines::plain));
                 book_file.exec("INSERT INTO books VALUES (1, 'A')");
             }
             c.dialogs.file_answers.push_back(file);
             // The file holds a book named A like the current one, so the open asks before it
             // overwrites, and the yes lets it go on.
             c.dialogs.yes_no_answers = {true};
             c.app->_on_open();
         }},
    };
    // Four windows and six changes give 24 combinations, each with a Case of its own.
    for (const auto& window : windows) {
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(window.why) + " after " + change.why);
            Case c;
            c.db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (1, 'A'), (2, 'B')"));
            c.app = std::make_unique<App>(ViewContext{c.db.path(), &c.dialogs});
            // The windows belong to the current book, and several changes are aimed at book 1, so
            // the start must have settled on it.
            ASSERT_EQ(c.app->current_book_id, BookId{1});
            const QPointer<QWidget> opened = window.open(c);
            ASSERT_TRUE(opened);
            // Another view is shown while the window stays open.
            c.app->select_frame_by_name(QStringLiteral("ledger"));
            // Changing the view must not close the window. If it did, the null pointer found after
            // the change of book would prove nothing.
            ASSERT_TRUE(opened);
            c.dialogs.take();
            change.change(c);
            // Null means destroyed. A window that was only hidden would still be held by the
            // pointer and fail here.
            EXPECT_TRUE(opened.isNull());
            EXPECT_EQ(c.app->current_frame_name, QStringLiteral("ledger"));
            ASSERT_TRUE(c.app->ledger_frame);
            EXPECT_EQ(c.app->ledger_frame->book_id, c.app->current_book_id);
        }
    }
}

TEST_F(AppTest, PickingBooksSwitchesAndPickingTheCurrentOneRebuildsNothing) {
    db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (1, 'A'), (2, 'B')"));
    auto app = start();
    QPointer<JournalFrame> shown = app->journal_frame;
    pick(*app, QStringLiteral("A"));
    // The same instance is still there, so nothing a user had entered in the view is lost by
    // picking the current book again.
    EXPECT_EQ(app->journal_frame, shown);
    pick(*app, QStringLiteral("B"));
    EXPECT_EQ(app->current_book_id, BookId{2});
    EXPECT_EQ(app->current_book_name, QStringLiteral("B"));
    // After a real switch the old frame must be destroyed, not kept behind the new one.
    EXPECT_FALSE(shown);
    ASSERT_TRUE(app->journal_frame);
    EXPECT_EQ(app->journal_frame->book_id, BookId{2});
}

TEST_F(AppTest, TypedTextInTheSelectorIsNeverAPick) {
    db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (1, 'A'), (2, 'B')"));
    auto app = start();
    app->show();
    app->book_selector->setFocus();
    // Selects the old text so that the typed B replaces it and the field holds exactly the name of
    // an existing book.
    app->book_selector->lineEdit()->selectAll();
    QTest::keyClicks(app->book_selector->lineEdit(), QStringLiteral("B"));
    QTest::keyClick(app->book_selector->lineEdit(), Qt::Key_Return);
    // Typing a listed name and pressing Return still does not switch. Only a choice from the list
    // counts as a pick.
    EXPECT_EQ(app->current_book_id, BookId{1});
    EXPECT_EQ(selector_items(*app), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    QTest::keyClicks(app->book_selector->lineEdit(), QStringLiteral("zzz"));
    QTest::keyClick(app->book_selector->lineEdit(), Qt::Key_Return);
    // An editable QComboBox adds typed text as a new entry on Return by default, so an unknown
    // name would otherwise appear as a book.
    EXPECT_EQ(app->book_selector->count(), 2);
}

TEST_F(AppTest, SwitchErrorsGoToStandardOutput) {
    db.create_book(QStringLiteral("A"));
    // Started while the tables are intact, so that the errors come from the two calls below and
    // not from the start.
    auto app = start();
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    db.exec(QStringLiteral("ALTER TABLE books RENAME TO books_gone"));
    app->switch_book(QStringLiteral("A"));
    app->update_book_creation_widgets();
    // One line per call: both read the books table, which no longer exists under that name.
    EXPECT_EQ(dialogs.diagnostics.size(), 2);
    for (const auto& line : dialogs.diagnostics) {
        EXPECT_EQ(line, QStringLiteral("DBエラー: no such table: books"));
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(AppTest, TheLimitHintShowsItsWholeTextOnHoverAndGoesOnLeave) {
    // The hint is visible only at the limit, so two books are needed before it can be hovered.
    db.exec(QStringLiteral("INSERT INTO books (name) VALUES ('A'), ('B')"));
    auto app = start();
    app->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get()));
    // The event is built and sent directly, so the test does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(app->info_label, &enter);
    ASSERT_TRUE(app->info_tooltip->tooltip_window);
    auto* label = app->info_tooltip->tooltip_window->findChild<QLabel*>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("作成できる帳簿は2つまでです。"));
    // The label must be at least as wide as its text needs, or the end of the sentence would be
    // cut off.
    EXPECT_GE(label->width(), label->sizeHint().width());
    // The tooltip sits 5 pixels right of and 25 below the hint's top left corner: a hint at (300,
    // 600) on the screen puts it at (305, 625).
    EXPECT_EQ(app->info_tooltip->tooltip_window->pos(),
              app->info_label->mapToGlobal(QPoint(0, 0)) + QPoint(5, 25));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(app->info_label, &leave);
    // Leaving must clear the pointer as well, since it is what tells whether a tooltip is open.
    EXPECT_FALSE(app->info_tooltip->tooltip_window);
}

}  // namespace
