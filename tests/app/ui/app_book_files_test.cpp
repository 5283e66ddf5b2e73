/*
 * Runs App's save-as and open handlers against a temporary database and real book files, then
 * checks the dialogs shown, the stored rows and the selector. A test queues its answers in
 * ScriptedDialogs before it calls a handler, and afterwards reads what the handler showed from the
 * same object. Where a handler must leave the data alone, db.snapshot() is taken before and
 * compared after. The test of the stop button swaps in a dialog object that runs Qt's real
 * progress box, because a scripted one has no button to press.
 */
#include "app/ui/app.h"
#include "app/ui/book_selector.h"
#include "backup/snapshots.h"

#include "storage/database.h"
#include "storage/schema.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/qt_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

using testing_support::TempDatabase;

// Reads the entries by index, so a comparison with the result checks their order as well as their
// names.
QStringList selector_items(const App& app) {
    QStringList items;
    for (int i = 0; i < app.book_selector->count(); ++i)
        items << app.book_selector->itemText(i);
    return items;
}

// Writes a book file as a database of its own: the book tables first, then the caller's rows. The
// connection closes on return, so App opens a finished file.
void make_file(const QString& path, const std::string& sql) {
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(storage::book_tables_sql(storage::AccountKeyOnLines::plain));
    // With an empty sql the tables stay without rows, which is how a test gets a valid file that
    // holds no book.
    db.exec(sql);
}

// Scripted answers around Qt's own progress box, so that a test can press its button.
class RealProgressBox : public Dialogs {
  public:
    // Keeps a reference and does not own the object, so the ScriptedDialogs must outlive this box
    // and any App that uses it.
    explicit RealProgressBox(ScriptedDialogs& scripted) : scripted_(scripted) {}
    // This and the other overrides except run_busy hand the call on unchanged, so answers still
    // come from the scripted queues and the calls are still recorded there.
    void message(QWidget* owner, MessageKind kind, const QString& title,
                 const QString& text) override {
        scripted_.message(owner, kind, title, text);
    }
    bool ask_yes_no(QWidget* owner, const QString& title, const QString& text,
                    bool warning_icon) override {
        return scripted_.ask_yes_no(owner, title, text, warning_icon);
    }
    std::optional<QString> open_file(QWidget* owner, const QString& title,
                                     const QList<FileType>& types) override {
        return scripted_.open_file(owner, title, types);
    }
    std::optional<QString> save_file(QWidget* owner, const QString& title,
                                     const QList<FileType>& types, const QString& default_extension,
                                     const QString& proposed_name) override {
        return scripted_.save_file(owner, title, types, default_extension, proposed_name);
    }
    std::optional<QString> get_text(QWidget* owner, const QString& title, const QString& prompt,
                                    const QString& initial_text) override {
        return scripted_.get_text(owner, title, prompt, initial_text);
    }
    void diagnostic(const QString& line) override { scripted_.diagnostic(line); }
    // Goes to Qt's dialogs instead of the scripted ones, so the work runs under a real
    // QProgressDialog whose button can be clicked from the event loop.
    void run_busy(QWidget* owner, const QString& label, Stoppable stoppable,
                  const std::function<void(BusyProgress&)>& work) override {
        real_.run_busy(owner, label, stoppable, work);
    }

  private:
    ScriptedDialogs& scripted_;
    QtDialogs real_;
};

// Starts every test with one stored book, 帳簿A, and an App that has it as its current book.
class AppBookFilesTest : public ::testing::Test {
  protected:
    TempDatabase db;
    // Stored while the fixture is constructed, before SetUp builds the App, so the App finds it at
    // start. It needs db and so has to be declared after it.
    BookId first = db.create_book(QStringLiteral("帳簿A"));
    ScriptedDialogs dialogs;
    RealProgressBox real_box{dialogs};
    QTemporaryDir files;
    // Declared last so that it is destroyed first: the App holds a pointer to the dialogs and
    // works on the database, and both must still exist while it goes.
    std::unique_ptr<App> app;

    void SetUp() override {
        app = std::make_unique<App>(ViewContext{db.path(), &dialogs});
        // Drops whatever the start showed, so that a test can count its own dialogs from zero.
        dialogs.take();
    }
    // Gives a path inside the temporary folder and creates nothing, so a test can check afterwards
    // whether the file came into being.
    QString file(const char* name) const { return files.filePath(QString::fromUtf8(name)); }
};

