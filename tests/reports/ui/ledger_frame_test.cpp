/*
 * Drives a ledger window against a book database and checks the rows it shows, the messages it
 * raises and the CSV files it writes. A test posts entries through the fixture's database, sets
 * the account text and the two dates, then shows or exports the ledger. Results are read back from
 * the table model, while scripted dialogs supply file answers in advance and log what was shown;
 * taking that log empties it. Paged tests also depend on a process-wide cache of month sums, which
 * must be rebuilt after rows are inserted directly and forgotten between tests.
 */
#include "reports/ui/ledger_frame.h"

#include "bookkeeping/amounts.h"
#include "reports/month_sums.h"
#include "reports/ui/ledger_table_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"
#include "widgets/grid_table.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using testing_support::BookTest;

namespace {

// Frames hold a pointer to the fixture's dialogs, so the dialogs must outlive them. They do, both
// for a frame local to a test and for one held by a derived fixture, since derived members are
// destroyed before base members.
class LedgerFrameTest : public BookTest {
  protected:
    // The model tester fetches a page on every change; a test of fetching as the grid scrolls
    // goes without.
    std::unique_ptr<LedgerFrame> make(OptionalBookId id, bool tested = true) {
        // The null parent leaves the unique_ptr as the sole owner of the frame.
        auto frame = std::make_unique<LedgerFrame>(nullptr, id, ViewContext{db.path(), &dialogs});
        if (tested) {
            // Fatal mode aborts the run as soon as the model breaks a rule of the Qt item model
            // contract, so tests using the default check the model's signals and indexes without
            // asserting on them. A second call replaces the tester of the first.
            tester = std::make_unique<QAbstractItemModelTester>(
                frame->ledger_model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return frame;
    }

    // The expected strings keep the padding of the display text: an amount that is not negative
    // starts with a space where the minus sign would stand, as in " 700" beside "-500".
    static QStringList row_texts(const QAbstractItemModel& model, int row) {
        QStringList out;
        for (int c = 0; c < model.columnCount(); ++c)
            out << model.index(row, c).data().toString();
        return out;
    }

    static QString background(const QAbstractItemModel& model, int row) {
        // A row without a colour of its own returns an invalid variant, which is reported as
        // "transparent" to keep it apart from a real colour.
        const QVariant brush = model.index(row, 0).data(Qt::BackgroundRole);
        return brush.isValid() ? brush.value<QBrush>().color().name().toUpper()
                               : QStringLiteral("transparent");
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(LedgerFrameTest, WithoutAccountsOrBookEverythingIsDisabled) {
    // The accounts must be gone before the frame is built, because the selector is expected to be
    // disabled straight after construction. The loop covers a frame with a book and one with no
    // book at all.
    db.exec(QStringLiteral("DELETE FROM accounts"));
    for (const OptionalBookId id : {OptionalBookId(book), OptionalBookId()}) {
        auto frame = make(id);
        EXPECT_EQ(frame->account_selector->currentText(), QStringLiteral("勘定科目なし"));
        EXPECT_FALSE(frame->account_selector->isEnabled());
        EXPECT_FALSE(frame->show_button->isEnabled());
        EXPECT_FALSE(frame->export_button->isEnabled());
    }
    // Having nothing to select is a state of the controls, not an error, so neither construction
    // may raise a message.
    EXPECT_TRUE(dialogs.take().isEmpty());
}

TEST_F(LedgerFrameTest, StartsWithTheFirstAccountThisYearAndAnEmptyPanel) {
    auto frame = make(book);
    EXPECT_EQ(frame->account_selector->count(), 10);
    EXPECT_EQ(frame->account_selector->currentText(), QStringLiteral("101 - 現金"));
    const QDate today = QDate::currentDate();
    EXPECT_EQ(frame->start_date_picker->date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(frame->end_date_picker->date(), today);
    EXPECT_EQ(frame->result_caption->text(), QStringLiteral("取引履歴"));
    EXPECT_EQ(frame->ledger_model->rowCount(), 0);
    // The frame is never shown here, so isVisible would be false in either case. isVisibleTo tells
    // whether the header would appear once the frame does, which is what separates the empty panel
    // from a filled one.
    EXPECT_FALSE(frame->ledger_table->horizontalHeader()->isVisibleTo(frame.get()));
}

TEST_F(LedgerFrameTest, ShowsCarryForwardThenAlternatingLines) {
    // This entry lies before the start date set below, so it appears only as the opening balance
    // of 1,000. The April lines then run 1,000 - 1,500 = -500, -500 + 1,200 = 700 and 700 - 400 =
    // 300.
    db.post(book, "2024-03-31", QStringLiteral("開始"),
            {{"debit", 101, 1000}, {"credit", 301, 1000}});
    db.post(book, "2024-04-02", QStringLiteral("仕入"),
            {{"credit", 101, 1500}, {"debit", 501, 1500}});
    // The line break inside the description must come out as a single space, so that the entry
    // stays on one line in the grid.
    db.post(book, "2024-04-03", QStringLiteral("売上\n計上"),
            {{"debit", 101, 1200}, {"credit", 401, 1200}});
    db.post(book, "2024-04-04", QStringLiteral("家賃"),
            {{"credit", 101, 400}, {"debit", 525, 400}});
    auto frame = make(book);
    frame->start_date_picker->set_date_text(QStringLiteral("2024-04-01"));
    frame->end_date_picker->set_date_text(QStringLiteral("2024-04-30"));
    frame->show_button->click();

    const auto& model = *frame->ledger_model;
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(row_texts(model, 0), (QStringList{"", "前期繰越", "", "", " 1,000"}));
    // The text in brackets is the name of the account on the other side of the entry, here 501 for
    // a purchase paid from 101.
    EXPECT_EQ(row_texts(model, 1),
              (QStringList{"2024-04-02", "仕入 (仕入)", "", " 1,500", "-500"}));
    EXPECT_EQ(row_texts(model, 2),
              (QStringList{"2024-04-03", "売上 計上 (売上)", " 1,200", "", " 700"}));
    EXPECT_EQ(row_texts(model, 3),
              (QStringList{"2024-04-04", "家賃 (地代家賃)", "", " 400", " 300"}));
    QStringList backgrounds;
    for (int r = 0; r < 4; ++r)
        backgrounds << background(model, r);
    // The colours alternate by grid row and the carried-forward row counts as row 0, so the first
    // real line is the plain one.
    EXPECT_EQ(backgrounds, (QStringList{"#F0F8FF", "transparent", "#F0F8FF", "transparent"}));
    for (int c = 0; c < 5; ++c) {
        // The role may carry a vertical flag as well; the mask leaves only the horizontal part to
        // compare. Date and description are centred, the three amount columns are right-aligned.
        const auto align = model.index(1, c).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        EXPECT_EQ(align & Qt::AlignHorizontal_Mask, c <= 1 ? Qt::AlignHCenter : Qt::AlignRight);
    }
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), QStringLiteral("残高"));
    EXPECT_TRUE(frame->ledger_table->horizontalHeader()->isVisibleTo(frame.get()));
    EXPECT_TRUE(dialogs.take().isEmpty());
}

TEST_F(LedgerFrameTest, AnAccountWithoutLinesShowsOnlyTheBalanceCarriedForward) {
    auto frame = make(book);
    // No entry is posted, yet the panel still gets its opening row with a balance of zero. That
    // one row is what tells a shown but empty ledger from a panel where nothing was shown.
    frame->show_ledger();
    ASSERT_EQ(frame->ledger_model->rowCount(), 1);
    EXPECT_EQ(row_texts(*frame->ledger_model, 0), (QStringList{"", "前期繰越", "", "", " 0"}));
}

TEST_F(LedgerFrameTest, RefusedSelectionsEmptyThePanelAndSayWhy) {
    auto frame = make(book);
    // A filled panel comes first, so that zero rows after the first refusal prove that the old
    // ledger was cleared and not merely left unfilled.
    frame->show_ledger();
    ASSERT_EQ(frame->ledger_model->rowCount(), 1);
    const char* const NO_ACCOUNT = "warning|入力エラー|勘定科目を選択してください。";
    const char* const BAD_START =
        "warning|入力エラー|開始日が正しい日付ではありません。YYYY-MM-DD "
        "の形式で入力してください。";
    const char* const BAD_END =
        "warning|入力エラー|終了日が正しい日付ではありません。YYYY-MM-DD "
        "の形式で入力してください。";
    const char* const UNKNOWN = "error|エラー|勘定情報の取得に失敗しました。";
    // The order of the checks is fixed by cases with several faults at once: account text, then
    // start, then end, and only then the lookup of the account. An empty start is accepted as an
    // open period, so in those cases the end is the field that gets reported.
    struct Case {
        QString account;
        QString start;
        QString end;
        const char* expected;
        const char* why;
    } cases[] = {
        {QStringLiteral("勘定科目なし"), "2024-01-01", "2024-12-31", NO_ACCOUNT,
         "the text shown without accounts"},
        {QString(), "2024-01-01", "2024-12-31", NO_ACCOUNT, "an empty selector"},
        {QStringLiteral("現金"), "2024-01-01", "2024-12-31", UNKNOWN, "a name is no code"},
        {QStringLiteral("101"), "2024-1-1x", "2024-12-31", BAD_START, "a start that is no date"},
        {QStringLiteral("101"), "2024-02-30", "2024-12-31", BAD_START, "a day the month lacks"},
        {QStringLiteral("101"), "", "2024/01/01", BAD_END, "an end that is no date"},
        {QStringLiteral("勘定科目なし"), "x", "x", NO_ACCOUNT, "the account is checked first"},
        {QStringLiteral("101"), "x", "x", BAD_START, "then the start"},
        {QStringLiteral("現金"), "", "x", BAD_END, "then the end, before the account is sought"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // setEditText changes the text but not the selected index, so these cases hold only while
        // the frame works from the text in the selector.
        frame->account_selector->setEditText(c.account);
        frame->start_date_picker->set_date_text(c.start);
        frame->end_date_picker->set_date_text(c.end);
        frame->show_ledger();
        EXPECT_EQ(frame->ledger_model->rowCount(), 0);
        // Comparing the whole log also proves that a refusal raises one message and stops, instead
        // of going on to report the next fault.
        EXPECT_EQ(dialogs.take(), QStringList{QString::fromUtf8(c.expected)});
    }
}

TEST_F(LedgerFrameTest, BlankPickersLeaveThePeriodOpen) {
    db.post(book, "1999-01-01", QStringLiteral("昔"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2100-01-01", QStringLiteral("先"), {{"debit", 101, 2}, {"credit", 401, 2}});
    auto frame = make(book);
    // Spaces alone count as blank, just like the null string given to the end picker. Both clear
    // the dates the frame starts with, which would otherwise hide the lines of 1999 and 2100.
    frame->start_date_picker->set_date_text(QStringLiteral("  "));
    frame->end_date_picker->set_date_text(QString());
    frame->show_ledger();
    EXPECT_TRUE(dialogs.take().isEmpty());
    // The rows are the opening balance and the two entries, and the last balance is 1 + 2 = 3.
    ASSERT_EQ(frame->ledger_model->rowCount(), 3);
    EXPECT_EQ(row_texts(*frame->ledger_model, 2),
              (QStringList{"2100-01-01", "先 (売上)", " 2", "", " 3"}));
}

TEST_F(LedgerFrameTest, TypedAccountTextIsKeptAndCompletionOnlyOffers) {
    auto frame = make(book);
    // The completer puts up its popup over a visible edit, so the frame has to be on screen for
    // this test.
    frame->show();
    QComboBox* combo = frame->account_selector;
    QLineEdit* edit = combo->lineEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(combo->completer(), nullptr);
    struct Case {
        const char* typed;
        int offered;  // labels whose code or name contain the typed text
    } cases[] = {{"10", 2}, {"-1", 0}, {"0", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Text is cleared and typed through key events, because the completer follows the user's
        // edits and does not react to text set by the program.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.typed));
        EXPECT_EQ(combo->completer()->completionCount(), c.offered);
        // Enter closes the offer and keeps the text; 表示 then looks up exactly what was typed.
        QWidget* popup = combo->completer()->popup();
        // An open popup takes the keyboard, so Enter has to go there; without offers, as for "-1",
        // there is no popup and the edit gets the key.
        QTest::keyClick(popup->isVisible() ? popup : static_cast<QWidget*>(edit), Qt::Key_Return);
        EXPECT_EQ(combo->currentText(), QString::fromLatin1(c.typed));
        frame->show_button->click();
        // A fragment such as "10" is no account code, so the lookup must fail. Had the completion
        // replaced the text with an offered label, the account would have been found and no error
        // logged.
        EXPECT_EQ(dialogs.take(), QStringList{"error|エラー|勘定情報の取得に失敗しました。"});
    }
}

TEST_F(LedgerFrameTest, MarkupInADescriptionIsNeverRenderedInTheTooltip) {
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("<img src='/etc/passwd'><b>A</b>"),
            {{"debit", 101, 10}, {"credit", 401, 10}});
    auto frame = make(book);
    frame->start_date_picker->set_date_text(QStringLiteral("2024-01-01"));
    frame->end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
    frame->show_ledger();
    ASSERT_EQ(frame->ledger_model->rowCount(), 2);
    const QString tip = frame->ledger_model->index(1, 1).data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img")));
    EXPECT_FALSE(tip.contains(QStringLiteral("<b>")));
    // Reading the tip as rich text shows what a user would see: the tags must come back as literal
    // characters, with the other account's name added as in the grid.
    QTextDocument shown;
    shown.setHtml(tip);
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("<img src='/etc/passwd'><b>A</b> (売上)"));
}

TEST_F(LedgerFrameTest, MessagesAreOwnedByTheView) {
    auto frame = make(book);
    frame->account_selector->setEditText(QString());
    frame->show_ledger();
    // The records are read directly here because the strings returned by take do not carry the
    // owner.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].owner, frame.get());
}

TEST_F(LedgerFrameTest, ExportsTheSameLedgerToCsv) {
    db.post(book, "2024-04-02", QStringLiteral("入金"),
            {{"debit", 101, 300}, {"credit", 401, 300}});
    auto frame = make(book);
    // With both pickers empty, the period line of the file must show the widest range, 0000-01-01
    // to 9999-12-31, in place of blanks.
    frame->start_date_picker->clear();
    frame->end_date_picker->clear();
    const QString path = db.dir() + QStringLiteral("/現金.csv");
    // The answer has to be queued before the click, since the save dialog is asked for and
    // answered while the click is being handled.
    dialogs.file_answers.push_back(path);
    frame->export_button->click();
    EXPECT_EQ(
        dialogs.take(),
        (QStringList{"save|現金 総勘定元帳をCSVエクスポート|",
                     "information|成功|総勘定元帳データが正常にエクスポートされました:\n" + path}));
    EXPECT_EQ(dialogs.last_default_extension, QStringLiteral(".csv"));
    ASSERT_EQ(dialogs.last_file_types.size(), 2);
    EXPECT_EQ(dialogs.last_file_types[0].name, QStringLiteral("CSVファイル"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: a UTF-8 byte order mark, CRLF line ends, and amounts without the
    // grouping and leading space used in the grid.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF"
                                         "勘定科目: 現金\r\n"
                                         "期間: 0000-01-01 から 9999-12-31\r\n"
                                         "\r\n"
                                         "日付,摘要,借方,貸方,残高\r\n"
                                         ",前期繰越,,,0\r\n"
                                         "2024-04-02,入金 (売上),300,,300\r\n"));
    // Exporting leaves the shown ledger alone.
    EXPECT_EQ(frame->ledger_model->rowCount(), 0);
}

TEST_F(LedgerFrameTest, CancelledOrUnwritableExport) {
    auto frame = make(book);
    // A null answer stands for a cancelled dialog. The export then ends quietly, so the save
    // question is the only thing in the log.
    dialogs.file_answers.push_back(std::nullopt);
    frame->export_to_csv();
    EXPECT_EQ(dialogs.take(), QStringList{"save|現金 総勘定元帳をCSVエクスポート|"});

    // The folder does not exist, so opening the file fails. Only the start of the message is
    // compared, because the reason after the colon comes from the system.
    dialogs.file_answers.push_back(db.dir() + QStringLiteral("/missing/x.csv"));
    frame->export_to_csv();
    const QStringList shown = dialogs.take();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[1].startsWith(
        QStringLiteral("error|エクスポートエラー|ファイルの書き込み中にエラーが発生しました: ")));
}

TEST_F(LedgerFrameTest, DatabaseErrorIsShownInABox) {
    auto frame = make(book);
    // The table is dropped only after the frame exists, so the failure arises when the ledger is
    // read, not when the window is built.
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    frame->show_ledger();
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|データベースエラー|元帳データの取得に失敗しました: "
                          "no such table: journal_details"});
    EXPECT_EQ(frame->ledger_model->rowCount(), 0);
}

// A ledger of 250 lines shown from the month sums: the first page at once, the rest as the grid
// scrolls. Two lines a day in 2024 after a balance carried forward from 2023.
class PagedLedgerFrameTest : public LedgerFrameTest {
  protected:
    void SetUp() override {
        // The cache is one instance for the whole process, so sums left by an earlier test must go
        // before this book is filled.
        reports::MonthSumsCache::instance().forget();
        db.post(book, "2023-12-31", QStringLiteral("開始"),
                {{"debit", 101, 100000}, {"credit", 301, 100000}});
        // Entry 1000 + i: a sale of 100 + i when i is even, else a purchase of 10 + i.
        db.exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 249)"
                    " INSERT INTO journal_entries (id, book_id, entry_date, description)"
                    " SELECT 1000 + i, %1, date('2024-01-01', '+' || (i / 2) || ' days'),"
                    " CASE i % 2 WHEN 0 THEN '売上' ELSE '仕入' END || i FROM n")
                    .arg(raw(book)));
        const auto cash = raw(db.account_id(book, 101));
        // The first pass writes the debit side and the second the credit side, with the same
        // amount for each entry. Entry 1000 debits cash and credits 401 with 100; entry 1001
        // debits 501 and credits cash with 11.
        for (const auto& [even, odd, type] :
             {std::tuple{cash, raw(db.account_id(book, 501)), "debit"},
              std::tuple{raw(db.account_id(book, 401)), cash, "credit"}}) {
            db.exec(
                QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                               " SELECT id, CASE (id - 1000) % 2 WHEN 0 THEN %1 ELSE %2 END,"
                               " '%3', CASE (id - 1000) % 2 WHEN 0 THEN 100 ELSE 10 END"
                               " + id - 1000 FROM journal_entries WHERE id >= 1000")
                    .arg(even)
                    .arg(odd)
                    .arg(QString::fromLatin1(type)));
        }
        // The rebuild must follow the inserts, or the sums would lack the 250 lines that the pages
        // are read against.
        ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path()));
        frame = make(book, false);
        // Zero makes even this small ledger come in pages; it is set on the frame, so a newly made
        // frame needs it again.
        frame->paging.whole_account_lines = 0;
        frame->resize(800, 600);
        frame->start_date_picker->set_date_text(QStringLiteral("2024-01-01"));
        frame->end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
    }
    void TearDown() override { reports::MonthSumsCache::instance().forget(); }

    // Every row of the grid, as the ledger read whole would show it.
    void expect_whole_ledger() const {
        const auto& model = *frame->ledger_model;
        // The reference is read straight from the database with the same account, period and book
        // as the frame, without going through the model or its pages.
        reports::LedgerRequest request;
        request.account = QStringLiteral("101");
        request.start_date = QStringLiteral("2024-01-01");
        request.end_date = QStringLiteral("2024-12-31");
        request.book_id = book;
        const auto whole = reports::get_ledger_data(db.path(), request);
        ASSERT_TRUE(whole.ok());
        ASSERT_EQ(model.rowCount(), static_cast<int>(whole->transactions.size()) + 1);
        EXPECT_EQ(model.index(0, 4).data().toString(),
                  bookkeeping::format_signed_grouped(whole->opening_balance));
        for (int row = 1; row < model.rowCount(); ++row) {
            // Row 0 is the balance carried forward, so grid row 1 matches transaction 0.
            const auto& t = whole->transactions[static_cast<std::size_t>(row - 1)];
            // ASSERT ends the comparison at the first row that differs, so one misplaced page does
            // not report each row after it.
            ASSERT_EQ(row_texts(model, row).mid(0, 2),
                      (QStringList{whole->entry_date(t), whole->full_desc(t)}))
                << row;
            ASSERT_EQ(model.index(row, 4).data().toString(),
                      bookkeeping::format_signed_grouped(t.balance))
                << row;
        }
    }

    std::unique_ptr<LedgerFrame> frame;
};

