/*
 * Opens small statements in the import window and checks which columns it takes for money in and
 * money out, and how the running balance exposes a wrong choice. Both tests go through start(),
 * which writes the bytes to a file, queues its path as the answer to the file dialog and returns
 * the window found under master. They then turn the window's combo boxes and read back the rows
 * model and the status line. Turning a combo box does not refresh the rows at once, so the tests
 * call rebuild() before they look at rows again.
 */
#include "importing/ui/import_window.h"

#include "importing/ui/import_entry_points.h"
#include "importing/ui/import_rows_model.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QSpinBox>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// A statement that lists money paid out before money deposited, each row's amount borne out by
// the balance.
const char* const PAID_BEFORE_DEPOSITED =
    "普通預金 入出金明細\r\n"
    "日付,摘要,お支払金額,お預り金額,差引残高\r\n"
    "2024/4/1,振込,,\"1,000\",\"101,000\"\r\n"
    "2024/4/2,電話料,\"3,300\",,\"97,700\"\r\n"
    "2024/4/3,利息,,12,\"97,712\"\r\n";

class ImportWindowColumns : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;

    ImportWindow* start(const QByteArray& bytes) {
        const QString path = db.dir() + QStringLiteral("/statement.csv");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closed before the import starts, so that the buffered bytes are on disk when the path is
        // opened.
        file.close();
        dialogs.file_answers.push_back(path);
        importing::start_import(&master, ctx, book, [] {});
        QCoreApplication::processEvents();
        // Drops the record of the file dialog, which these tests do not compare.
        dialogs.take();
        return master.findChild<ImportWindow*>(QStringLiteral("ImportWindow"));
    }
    static QString state(ImportWindow* w, int row) {
        return w->rows_model->index(row, ImportRowsModel::STATE).data().toString();
    }
};

TEST_F(ImportWindowColumns, TheAmountColumnsFollowTheHeaderAndTheBalanceCatchesAReversal) {
    ImportWindow* w = start(PAID_BEFORE_DEPOSITED);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->amount_kind_combo->currentIndex(), 0);
    EXPECT_EQ(w->in_combo->currentIndex(), 3);
    EXPECT_EQ(w->out_combo->currentIndex(), 2);
    ASSERT_EQ(w->rows_model->rowCount(), 3);
    EXPECT_TRUE(w->status_label->text().endsWith(
        QStringLiteral("。残高の変化とすべての金額が合っています。")))
        << w->status_label->text().toStdString();

    // Mapped the wrong way round by hand: every row the balance can check is an error.
    w->in_combo->setCurrentIndex(2);
    w->out_combo->setCurrentIndex(3);
    w->rebuild();
    // The balance goes from 101,000 to 97,700, a change of -3,300, while the swapped columns read
    // the 3,300 as money in. Row 2 fails likewise, +12 against -12. Row 0 has no earlier balance
    // to be compared with, hence two bad rows out of three.
    EXPECT_EQ(state(w, 1), QStringLiteral("エラー: 4行目：残高の変化と金額が合いません"
                                          "（残高の変化 -3,300、金額 +3,300）。"));
    EXPECT_TRUE(w->status_label->text().endsWith(
        QStringLiteral("残高の変化と金額が合わない行が2行あります。")));

    // Another kind and back: the columns come from the header again.
    w->amount_kind_combo->setCurrentIndex(1);
    w->amount_kind_combo->setCurrentIndex(0);
    EXPECT_EQ(w->in_combo->currentIndex(), 3);
    EXPECT_EQ(w->out_combo->currentIndex(), 2);
    w->rebuild();
    // With the columns right again the balance fault is gone, and what remains is the counter
    // account nobody has chosen yet.
    EXPECT_EQ(state(w, 1), QStringLiteral("エラー: 4行目：相手勘定を選んでください。"));
    w->close();
}

TEST_F(ImportWindowColumns, AnotherDelimiterGuessesTheColumnsAgain) {
    const QByteArray tsv =
        "普通預金 入出金明細\r\n"
        "日付\t摘要\tお支払金額\tお預り金額\t差引残高\r\n"
        "2024/4/1\t振込\t\t1,000\t101,000\r\n"
        "2024/4/2\t電話料\t3,300\t\t97,700\r\n";
    ImportWindow* w = start(tsv);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->delimiter_combo->currentIndex(), 1) << "tab, found beneath the title line";
    EXPECT_EQ(w->first_row_spin->value(), 3);
    EXPECT_EQ(w->in_combo->currentIndex(), 3);

    w->delimiter_combo->setCurrentIndex(0);
    w->delimiter_combo->setCurrentIndex(1);
    EXPECT_EQ(w->in_combo->count(), 5);
    EXPECT_EQ(w->first_row_spin->value(), 3);
    EXPECT_EQ(w->in_combo->currentIndex(), 3);
    EXPECT_EQ(w->out_combo->currentIndex(), 2);
    w->rebuild();
    EXPECT_TRUE(w->status_label->text().endsWith(
        QStringLiteral("残高の変化とすべての金額が合っています。")));
    w->close();
}

}  // namespace