// The entry take() returns for the overwrite question: kind, title and text joined by bars.
const QString SAME_NAME_QUESTION = QStringLiteral(
    "question-warning|上書き確認|アプリ内に同じ名前の帳簿「帳簿A」が既に存在します。"
    "ファイルの内容で上書きしますか？この操作は元に戻せません。");

TEST_F(AppBookFilesTest, SaveAsAsksForABookFileAndReportsWithoutAnOwner) {
    const QString path = file("a.accbook");
    dialogs.file_answers.push_back(path);
    app->_on_save_as();
    // The file dialog and the closing message are two entries of the same list, in the order they
    // were shown.
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[0].kind, QStringLiteral("save"));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("名前を付けて保存"));
    EXPECT_EQ(dialogs.last_default_extension, QStringLiteral(".accbook"));
    ASSERT_EQ(dialogs.last_file_types.size(), 2);
    EXPECT_EQ(dialogs.last_file_types[0].name, QStringLiteral("会計帳簿ファイル"));
    EXPECT_EQ(dialogs.last_file_types[0].pattern, QStringLiteral("*.accbook"));
    EXPECT_EQ(dialogs.last_file_types[1].name, QStringLiteral("すべてのファイル"));
    EXPECT_EQ(dialogs.last_file_types[1].pattern, QStringLiteral("*.*"));
    EXPECT_EQ(dialogs.shown[1].owner, nullptr);
    // take() empties the list, so the checks that index dialogs.shown have to come before it. The
    // busy labels are kept apart and can still be read afterwards.
    EXPECT_EQ(dialogs.take().last(),
              QStringLiteral("information|成功|帳簿「帳簿A」が正常に保存されました。"));
    EXPECT_EQ(dialogs.busy_labels, QStringList{QStringLiteral("帳簿ファイルを保存しています...")});
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(AppBookFilesTest, SaveAsFailureIsShownWithoutAnOwner) {
    // Takes away a table the export reads, so the save fails after the user has already chosen a
    // path.
    db.exec(QStringLiteral("DROP TABLE journal_entries"));
    dialogs.file_answers.push_back(file("a.accbook"));
    app->_on_save_as();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].owner, nullptr);
    EXPECT_EQ(dialogs.take().last(),
              QStringLiteral("error|エクスポートエラー|データベースファイルの作成に失敗しました: "
                             "no such table: app.journal_entries"));
    // A failed save must not leave a partly written file at the chosen path.
    EXPECT_FALSE(QFile::exists(file("a.accbook")));
}

TEST_F(AppBookFilesTest, SavingWithoutABookWarnsAndWritesNothing) {
    // The App from SetUp already holds 帳簿A as current, so emptying the table is not enough: a
    // second App is built to start without a book.
    db.exec(QStringLiteral("DELETE FROM books"));
    app = std::make_unique<App>(ViewContext{db.path(), &dialogs});
    dialogs.take();
    // A start without books also writes a diagnostic line. It is cleared here so that the later
    // check sees what the save itself wrote.
    dialogs.diagnostics.clear();
    ASSERT_FALSE(app->current_book_id);
    const QString before = db.snapshot();

    app->_on_save_as();
    // One entry means that the warning came instead of the file dialog, not after it. No file
    // answer is queued for this test either.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].owner, nullptr);
    EXPECT_EQ(dialogs.take(),
              QStringList{QStringLiteral("warning|エラー|保存対象の帳簿がありません。")});
    EXPECT_EQ(dialogs.diagnostics, QStringList());
    EXPECT_EQ(dialogs.busy_labels, QStringList());
    // Looks for entries of any type in the folder, so a file under an unexpected name would be
    // noticed too.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(AppBookFilesTest, CancelledDialogsOnlyWriteALine) {
    // An answer of nullopt stands for a dialog the user closed without choosing a file.
    dialogs.file_answers.push_back(std::nullopt);
    app->_on_save_as();
    dialogs.file_answers.push_back(std::nullopt);
    app->_on_open();
    EXPECT_EQ(dialogs.diagnostics,
              (QStringList{QStringLiteral("保存がキャンセルされました。"),
                           QStringLiteral("ファイル選択がキャンセルされました。")}));
    // Nothing was taken between the two calls, so entry 0 is the save dialog and entry 1 the open
    // dialog.
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("開く"));
    EXPECT_EQ(dialogs.last_file_types.size(), 2);
    EXPECT_EQ(dialogs.busy_labels, QStringList());
}