TEST_F(PagedLedgerFrameTest, TheFirstPageComesAtOnceAndTheRestAsTheGridScrolls) {
    frame->show_button->click();
    auto& model = *frame->ledger_model;
    EXPECT_EQ(model.rowCount(), LedgerTableModel::PAGE_SIZE + 1);
    EXPECT_TRUE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(dialogs.busy_labels, QStringList{"総勘定元帳を作成しています..."});
    frame->show();
    // Scrolling to the end makes the view ask for more rows, and processing events lets that
    // happen. The limit of ten turns makes a fetch that brings nothing fail the checks below
    // instead of looping forever.
    for (int turn = 0; turn < 10 && model.canFetchMore(QModelIndex()); ++turn) {
        frame->ledger_table->scrollToBottom();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_TRUE(model.complete());
    expect_whole_ledger();
    EXPECT_TRUE(dialogs.take().isEmpty());
}

TEST_F(PagedLedgerFrameTest, AWriteWhileScrollingShowsTheLedgerAgainWhereTheUserWas) {
    frame->show_button->click();
    auto& model = *frame->ledger_model;
    model.fetchMore(QModelIndex());
    ASSERT_EQ(model.rowCount(), 2 * LedgerTableModel::PAGE_SIZE + 1);
    // The current cell marks the user's place; row 150 lies within the two pages already fetched.
    frame->ledger_table->setCurrentIndex(model.index(150, 1));
    // Another copy of the program writes into the balance carried forward.
    db.post(book, "2023-06-01", QStringLiteral("追加"), {{"debit", 101, 7}, {"credit", 401, 7}});
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 2 * LedgerTableModel::PAGE_SIZE + 1)
        << "nothing read across the write";
    // Read from the sums again, the ledger is begun anew and fetched back to where it was.
    ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path()));
    // The fetch only notices the change; showing the ledger again waits for the event loop. The
    // sums are therefore rebuilt first, so that the new opening balance is 100,000 + 7 = 100,007.
    QCoreApplication::processEvents();
    EXPECT_GE(model.rowCount(), 2 * LedgerTableModel::PAGE_SIZE + 1);
    EXPECT_EQ(model.index(0, 4).data().toString(), QStringLiteral(" 100,007"));
    EXPECT_EQ(frame->ledger_table->currentIndex().row(), 150);
    // The ledger has 251 rows, so asking for 1,000 fetches up to its end.
    model.fetch_to(1000);
    expect_whole_ledger();
    EXPECT_TRUE(dialogs.take().isEmpty());
}

