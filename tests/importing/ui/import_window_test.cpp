/*
 * Drives the CSV import window from the file dialog to the entries in the book, with scripted
 * dialogs answering in place of a user. A test writes a file, calls start() to open it, changes
 * mapping or rows through the window's own widgets and model, and then compares the dialogs
 * recorded, the rows shown and the database. Planning the rows goes on after a mapping change, so
 * a test has to wait with settled() before it trusts row states. A closed window stays findable
 * under master until flush_deletes() has run. The cases cover bank statements, the program's own
 * journal export, unreadable files, choices made by hand and long statements.
 */
#include "importing/ui/import_window.h"

#include "backup/snapshots.h"
#include "importing/import_store.h"
#include "importing/ui/import_entry_points.h"
#include "importing/ui/import_rows_model.h"
#include "journal/ui/journal_frame.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "support/ui_shell.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// Qt destroys an object passed to deleteLater() when its DeferredDelete event is delivered. No
// event loop is running between the steps of a test, so the event is pushed through here;
// otherwise findChild() could still return a window that has closed.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The code page is asked for by its Windows name because the statement contains ①, which CP932 has
// and plain Shift_JIS lacks. Looking up a codec by name depends on what the Qt build supports.
QByteArray cp932(const QString& text) {
    QStringEncoder encoder("windows-31j");
    return encoder.encode(text);
}

