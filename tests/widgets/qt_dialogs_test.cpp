/*
 * Checks message boxes, the text prompt, the busy box and the save dialog by operating the real
 * widgets. A modal call blocks its caller, so a repeating timer is started first: its ticks run
 * inside the dialog's own event loop, find the dialog as the active modal widget, record what it
 * shows and answer it, which lets the call return. The busy box needs no timer, because the work
 * passed in runs while the box exists and can look it up under its owner by the name busy_box.
 */
#include "widgets/qt_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Holds copies, so the checks don't depend on the box after it is closed. Both formats start as
// AutoText, so a value that was never read fails a comparison with PlainText.
struct SeenBox {
    bool seen = false;
    Qt::TextFormat format = Qt::AutoText;
    Qt::TextFormat label_format = Qt::AutoText;
    QString text;
};

// Runs show (which opens a real modal box), reads the box once it is up and closes it; gives up
// after a few seconds so a missing box cannot hang the test.
SeenBox read_box(const std::function<void()>& show) {
    SeenBox seen;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    // Capturing locals by reference is sound because ticks arrive only while show runs its event
    // loop, and the timer is stopped before the function returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            seen.seen = true;
            seen.format = box->textFormat();
            seen.text = box->text();
            // The label inside the box is what draws the text, so its format is read as well as
            // the box's own. It is found by the object name Qt gives it.
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
                seen.label_format = label->textFormat();
            box->reject();
        } else if (clock.elapsed() > 5000) {
            // Some other modal widget is blocking show. Closing it lets the call return with seen
            // still false, and the caller's assertion then fails.
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    poll.start();
    show();
    poll.stop();
    return seen;
}

TEST(QtDialogs, NamesThatLookLikeMarkupAreShownAsTyped) {
    // Read as rich text, this would lose its tags, turn &lt; into a bare < and try to load an
    // image; as plain text every character stays visible.
    const QString text =
        QStringLiteral("帳簿「<b>A</b>&lt;B<img src='/etc/hosts'>」を削除してもよろしいですか？");
    QtDialogs dialogs;
    const SeenBox message = read_box(
        [&] { dialogs.message(nullptr, MessageKind::error, QStringLiteral("エラー"), text); });
    const SeenBox question =
        read_box([&] { dialogs.ask_yes_no(nullptr, QStringLiteral("帳簿の削除"), text, true); });
    for (const SeenBox& box : {message, question}) {
        ASSERT_TRUE(box.seen);
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_EQ(box.label_format, Qt::PlainText);
        EXPECT_EQ(box.text, text);
    }
}