TEST_F(PagedLedgerFrameTest, PagesKeepTheModelSound) {
    // This replaces the frame from SetUp with one watched by the model tester, so the insertion of
    // each page is checked against the model rules. Paging and dates belong to the frame and have
    // to be set again.
    frame = make(book);
    frame->paging.whole_account_lines = 0;
    frame->start_date_picker->set_date_text(QStringLiteral("2024-01-01"));
    frame->end_date_picker->set_date_text(QStringLiteral("2024-12-31"));
    frame->show_ledger();
    frame->ledger_model->fetch_to(1000);
    EXPECT_TRUE(frame->ledger_model->complete());
    expect_whole_ledger();
}

TEST_F(PagedLedgerFrameTest, APageThatCannotBeReadIsReported) {
    frame->show_button->click();
    auto& model = *frame->ledger_model;
    db.exec(QStringLiteral("DROP TABLE journal_details"));
    // Dropping a table writes too; the next page then finds the tables as changed, and the
    // ledger shown again cannot be read.
    model.fetchMore(QModelIndex());
    // Showing the ledger again is deferred to the event loop, so the error is logged and the rows
    // cleared only here.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|データベースエラー|元帳データの取得に失敗しました: "
                          "no such table: journal_details"});
    EXPECT_EQ(model.rowCount(), 0);
}