TEST_F(AppBookFilesTest, OpeningANewBookMakesItCurrentAndListsItLast) {
    const QString path = file("b.accbook");
    // The file gives its book the id 1. The id is not carried over: the check at the end wants one
    // above that of 帳簿A.
    make_file(path, "INSERT INTO books VALUES (1, '帳簿B');");
    dialogs.file_answers.push_back(path);
    app->_on_open();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].owner, app.get());
    EXPECT_EQ(dialogs.take().last(),
              QStringLiteral("information|成功|帳簿「帳簿B」を正常にインポートしました。"));
    EXPECT_EQ(dialogs.busy_labels,
              QStringList{QStringLiteral("帳簿ファイルを読み込んでいます...")});
    // The selector must list the new book without a restart, after the one that was there.
    EXPECT_EQ(selector_items(*app), (QStringList{"帳簿A", "帳簿B"}));
    EXPECT_EQ(app->book_selector->currentText(), QStringLiteral("帳簿B"));
    EXPECT_EQ(app->current_book_name, QStringLiteral("帳簿B"));
    ASSERT_TRUE(app->current_book_id);
    EXPECT_GT(raw(*app->current_book_id), raw(first));
    // Two books now: the create button obeys the limit.
    EXPECT_FALSE(app->new_book_button->isEnabled());
}

TEST_F(AppBookFilesTest, OpeningTheCurrentBooksNameAsksFirst) {
    const QString path = file("a.accbook");
    make_file(path, "INSERT INTO books VALUES (1, '帳簿A');");
    const QString before = db.snapshot();

    dialogs.file_answers.push_back(path);
    // First round: the answer is no, so the question is the last thing shown and neither the
    // database nor the current book may change.
    dialogs.yes_no_answers.push_back(false);
    app->_on_open();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].owner, app.get());
    EXPECT_EQ(dialogs.take().last(), SAME_NAME_QUESTION);
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(app->current_book_id, first);

    dialogs.file_answers.push_back(path);
    // Second round with the same file and a yes. The list was emptied in between, so the three
    // entries expected below belong to this round alone.
    dialogs.yes_no_answers.push_back(true);
    app->_on_open();
    EXPECT_EQ(dialogs.take(),
              (QStringList{
                  QStringLiteral("open|開く|"), SAME_NAME_QUESTION,
                  QStringLiteral("information|成功|帳簿「帳簿A」を正常にインポートしました。")}));
    ASSERT_TRUE(app->current_book_id);
    // The replacing book gets a new id although it has the old name, so code that kept the old id
    // would no longer find the book.
    EXPECT_GT(raw(*app->current_book_id), raw(first));
    EXPECT_EQ(selector_items(*app), QStringList{"帳簿A"});
    // The file brought no accounts, so a count of 0 shows that the old book's accounts were not
    // merged into the new one.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")), 0);
    EXPECT_TRUE(app->new_book_button->isEnabled());
    // Only the はい took a snapshot, in a progress box of its own.
    EXPECT_EQ(dialogs.busy_labels,
              (QStringList{QStringLiteral("帳簿ファイルを読み込んでいます..."),
                           QStringLiteral("帳簿ファイルを読み込んでいます..."),
                           QStringLiteral("バックアップを作成しています...")}));
    // Only the はい replaced anything, and the book it replaced was kept first.
    const auto snapshots = backup::list_snapshots(db.path());
    // Two opens but one snapshot: the round answered with no must not have made any.
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].reason, backup::Reason::before_replace);
    ASSERT_EQ(snapshots[0].books.size(), 1u);
    EXPECT_EQ(snapshots[0].books[0].name, QStringLiteral("帳簿A"));
}