// The rename prompt names the template as typed, and offers its name to edit: a key typed at once
// replaces the whole of it.
TEST(QtDialogs, TheTextPromptIsPlainTextAndOffersTheInitialTextSelected) {
    const QString prompt = QStringLiteral("「<b>家賃</b><img src='/etc/hosts'>」の新しい名前:");
    QtDialogs dialogs;
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        // The list doubles as a flag: once a label has been recorded, later ticks leave the dialog
        // alone.
        if (dialog && seen.isEmpty()) {
            for (const auto* label : dialog->findChildren<QLabel*>()) {
                seen << label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            }
            auto* field = dialog->findChild<QLineEdit*>();
            // Without a field the prompt is cancelled so the test can go on; the list then lacks
            // its last two entries and the comparison at the end fails.
            if (!field) {
                dialog->reject();
                return;
            }
            seen << field->text() << field->selectedText();
            // The key replaces the selection, so the result is "x"; with nothing selected it would
            // be added to the old name.
            QTest::keyClick(field, Qt::Key_X);
            dialog->accept();
        } else if (clock.elapsed() > 5000) {
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    poll.start();
    const auto typed = dialogs.get_text(nullptr, QStringLiteral("テンプレート名の変更"), prompt,
                                        QStringLiteral("<b>家賃</b>"));
    poll.stop();
    // The order is label, field text, selected text, so this also proves that the dialog has
    // exactly one label and that the selection covers the whole name.
    EXPECT_EQ(seen, (QStringList{prompt, "<b>家賃</b>", "<b>家賃</b>"}));
    EXPECT_EQ(typed, QStringLiteral("x"));
}

// Searches children at every depth, so an empty list means the box has no push button at all, not
// merely a hidden one.
QStringList button_texts(const QWidget& box) {
    QStringList texts;
    for (const auto* button : box.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

TEST(QtDialogs, WorkThatCanBeStoppedEndsAtItsNextReportAfterTheStopButton) {
    QtDialogs dialogs;
    QWidget owner;
    bool seen = false;
    dialogs.run_busy(&owner, QStringLiteral("帳簿ファイルを読み込んでいます..."), Stoppable::yes,
                     [&](BusyProgress& busy) {
                         auto* box = owner.findChild<QProgressDialog*>(QStringLiteral("busy_box"));
                         // A failed assertion leaves only this lambda, not the test, so seen tells
                         // the code below whether the work really got past this point.
                         ASSERT_TRUE(box);
                         seen = true;
                         EXPECT_EQ(box->windowTitle(), QStringLiteral("Plovane"));
                         EXPECT_EQ(box->labelText(),
                                   QStringLiteral("帳簿ファイルを読み込んでいます..."));
                         EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
                         EXPECT_EQ(button_texts(*box), QStringList{QStringLiteral("中止")});
                         // A report with a total of zero is valid and lets the work continue.
                         EXPECT_TRUE(busy.advance(0, 0));
                         // The click is handled before this call returns, yet the work is not
                         // interrupted: it learns of the stop from the false that its next report
                         // returns.
                         box->findChild<QPushButton*>()->click();
                         EXPECT_FALSE(busy.advance(1, 2));
                     });
    EXPECT_TRUE(seen);
    // The box must be gone from its owner after the work, not just hidden.
    EXPECT_EQ(owner.findChild<QProgressDialog*>(), nullptr);
}

// The plain progress reaches the box, 中止 comes back through it, and the work's own result is
// what the caller gets: a failure stays a failure, never a stand-in success.
TEST(QtDialogs, WorkRunBehindTheBoxHandsBackItsOwnResult) {
    QtDialogs dialogs;
    QWidget owner;
    // There are two levels here: the optional says whether the work handed back a result, and the
    // status inside says how it went. A stopped export therefore has a value, and that value is a
    // failure.
    const auto stopped =
        run_busy_for(dialogs, &owner, QStringLiteral("PDFを出力しています..."), Stoppable::yes,
                     [&](const bookkeeping::Progress& progress) -> bookkeeping::Status {
                         EXPECT_TRUE(progress(0, 2));
                         owner.findChild<QProgressDialog*>(QStringLiteral("busy_box"))
                             ->findChild<QPushButton*>()
                             ->click();
                         if (!progress(1, 2)) return bookkeeping::Failure{};
                         return bookkeeping::Done{};
                     });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_FALSE(*stopped);
    // Work may also take the box itself and return any type; 42 comes back only if the report told
    // it to go on.
    const auto counted =
        run_busy_for(dialogs, &owner, QStringLiteral("検索結果を読み込んでいます..."),
                     Stoppable::no, [](BusyProgress& box) { return box.advance(1, 1) ? 42 : 0; });
    EXPECT_EQ(counted, std::optional<int>(42));
}

TEST(QtDialogs, OtherWorkCannotBeClosedAndStepsAsideForAQuestion) {
    QtDialogs dialogs;
    QWidget owner;
    dialogs.run_busy(&owner, QStringLiteral("帳簿ファイルを保存しています..."), Stoppable::no,
                     [&](BusyProgress& busy) {
                         auto* box = owner.findChild<QProgressDialog*>(QStringLiteral("busy_box"));
                         ASSERT_TRUE(box);
                         EXPECT_EQ(button_texts(*box), QStringList());
                         // Shown explicitly, so that the visibility check after Escape and close
                         // has something to prove.
                         box->show();
                         QTest::keyClick(box, Qt::Key_Escape);
                         box->close();
                         EXPECT_TRUE(box->isVisible());
                         EXPECT_TRUE(busy.advance(1, 2));

                         bool hidden_while_asked = false;
                         // The box hides while the question is asked, and ask_aside passes the
                         // answer on. After a yes the box returns because work goes on; after a no
                         // it stays hidden.
                         EXPECT_TRUE(busy.ask_aside([&] {
                             hidden_while_asked = box->isHidden();
                             return true;
                         }));
                         EXPECT_TRUE(hidden_while_asked);
                         EXPECT_TRUE(box->isVisible());
                         EXPECT_FALSE(busy.ask_aside([] { return false; }));
                         EXPECT_TRUE(box->isHidden());
                     });
}

struct SeenSave {
    bool seen = false;
    QString folder;
    QString offered;  // the name in the file name field
};

// Runs save, reads the save dialog once it is up, then answers it with answer (typed into its
// name field) or cancels it when answer is empty.
SeenSave answer_save(const std::function<void()>& save, const QString& answer) {
    SeenSave seen;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // This is the field's object name in Qt's own widget-based file dialog. If it isn't found,
        // nothing is recorded and the time limit closes the dialog.
        auto* name =
            dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        // The dialog is answered once. If it stays open after that, or another modal widget comes
        // up over it, the time limit below closes whatever is active.
        if (dialog && name && !seen.seen) {
            seen.seen = true;
            seen.folder = dialog->directory().absolutePath();
            seen.offered = name->text();
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                // The answer is a full path, so it replaces both the offered name and the folder
                // the dialog started in.
                name->setText(answer);
                QTest::keyClick(name, Qt::Key_Return);
            }
        } else if (clock.elapsed() > 5000) {
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    poll.start();
    save();
    poll.stop();
    return seen;
}

TEST(QtDialogs, ASaveDialogOffersItsNameInTheFolderLastSavedTo) {
    QtDialogs dialogs;
    // A fresh folder that no dialog has visited, so finding it offered later can only come from
    // the first save.
    QTemporaryDir dir;
    const QString first = QDir(dir.path()).filePath(QStringLiteral("帳簿_仕訳帳.pdf"));
    const QList<FileType> types{{QStringLiteral("PDFファイル"), QStringLiteral("*.pdf")}};
    std::optional<QString> chosen;
    const SeenSave before = answer_save(
        [&] {
            chosen = dialogs.save_file(nullptr, QStringLiteral("仕訳帳をPDFに出力"), types,
                                       QStringLiteral(".pdf"), QStringLiteral("帳簿_仕訳帳.pdf"));
        },
        first);
    ASSERT_TRUE(before.seen);
    EXPECT_EQ(before.offered, "帳簿_仕訳帳.pdf");
    // Shows that the first dialog started elsewhere; without this the folder check on the second
    // one could pass by chance.
    EXPECT_NE(before.folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(chosen, first);

    // The same dialogs object is asked again, with an empty answer that cancels.
    const SeenSave after = answer_save(
        [&] {
            chosen = dialogs.save_file(nullptr, QStringLiteral("試算表をPDFに出力"), types,
                                       QStringLiteral(".pdf"), QStringLiteral("帳簿_試算表.pdf"));
        },
        QString());
    ASSERT_TRUE(after.seen);
    EXPECT_EQ(after.offered, "帳簿_試算表.pdf");
    EXPECT_EQ(after.folder, QDir(dir.path()).absolutePath());
    // chosen still held the first path before this call, so a cancelled dialog must hand back an
    // empty optional.
    EXPECT_FALSE(chosen);
}

}  // namespace