// Progress boxes that record what the work tells them and press 中止 at a chosen report of the
// box with a chosen label.
class StoppingDialogs : public ScriptedDialogs {
  public:
    struct Told {
        QString label;
        std::int64_t done;
        std::int64_t total;
    };
    std::vector<Told> told;
    // Left empty, this matches neither of the labels used below, so the work runs to its end.
    QString stop_in;
    int stop_at = 1;

    // The work runs on the calling thread and is finished when this returns, so a test can look at
    // the reports straight after the export.
    void run_busy(QWidget*, const QString& label, Stoppable stoppable,
                  const std::function<void(BusyProgress&)>& work) override {
        busy_labels << label;
        EXPECT_EQ(stoppable, Stoppable::yes) << label.toStdString();
        class Box : public BusyProgress {
          public:
            Box(StoppingDialogs& dialogs, QString label)
                : dialogs_(dialogs), label_(std::move(label)) {}
            bool advance(std::int64_t done, std::int64_t total) override {
                dialogs_.told.push_back({label_, done, total});
                // Reports are counted per box and only in the box with the chosen label. With
                // stop_at 2 the first report returns true and the second false, and later reports
                // of that box stay refused.
                return !(label_ == dialogs_.stop_in && ++reports_ >= dialogs_.stop_at);
            }
            bool ask_aside(const std::function<bool()>& ask) override { return ask(); }

          private:
            StoppingDialogs& dialogs_;
            QString label_;
            int reports_ = 0;
        } box(*this, label);
        work(box);
    }