TEST_F(AppBookFilesTest, WithoutASnapshotReplacingAsksWhetherToGoOn) {
    const QString path = file("a.accbook");
    make_file(path, "INSERT INTO books VALUES (1, '帳簿A');");
    // An ordinary file is put where the snapshot folder belongs, so the folder cannot be created
    // and the backup before the replacement fails.
    QFile blocker(backup::snapshot_dir(db.path()));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString before = db.snapshot();
    dialogs.file_answers.push_back(path);
    // The first answer agrees to the overwrite, the second declines to go on without a backup.
    dialogs.yes_no_answers = {true, false};
    app->_on_open();
    const QStringList shown = dialogs.take();
    // The three entries are the file dialog, the overwrite question and the backup question. No
    // error or success message may follow the refusal.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[2].startsWith(QStringLiteral("question-warning|バックアップ確認|")));
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(AppBookFilesTest, OpeningWithTwoBooksAddsAThirdAndKeepsCreationDisabled) {
    db.create_book(QStringLiteral("帳簿B"));
    const QString path = file("c.accbook");
    make_file(path, "INSERT INTO books VALUES (1, '帳簿C');");
    // The second book was stored behind the App's back, so the button is brought up to date by
    // hand before the open.
    app->update_book_creation_widgets();
    dialogs.file_answers.push_back(path);
    app->_on_open();
    // Opening a file is not held to the limit of two books that disables the create button, so a
    // third one is accepted.
    EXPECT_EQ(selector_items(*app), (QStringList{"帳簿A", "帳簿B", "帳簿C"}));
    EXPECT_EQ(app->current_book_name, QStringLiteral("帳簿C"));
    EXPECT_FALSE(app->new_book_button->isEnabled());
}

// The progress box of an open has a 中止 button; pressing it stops the open as if it had never
// begun, without a message.
TEST_F(AppBookFilesTest, TheStopButtonOfTheProgressBoxStopsAnOpen) {
    const QString path = file("a.accbook");
    // The file has the current book's name, which would normally bring up the overwrite question.
    // No answer is queued for it, because the stop has to take effect earlier.
    make_file(path, "INSERT INTO books VALUES (1, '帳簿A');");
    // Posts a balanced entry, 5 on each side, so that the snapshot comparison also covers journal
    // data an open could have replaced.
    db.post(first, QStringLiteral("2024-01-05"), QStringLiteral("残るべき仕訳"),
            {{"debit", 101, 5}, {"credit", 401, 5}});
    const QString before = db.snapshot();
    // The App from SetUp uses the scripted dialogs, so a new one is built around the real progress
    // box.
    app = std::make_unique<App>(ViewContext{db.path(), &real_box});
    dialogs.take();

    // Presses the box's only button as soon as the box exists, shown or not yet.
    QStringList buttons;
    QTimer presser;
    // With an interval of 0 the timer fires whenever events are processed, which includes the time
    // _on_open spends inside the progress box.
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* box = app->findChild<QProgressDialog*>(QStringLiteral("busy_box"));
        if (!box) return;
        // Stopped before the click, since handling the click may process events again and would
        // otherwise run this function a second time.
        presser.stop();
        const auto found = box->findChildren<QPushButton*>();
        for (auto* button : found)
            buttons << button->text();
        // Clicks only when there is exactly one button. With another number the texts gathered
        // above make the comparison below fail and show what was found.
        if (found.size() == 1) found.front()->click();
    });
    // Has to start before _on_open, which does not return until the open has ended.
    presser.start();
    dialogs.file_answers.push_back(path);
    app->_on_open();
    // If no box ever appeared the timer is still running here, and it must not fire into the
    // checks.
    presser.stop();

    EXPECT_EQ(buttons, QStringList{QStringLiteral("中止")});
    // The file dialog is the only entry: no question, no error and no success message came after
    // the stop.
    EXPECT_EQ(dialogs.take(), QStringList{QStringLiteral("open|開く|")});
    EXPECT_EQ(db.snapshot(), before);
    EXPECT_EQ(app->current_book_id, first);
    EXPECT_EQ(selector_items(*app), QStringList{"帳簿A"});
    EXPECT_EQ(app->findChild<QProgressDialog*>(QStringLiteral("busy_box")), nullptr);
}

TEST_F(AppBookFilesTest, FailuresAreOwnedByTheMainWindowAndChangeNothing) {
    const QString no_book = file("none.accbook");
    make_file(no_book, "");
    const QString garbage = file("garbage.accbook");
    {
        // The inner scope closes the file, so its bytes are on disk before the App opens it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2048 bytes of x do not begin with the SQLite header, so the library itself rejects the
        // file, and its text ends up in the message.
        f.write(QByteArray(2048, 'x'));
    }
    const QString before = db.snapshot();
    const struct {
        QString path;
        QString expected;
    } cases[] = {
        {no_book,
         QStringLiteral(
             "error|インポートエラー|インポート対象のファイルに帳簿データが見つかりません。")},
        {garbage, QStringLiteral("error|インポートエラー|データのインポートに失敗しました: "
                                 "file is not a database")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialogs.file_answers.push_back(c.path);
        app->_on_open();
        // The count starts from zero for each case because take() below empties the list at the
        // end of the previous one.
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.shown[1].owner, app.get());
        EXPECT_EQ(dialogs.take().last(), c.expected);
        EXPECT_EQ(db.snapshot(), before);
        EXPECT_EQ(app->current_book_id, first);
        EXPECT_EQ(selector_items(*app), QStringList{"帳簿A"});
    }
}

}  // namespace