// The order of the members matters: shell keeps a pointer to dialogs and ctx refers into shell.
// Members are destroyed in reverse, so master and the windows below it go first, while the context
// and the dialogs still exist.
class ImportWindowTest : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    TestShell shell{{db.path(), &dialogs}};
    const ViewContext& ctx = shell.ctx;
    QWidget master;
    int imported_calls = 0;

    // The QFile is closed by its destructor on return, which flushes the bytes before the caller
    // hands the path to the import.
    QString write_file(const QString& name, const QByteArray& bytes) {
        const QString path = db.dir() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Returns null when the file was refused and no window opened, so callers assert on the
    // result. The dialogs recorded on the way are left in place: a test either compares them or
    // discards them with take() before its own steps.
    ImportWindow* start(const QString& path) {
        dialogs.file_answers.push_back(path);
        ctx.entry_points->open_import(&master, book, [this] { ++imported_calls; });
        // The rows follow the first paint, and the book is read for them on the pool.
        QCoreApplication::processEvents();
        auto* w = master.findChild<ImportWindow*>(QStringLiteral("ImportWindow"));
        if (w) {
            EXPECT_TRUE(settled(w));
        }
        return w;
    }
    // Keeps the event loop turning until the window reports idle, and gives false if that does not
    // happen within Qt's default timeout.
    static bool settled(ImportWindow* w) {
        return QTest::qWaitFor([w] { return w->idle(); });
    }
    QString cell(ImportWindow* w, int row, int column) const {
        return w->rows_model->index(row, column).data().toString();
    }
    static bool checked(ImportWindow* w, int row) {
        return w->rows_model->index(row, ImportRowsModel::DATE).data(Qt::CheckStateRole).toInt() ==
               Qt::Checked;
    }
    // Goes through setData() with the check state role, the route a click in the grid takes, so
    // the window counts it as a choice made by hand.
    static void uncheck(ImportWindow* w, int row) {
        w->rows_model->setData(w->rows_model->index(row, ImportRowsModel::DATE), Qt::Unchecked,
                               Qt::CheckStateRole);
    }
    // Both ends are included. The selection names column 0 alone, and the Rows flag widens it to
    // whole rows; whatever was selected before is dropped.
    static void select_rows(ImportWindow* w, int first, int last) {
        w->rows_table->selectionModel()->select(
            QItemSelection(w->rows_model->index(first, 0), w->rows_model->index(last, 0)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    std::int64_t entry_count() const {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries"));
    }
};

// A bank's Shift_JIS statement: two lines of its own, the header, three rows and a total.
const QString BANK_STATEMENT = QStringLiteral(
    "普通預金 入出金明細\r\n"
    "口座番号,1234567\r\n"
    "日付,摘要,お預入れ,お引出し,残高\r\n"
    "R6.1.5,ｶ)ﾔﾏﾀﾞｼｮｳｼﾞ ①,\"100,000\",,\"100,000\"\r\n"
    "2024/1/10,ﾃﾞﾝﾜﾘｮｳ,,\"3,300\",\"96,700\"\r\n"
    "2024年1月25日,ﾃﾞﾝﾜﾘｮｳ,,\"3,300\",\"93,400\"\r\n"
    "合計,,\"100,000\",\"6,600\",\r\n");

TEST_F(ImportWindowTest, ImportsAShiftJisStatementAfterASnapshotAndRemembersItsLayout) {
    const QString path = write_file(QStringLiteral("bank.csv"), cp932(BANK_STATEMENT));
    ImportWindow* w = start(path);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("CSV取り込み"));
    EXPECT_EQ(dialogs.take(), QStringList{"open|開く|"});
    EXPECT_EQ(dialogs.last_file_types.size(), 3);
    // The tester watches the model's signals from here on and aborts on an inconsistent one, so it
    // has to be in place before the mapping is changed.
    QAbstractItemModelTester preview_tester(w->preview_table->model(),
                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row 2 of the preview is the header line, so the preview also holds the bank's two lines
    // above it.
    EXPECT_EQ(w->preview_table->model()->index(2, 2).data().toString(), QStringLiteral("お預入れ"));
    QAbstractItemModelTester tester(w->rows_model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(w->first_row_spin->value(), 4) << "found below the bank's own lines";
    EXPECT_EQ(w->account_combo->currentText(), QStringLiteral("102 - 普通預金"));
    ASSERT_EQ(w->rows_model->rowCount(), 4);
    EXPECT_TRUE(cell(w, 3, ImportRowsModel::STATE)
                    .startsWith(QStringLiteral("エラー: 7行目：日付を読めません")));
    w->last_row_spin->setValue(6);
    w->rebuild();
    ASSERT_TRUE(settled(w));
    ASSERT_EQ(w->rows_model->rowCount(), 3);
    EXPECT_EQ(cell(w, 0, ImportRowsModel::DESCRIPTION), QStringLiteral("ｶ)ﾔﾏﾀﾞｼｮｳｼﾞ ①"));
    EXPECT_EQ(cell(w, 0, ImportRowsModel::IN_OR_DEBIT), QStringLiteral("100,000"));
    EXPECT_EQ(cell(w, 1, ImportRowsModel::OUT_OR_CREDIT), QStringLiteral("3,300"));
    EXPECT_EQ(cell(w, 1, ImportRowsModel::STATE),
              QStringLiteral("エラー: 5行目：相手勘定を選んでください。"));

    // A file with errors imports nothing.
    w->import_button->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("入力エラー"));
    dialogs.shown.clear();
    EXPECT_EQ(entry_count(), 0);

    // Choosing an account and making it a rule fills the other row of the same description.
    ASSERT_TRUE(w->rows_model->setData(w->rows_model->index(0, ImportRowsModel::COUNTER_OR_AMOUNT),
                                       QStringLiteral("111")));
    // Typed into the editor the grid opens, as in the entry editor: by code.
    const QModelIndex counter = w->rows_model->index(1, ImportRowsModel::COUNTER_OR_AMOUNT);
    w->rows_table->edit(counter);
    auto* editor = w->rows_table->findChild<QComboBox*>(QStringLiteral("counter_editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditable());
    editor->setEditText(QStringLiteral("521"));
    // Setting the edit text does not store it in the model. The delegate's commitData signal does
    // that, and emitting it stands in for the user leaving the editor.
    Q_EMIT w->rows_table->itemDelegateForColumn(counter.column())->commitData(editor);
    EXPECT_EQ(cell(w, 1, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("521 - 消耗品費"));
    // The rule is made from the current row, so row 1 has to be current before the button is
    // clicked. Row 2 has the same description, ﾃﾞﾝﾜﾘｮｳ, and takes account 521 from the rule
    // without being touched.
    w->rows_table->setCurrentIndex(w->rows_model->index(1, 0));
    w->rule_button->click();
    EXPECT_EQ(cell(w, 2, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("521 - 消耗品費"));
    EXPECT_EQ(cell(w, 2, ImportRowsModel::STATE), QStringLiteral("取込"));

    w->import_button->click();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|3件の仕訳を取り込みました。"});
    EXPECT_EQ(dialogs.busy_labels.last(), QStringLiteral("仕訳を取り込んでいます..."));
    EXPECT_EQ(entry_count(), 3);
    EXPECT_EQ(imported_calls, 1);
    // One import leaves one snapshot, with the reason saying that it belongs to the state before
    // the import.
    const auto snapshots = backup::list_snapshots(db.path());
    ASSERT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(snapshots[0].reason, backup::Reason::before_import);
    flush_deletes();
    EXPECT_EQ(master.findChild<ImportWindow*>(), nullptr) << "closed after success";

    // The same statement again: its layout and rule come back, and every row is a duplicate.
    ImportWindow* again = start(path);
    ASSERT_NE(again, nullptr);
    dialogs.take();
    // The file still has seven lines, so the 6 can only come from the layout remembered at the
    // first import.
    EXPECT_EQ(again->last_row_spin->value(), 6);
    ASSERT_EQ(again->rows_model->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(cell(again, r, ImportRowsModel::STATE), QStringLiteral("重複の可能性"));
        EXPECT_EQ(again->rows_model->index(r, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    }
    // Duplicates start unchecked, and with no row checked there is nothing to import.
    EXPECT_FALSE(again->import_button->isEnabled());
    again->close();
    flush_deletes();
}

TEST_F(ImportWindowTest, BadFilesAreRefusedWithAMessageAndNoWindow) {
    struct Case {
        QByteArray bytes;
        const char* text;
        const char* why;
    };
    // The binary case passes its length because its first byte is NUL, where a plain string
    // conversion would stop and give an empty array. The cut-off case ends in 0x82, the first byte
    // of a two-byte CP932 character whose second byte is absent. The messages name the line at
    // fault where there is one, counted from 1.
    const Case cases[] = {
        {QByteArray("\x00\x01\x02\xFF\xFE\x80", 6),
         "1行目に、文字コード Shift_JIS (CP932) として読めない文字があります。", "binary junk"},
        {cp932(QStringLiteral("日付,摘要\n2024/1/5,")) + '\x82',
         "2行目に、文字コード Shift_JIS (CP932) として読めない文字があります。",
         "a multi-byte character cut off"},
        {"日付,摘要\n2024/1/5,\"open\n", "2行目：この行で始まる引用符（\"）が閉じられていません。",
         "a quote that never closes"},
        {"日付,摘要\n" + QByteArray(10 * 1024 * 1024, 'x'), "2行目：1行が長すぎます。",
         "10 MB on one line"},
        {"", "ファイルが空です。", "an empty file"},
        {"日付,摘要,入金,出金\r\n", "ファイルに見出しのほかの行がありません。", "a header only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Compared again after the refusal: a file that cannot be read must leave the database
        // exactly as it was.
        const QString before = db.snapshot();
        ImportWindow* w = start(write_file(QStringLiteral("bad.csv"), c.bytes));
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(dialogs.take(),
                  (QStringList{"open|開く|", QStringLiteral("warning|インポートエラー|") +
                                                 QString::fromUtf8(c.text)}));
        EXPECT_EQ(db.snapshot(), before);
    }
}

TEST_F(ImportWindowTest, TheJournalOffersItOnItsListAndCtrlIButNotWithoutABook) {
    {
        JournalFrame view(&master, book, ctx);
        master.show();
        QApplication::setActiveWindow(&master);
        const auto actions = view.list_menu->actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.last()->text(), QStringLiteral("CSVから取り込み..."));
        // An empty answer is a user cancelling the file dialog. The record of the dialog is enough
        // to show that the command was reached, and no window has to be cleaned up.
        dialogs.file_answers.push_back(std::nullopt);
        actions.last()->trigger();
        EXPECT_EQ(dialogs.take(), QStringList{"open|開く|"});

        dialogs.file_answers.push_back(std::nullopt);
        QTest::keyClick(&view, Qt::Key_I, Qt::ControlModifier);
        EXPECT_EQ(dialogs.take(), QStringList{"open|開く|"});
    }
    // The first frame went out of scope above, so its shortcut cannot answer this key press.
    // Without a book neither the key nor the direct call may get as far as the file dialog, hence
    // the empty record.
    JournalFrame no_book(&master, std::nullopt, ctx);
    no_book.show();
    QTest::keyClick(&no_book, Qt::Key_I, Qt::ControlModifier);
    WindowSlot<ImportWindow> slot;
    importing::start_import(slot, &no_book, ctx, std::nullopt, {});
    EXPECT_TRUE(dialogs.take().isEmpty());
}

TEST_F(ImportWindowTest, ReadsTheProgramsOwnJournalCsvIntoEntries) {
    const QString path =
        write_file(QStringLiteral("journal.csv"),
                   QByteArray("\xEF\xBB\xBF") +
                       QStringLiteral("仕訳ID,日付,摘要,勘定コード,勘定科目名,借方金額,貸方金額\r\n"
                                      "7,2024-01-05,'=売上,101,現金,1000,\r\n"
                                      "7,2024-01-05,'=売上,401,売上,,1000\r\n")
                           .toUtf8());
    ImportWindow* w = start(path);
    ASSERT_NE(w, nullptr);
    dialogs.take();
    // Journal lines name their own accounts, so there is no statement account to choose.
    EXPECT_FALSE(w->account_combo->isEnabled());
    // Two lines sharing the ID 7 make one entry, shown as one row. The model's columns change
    // meaning with this kind of file: IN_OR_DEBIT holds the debit account and COUNTER_OR_AMOUNT
    // the amount.
    ASSERT_EQ(w->rows_model->rowCount(), 1);
    EXPECT_EQ(w->rows_model->headerData(ImportRowsModel::IN_OR_DEBIT, Qt::Horizontal).toString(),
              QStringLiteral("借方"));
    // The apostrophe in front of =売上 keeps a spreadsheet from taking the text for a formula. It
    // has to come off again here, and the query below checks that the stored description is
    // without it.
    EXPECT_EQ(cell(w, 0, ImportRowsModel::DESCRIPTION), QStringLiteral("=売上"));
    EXPECT_EQ(cell(w, 0, ImportRowsModel::IN_OR_DEBIT), QStringLiteral("101 - 現金"));
    EXPECT_EQ(cell(w, 0, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("1,000"));
    w->import_button->click();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|1件の仕訳を取り込みました。"});
    EXPECT_EQ(db.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM journal_entries WHERE description = '=売上'")),
              1);
    flush_deletes();
}

// A row unchecked or given its counter account by hand stays so while the mapping changes around
// it, as long as the row itself reads the same; the status line counts what was kept.
TEST_F(ImportWindowTest, HandChoicesOutliveMappingChangesThatLeaveTheirRowsAlone) {
    ImportWindow* w = start(write_file(QStringLiteral("bank.csv"), cp932(BANK_STATEMENT)));
    ASSERT_NE(w, nullptr);
    dialogs.take();
    EXPECT_EQ(w->book_label->text(), QStringLiteral("テスト帳簿"));
    QAbstractItemModelTester tester(w->rows_model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(w->rows_model->rowCount(), 4);
    uncheck(w, 0);
    // Row 3 is the total line. This choice is made to be lost: the row goes when the range is
    // shortened below.
    uncheck(w, 3);
    // Both 電話料 rows given one account at once.
    EXPECT_FALSE(w->bulk_counter_button->isEnabled()) << "no row selected";
    select_rows(w, 1, 2);
    ASSERT_TRUE(w->bulk_counter_button->isEnabled());
    // An unknown code is refused with a warning, and the selected rows keep the empty account they
    // had.
    w->bulk_counter_combo->setCurrentText(QStringLiteral("999"));
    w->bulk_counter_button->click();
    EXPECT_EQ(dialogs.take(),
              QStringList{"warning|入力エラー|相手勘定「999」はこの帳簿にありません。"});
    EXPECT_TRUE(cell(w, 1, ImportRowsModel::COUNTER_OR_AMOUNT).isEmpty());
    w->bulk_counter_combo->setCurrentText(QStringLiteral("521"));
    w->bulk_counter_button->click();
    for (const int r : {1, 2})
        EXPECT_EQ(cell(w, r, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("521 - 消耗品費"));

    // The totals line noticed at the end.
    w->last_row_spin->setValue(6);
    EXPECT_FALSE(w->import_button->isEnabled()) << "the rows shown are the old mapping's";
    ASSERT_TRUE(settled(w));
    ASSERT_EQ(w->rows_model->rowCount(), 3);
    EXPECT_FALSE(checked(w, 0));
    EXPECT_EQ(cell(w, 2, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("521 - 消耗品費"));
    // Four rows were touched by hand: 0 and 3 unchecked, 1 and 2 given an account. Three are still
    // there and the total line is the one lost. Row 0 has no counter account and is the one error,
    // though unchecked, which leaves two rows checked.
    EXPECT_EQ(w->status_label->text(),
              QStringLiteral("全 3 行（取込 2、重複の可能性 0、エラー 1）、チェック 2 行。"
                             "手で選んだ 3 行分を引き継ぎました（1 行分は行が変わったため"
                             "引き継げませんでした）。残高の変化とすべての金額が合っています。"));

    // Another account for the statement: the same rows, every choice kept.
    w->account_combo->setCurrentText(QStringLiteral("101 - 現金"));
    ASSERT_TRUE(settled(w));
    EXPECT_FALSE(checked(w, 0));
    EXPECT_EQ(cell(w, 1, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("521 - 消耗品費"));
    EXPECT_TRUE(
        w->status_label->text().contains(QStringLiteral("手で選んだ 3 行分を引き継ぎました。")))
        << w->status_label->text().toStdString();

    // A date column that reads otherwise changes every row: the choices go with them.
    w->date_combo->setCurrentIndex(1);
    ASSERT_TRUE(settled(w));
    EXPECT_TRUE(checked(w, 0));
    EXPECT_TRUE(w->status_label->text().contains(
        QStringLiteral("。手で選んだ 3 行分は行が変わったため引き継げませんでした")))
        << w->status_label->text().toStdString();
    w->date_combo->setCurrentIndex(0);
    ASSERT_TRUE(settled(w));
    uncheck(w, 0);
    select_rows(w, 1, 2);
    // The bulk box still holds 521 from before, so selecting the rows again is enough.
    w->bulk_counter_button->click();

    // Imported, it closes without asking; the row left unchecked is not in the book.
    w->import_button->click();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|2件の仕訳を取り込みました。"});
    // Two entries of two lines each give 4: a debit of 3,300 on 521 and a credit of 3,300 on 101.
    // The credit is on 101 rather than 102 because the statement's account was changed above.
    EXPECT_EQ(db.scalar(QStringLiteral(
                  "SELECT COUNT(*) FROM journal_details d JOIN accounts a ON a.id = d.account_id "
                  "WHERE (a.code = 101 AND d.type = 'credit' AND d.amount = 3300) "
                  "OR (a.code = 521 AND d.type = 'debit' AND d.amount = 3300)")),
              4);
    EXPECT_EQ(entry_count(), 2);
    flush_deletes();
}

TEST_F(ImportWindowTest, ClosingWithHandChoicesAsksFirst) {
    const QString path = write_file(QStringLiteral("bank.csv"), cp932(BANK_STATEMENT));
    const QString asked =
        QStringLiteral("question|確認|チェックと相手勘定の変更を破棄して閉じますか？");
    ImportWindow* w = start(path);
    ASSERT_NE(w, nullptr);
    dialogs.take();
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(w->rows_model->setData(w->rows_model->index(1, ImportRowsModel::COUNTER_OR_AMOUNT),
                                       QStringLiteral("521")));
    // One answer for each way of closing tried below: the button, Escape and close(). The two
    // refusals must leave the window open with its choice intact, and the third answer lets it go.
    dialogs.yes_no_answers = {false, false, true};
    w->close_button->click();
    QTest::keyClick(w->rows_table, Qt::Key_Escape);
    // Run before looking for the window, so that a deletion wrongly queued by a refused close
    // would show.
    flush_deletes();
    ASSERT_EQ(master.findChild<ImportWindow*>(), w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(cell(w, 1, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("521 - 消耗品費"));
    w->close();
    flush_deletes();
    EXPECT_EQ(master.findChild<ImportWindow*>(), nullptr);
    EXPECT_EQ(dialogs.take(), (QStringList{asked, asked, asked}));

    // Untouched, it closes at once.
    w = start(path);
    ASSERT_NE(w, nullptr);
    dialogs.take();
    w->close_button->click();
    flush_deletes();
    EXPECT_EQ(master.findChild<ImportWindow*>(), nullptr);
    EXPECT_TRUE(dialogs.take().isEmpty());
}

// A statement longer than a screen: its first rows are there when rebuild() returns, marked as
// not yet checked against the book, and 取り込み waits until every row is known. A second
// mapping before the first is planned replaces it.
TEST_F(ImportWindowTest, TheFirstScreenOfALongStatementComesFirstAndTheRestFollows) {
    QString text = QStringLiteral("日付,摘要,入金,出金\n");
    const int rows = 1500;
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("2024/1/%1,振込 %2,%3,\n").arg(i % 28 + 1).arg(i).arg(i + 1);
    // Matches row 0 in date, description and amount, so that row has a state that can be known
    // only after the book has been read.
    db.post(book, "2024-01-01", QStringLiteral("振込 0"), {{"debit", 102, 1}, {"credit", 401, 1}});
    ImportWindow* w = start(write_file(QStringLiteral("long.csv"), text.toUtf8()));
    ASSERT_NE(w, nullptr);
    dialogs.take();
    QAbstractItemModelTester tester(w->rows_model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(w->rows_model->rowCount(), rows);
    EXPECT_EQ(cell(w, 0, ImportRowsModel::STATE), QStringLiteral("重複の可能性"));
    uncheck(w, 1);
    // One choice near the top and one on the last row, to see both the rows shown at once and
    // those that come later get theirs back.
    w->rows_model->setData(w->rows_model->index(rows - 1, ImportRowsModel::COUNTER_OR_AMOUNT),
                           QStringLiteral("401"));

    w->rebuild();
    // Read before events are processed, so this is what rebuild() itself delivered: more than a
    // screenful, yet not the whole file.
    const int first = w->rows_model->rowCount();
    EXPECT_GT(first, 20);
    EXPECT_LT(first, rows);
    EXPECT_EQ(cell(w, 0, ImportRowsModel::STATE), QStringLiteral("確認中"));
    EXPECT_FALSE(checked(w, 1)) << "a choice on a row shown at once";
    EXPECT_FALSE(w->import_button->isEnabled());
    EXPECT_EQ(w->status_label->text(), QStringLiteral("行を読み込んでいます..."));
    ASSERT_TRUE(settled(w));
    ASSERT_EQ(w->rows_model->rowCount(), rows);
    EXPECT_EQ(cell(w, 0, ImportRowsModel::STATE), QStringLiteral("重複の可能性"));
    EXPECT_EQ(cell(w, rows - 1, ImportRowsModel::COUNTER_OR_AMOUNT), QStringLiteral("401 - 売上"))
        << "a choice on a row that came later";
    EXPECT_TRUE(w->import_button->isEnabled());

    w->rebuild();
    {
        // With its signals blocked the spin box cannot start a replan of its own, so the second
        // rebuild() below is what replaces the plan still under way.
        const QSignalBlocker quiet(w->last_row_spin);
        w->last_row_spin->setValue(11);
    }
    w->rebuild();
    ASSERT_TRUE(settled(w));
    EXPECT_EQ(w->rows_model->rowCount(), 10);
    EXPECT_FALSE(checked(w, 1));
    EXPECT_TRUE(w->status_label->text().endsWith(
        QStringLiteral("手で選んだ 1 行分を引き継ぎました（1 行分は行が変わったため"
                       "引き継げませんでした）")));
    // The choice kept on row 1 makes closing ask, so a yes must be waiting.
    dialogs.yes_no_answers = {true};
    w->close();
    dialogs.take();
    flush_deletes();
}

}  // namespace