    // The reports of the box with the label.
    std::vector<Told> told_in(const QString& label) const {
        std::vector<Told> out;
        for (const auto& t : told)
            if (t.label == label) out.push_back(t);
        return out;
    }
};

const QString READING = QStringLiteral("総勘定元帳を作成しています...");
const QString WRITING = QStringLiteral("CSVを出力しています...");

// 6,000 sales of 100 to cash over 2024: enough lines that reading them whole takes SQLite long
// enough to ask how far it is.
class LedgerExportProgressTest : public BookTest {
  protected:
    // The month sums are forgotten and not rebuilt, so the ledger is read whole from its lines;
    // the test that needs pages rebuilds them itself. The remainder by 366 spreads the entries
    // over the leap year, with 0 on January 1 and 365 on December 31.
    void SetUp() override {
        reports::MonthSumsCache::instance().forget();
        db.exec(QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 5999)"
                    " INSERT INTO journal_entries (id, book_id, entry_date, description)"
                    " SELECT 1000 + i, %1, date('2024-01-01', '+' || (i % 366) || ' days'),"
                    " '売上' || i FROM n")
                    .arg(raw(book)));
        for (const auto& [code, type] : {std::pair{101, "debit"}, std::pair{401, "credit"}}) {
            db.exec(
                QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount)"
                               " SELECT id, %1, '%2', 100 FROM journal_entries WHERE id >= 1000")
                    .arg(raw(db.account_id(book, code)))
                    .arg(QString::fromLatin1(type)));
        }
        frame = std::make_unique<LedgerFrame>(nullptr, book, ViewContext{db.path(), &dialogs});
        frame->start_date_picker->clear();
        frame->end_date_picker->clear();
    }
    void TearDown() override { reports::MonthSumsCache::instance().forget(); }

    QString file(const char* name) const { return db.dir() + QLatin1Char('/') + name; }

    // Declared before the frame, which points to it, so that it is destroyed after the frame.
    StoppingDialogs dialogs;
    std::unique_ptr<LedgerFrame> frame;
};

TEST_F(LedgerExportProgressTest, TheCsvIsReadAndWrittenBehindBoxesThatTellHowFar) {
    const QString path = file("現金.csv");
    dialogs.file_answers.push_back(path);
    frame->export_to_csv();
    EXPECT_EQ(dialogs.busy_labels, (QStringList{READING, WRITING}));
    EXPECT_EQ(
        dialogs.take(),
        (QStringList{"save|現金 総勘定元帳をCSVエクスポート|",
                     "information|成功|総勘定元帳データが正常にエクスポートされました:\n" + path}));
    const auto reading = dialogs.told_in(READING);
    ASSERT_FALSE(reading.empty());
    // The total while reading is checked only as a lower bound, whereas the total while writing
    // must be the exact number of lines.
    EXPECT_GE(reading.back().total, 6000);
    EXPECT_GT(reading.back().done, 0);
    const auto writing = dialogs.told_in(WRITING);
    ASSERT_EQ(writing.size(), 2u);
    EXPECT_EQ(writing[1].done, 4096);
    EXPECT_EQ(writing[1].total, 6000);
    EXPECT_TRUE(QFile::exists(path));
}

// 中止 while the ledger is read asks for no file; while it is written, leaves none.
TEST_F(LedgerExportProgressTest, AStoppedCsvLeavesNoFile) {
    struct Case {
        QString stop_in;
        int stop_at;
        QStringList shown;
        const char* why;
    };
    const Case cases[] = {
        {READING, 1, {}, "stopped while read"},
        {WRITING, 2, {"save|現金 総勘定元帳をCSVエクスポート|"}, "stopped while written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = file("中止.csv");
        dialogs.stop_in = c.stop_in;
        dialogs.stop_at = c.stop_at;
        // An answer is queued only when the question will be asked; one left over would be handed
        // to a later export.
        if (!c.shown.isEmpty()) dialogs.file_answers.push_back(path);
        frame->export_to_csv();
        EXPECT_EQ(dialogs.take(), c.shown);
        EXPECT_FALSE(QFile::exists(path));
        // The trailing star also catches a temporary file whose name adds something after ".csv".
        EXPECT_EQ(QDir(db.dir()).entryList({QStringLiteral("*.csv*")}, QDir::Files), QStringList{});
    }
}

// The PDF of a ledger shown page by page reads the rest behind a box too; 中止 asks for no file.
TEST_F(LedgerExportProgressTest, AStoppedPdfOfAPagedLedgerAsksForNoFile) {
    ASSERT_TRUE(reports::MonthSumsCache::instance().rebuild(db.path()));
    frame->paging.whole_account_lines = 0;
    frame->show_ledger();
    ASSERT_FALSE(frame->ledger_model->complete());
    // Showing the first page has already reported under the same label. Those reports are dropped
    // so that only the ones made by the export are counted, while busy_labels keeps both boxes.
    dialogs.told.clear();
    dialogs.stop_in = READING;
    dialogs.stop_at = 2;
    frame->export_to_pdf();
    EXPECT_EQ(dialogs.busy_labels, (QStringList{READING, READING}));
    EXPECT_TRUE(dialogs.take().isEmpty());
    const auto reading = dialogs.told_in(READING);
    // Two reports and no more: the work must stop at the first refusal and not ask again.
    ASSERT_EQ(reading.size(), 2u);
    EXPECT_GE(reading[0].total, 6000) << "counted from the month sums";
    EXPECT_EQ(QDir(db.dir()).entryList({QStringLiteral("*.pdf")}, QDir::Files), QStringList{});
}

}  // namespace
