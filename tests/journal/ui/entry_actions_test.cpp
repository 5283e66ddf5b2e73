/*
 * Checks the ways a new journal entry gets filled in for the user: copying or reversing a stored
 * entry from the card menu or the search results, and pressing the asterisk key in an amount field
 * to enter the missing difference. The copy tests build a JournalFrame, trigger menu actions or
 * call open_entry_copy, read the rows of the editor found in entry_window, then save and look at
 * the database. The key tests build a JournalEntryWindow directly. Every dialog goes through the
 * fixture's ScriptedDialogs, which supplies the yes/no answers and records what was shown, so each
 * test must queue its answers before the step that asks.
 */
#include "journal/ui/entry_actions.h"

#include "journal/ui/journal_entry_row.h"
#include "journal/ui/journal_entry_window.h"
#include "journal/ui/journal_frame.h"
#include "journal/ui/journal_page_loader.h"
#include "search/ui/journal_search_window.h"
#include "search/ui/search_results_model.h"
#include "storage/database.h"
#include "support/core_fixture.h"
#include "support/ui_scripted_dialogs.h"
#include "widgets/date_picker.h"

#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

// deleteLater only posts an event, and a test body has no running event loop to deliver it.
// Without this call a closed editor would still exist when its QPointer is checked.
void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Separators have no useful text, so they become "---" and their position is compared as well.
QStringList texts_of(const QList<QAction*>& actions) {
    QStringList out;
    for (const QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Joins each row's account and amount as "account|amount", so one list comparison covers both the
// values and their order.
QStringList rows_of(const QList<JournalEntryRow*>& rows) {
    QStringList out;
    for (const JournalEntryRow* row : rows)
        out << row->get_data().first + QLatin1Char('|') + row->get_data().second;
    return out;
}

// The salary entry is posted by a member initializer, so every test of this fixture starts with it
// stored. Its sides balance: 200000 + 5000 = 180000 + 25000 = 205000.
class EntryCopies : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    // Takes the address of dialogs, which therefore has to be declared before it.
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;
    // A compound entry: its debit lines are not next to each other.
    EntryId salary = db.post(book, "2024-03-25", QStringLiteral("給与"),
                             {{"debit", 525, 200000},
                              {"credit", 102, 180000},
                              {"debit", 521, 5000},
                              {"credit", 101, 25000}});

    // Uses the ISO form, which is both what the date field shows and what entry_date holds.
    static QString today() { return QDate::currentDate().toString(Qt::ISODate); }
};

TEST_F(EntryCopies, ACardsMenuDuplicatesAndReversesIntoANewEntryDatedToday) {
    JournalFrame view(&master, book, ctx);
    // The page loader sends the rest of a page once the list has been painted.
    view.resize(800, 600);
    master.resize(400, 320);
    master.show();
    // The cards may be incomplete until the loader is idle, so first() and last() are only used
    // after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page_loader->idle(); }));
    QFrame* card = view.entry_cards().first();
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QCoreApplication::sendEvent(card, &right_click);
    ASSERT_TRUE(view.card_menu->isVisible());
    // The whole order is pinned because the cases below pick their action by index: 0 duplicates,
    // 1 reverses.
    EXPECT_EQ(texts_of(view.card_menu->actions()),
              (QStringList{"複製して新規作成", "逆仕訳を作成", "---", "仕訳を検索...",
                           "テンプレートから作成...", "PDFに出力...", "CSVから取り込み..."}));
    view.card_menu->hide();

    struct Case {
        int action;
        QString description;
        QStringList debit;
        QStringList credit;
        QString stored;
    };
    // The stored order is 525, 102, 521, 101. The editor groups the lines by side, so 525 and 521
    // become neighbours and keep their relative order.
    const QStringList debit{"525 - 地代家賃|200000", "521 - 消耗品費|5000"};
    const QStringList credit{"102 - 普通預金|180000", "101 - 現金|25000"};
    // A duplicate keeps the sides and the description. A reversal swaps the two lists and puts
    // "取消: " in front, so debit 525 200000 ends up as credit 525 200000.
    const Case cases[] = {
        {0, "給与", debit, credit,
         "debit 525 200000,debit 521 5000,credit 102 180000,credit 101 25000"},
        {1, "取消: 給与", credit, debit,
         "debit 102 180000,debit 101 25000,credit 525 200000,credit 521 5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        const QString before = db.snapshot();
        // Saving rebuilds the cards: the salary's is the oldest, once laid out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.page_loader->idle(); }));
        QCoreApplication::sendEvent(view.entry_cards().last(), &right_click);
        view.card_menu->actions()[c.action]->trigger();
        view.card_menu->hide();
        // Guarded because saving closes and destroys the editor; a plain pointer would be left
        // dangling.
        QPointer<JournalEntryWindow> editor = view.entry_window;
        ASSERT_TRUE(editor);
        // An empty id makes the save insert a new entry instead of updating the salary entry it
        // was copied from.
        EXPECT_FALSE(editor->entry_id);
        EXPECT_EQ(editor->windowTitle(), "新規仕訳入力");
        EXPECT_EQ(editor->date_entry->text(), today());
        EXPECT_EQ(editor->description_entry->text(), c.description);
        EXPECT_EQ(rows_of(editor->debit_rows), c.debit);
        EXPECT_EQ(rows_of(editor->credit_rows), c.credit);
        EXPECT_EQ(editor->balance_label->text(), "貸借一致: 205,000");
        EXPECT_EQ(db.snapshot(), before) << "nothing is written before 保存";

        editor->save_entry();
        EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
        flush_deletes();
        // The entry just saved has the highest id. Checking its date shows that today was stored
        // and not the source's 2024-03-25.
        const std::int64_t newest = db.scalar("SELECT MAX(id) FROM journal_entries");
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE id = %1 "
                                           "AND entry_date = '%2'")
                                .arg(newest)
                                .arg(today())),
                  1);
        QStringList stored;
        // Reads through a separate read-only connection, so only what the save really committed is
        // seen.
        SQLite::Database conn(db.path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement lines(conn,
                                "SELECT d.type, a.code, d.amount FROM journal_details d JOIN "
                                "accounts a ON a.id = d.account_id WHERE d.entry_id = ? "
                                "ORDER BY d.id");
        lines.bind(1, static_cast<std::int64_t>(newest));
        while (lines.executeStep()) {
            // Ordered by detail id, the lines come out as they were inserted: the debit side
            // first, then the credit side.
            stored << QString::fromStdString(lines.getColumn(0).getString() + " " +
                                             lines.getColumn(1).getString() + " " +
                                             lines.getColumn(2).getString());
        }
        EXPECT_EQ(stored.join(','), c.stored);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page_loader->idle(); }));
    // The salary entry plus one saved copy per case: 1 + 2 = 3.
    EXPECT_EQ(view.entry_cards().size(), 3);
}

TEST_F(EntryCopies, AnOpenEditorIsNotOverwrittenAndAGoneEntryIsReported) {
    JournalFrame view(&master, book, ctx);
    view.open_journal_entry_window(std::nullopt);
    QPointer<JournalEntryWindow> editor = view.entry_window;
    editor->description_entry->setText("書きかけ");
    // The frame has a single editor. While it is open, a copy request must leave both the window
    // and its half-typed text alone.
    view.open_entry_copy(salary, journal::CopyKind::duplicate);
    EXPECT_EQ(view.entry_window, editor);
    EXPECT_EQ(editor->description_entry->text(), "書きかけ");
    // The description differs from what the editor opened with, so closing asks first. The queued
    // yes lets it go; otherwise entry_window would still be occupied below.
    dialogs.yes_no_answers = {true};
    editor->close();
    flush_deletes();
    EXPECT_FALSE(editor);

    // No entry has id 999, so the load fails: an error is shown and no editor is left open.
    view.open_entry_copy(EntryId{999}, journal::CopyKind::reverse);
    EXPECT_FALSE(view.entry_window);
    EXPECT_EQ(dialogs.take(), (QStringList{"question|確認|変更を破棄して閉じますか？",
                                           "error|エラー|仕訳データの読み込みに失敗しました。"}));
}

TEST_F(EntryCopies, TheSearchResultsMenuOffersTheSameCopies) {
    JournalFrame view(&master, book, ctx);
    view.resize(800, 600);
    master.resize(400, 320);
    master.show();
    view.open_search_window();
    QPointer<JournalSearchWindow> w = view.search_window;
    ASSERT_TRUE(w);
    // Lets the table lay itself out first; visualRect would otherwise have no settled cell to
    // report.
    QCoreApplication::processEvents();
    const QRect cell = w->results_table->visualRect(w->results_model->index(0, 1));
    QContextMenuEvent right_click(QContextMenuEvent::Mouse, cell.center(),
                                  w->results_table->viewport()->mapToGlobal(cell.center()));
    // visualRect is in viewport coordinates, so the event goes to the viewport and not to the
    // table itself.
    QCoreApplication::sendEvent(w->results_table->viewport(), &right_click);
    ASSERT_TRUE(w->results_menu->isVisible());
    const auto actions = w->results_menu->actions();
    EXPECT_EQ(texts_of(actions),
              (QStringList{"編集...", "削除", "---", "複製して新規作成", "逆仕訳を作成"}));
    w->results_menu->hide();
    // Index 4 is the reversal, counting the separator at index 2.
    actions[4]->trigger();
    // The journal view's one editor, owned by the window that asked for it.
    QPointer<JournalEntryWindow> editor = view.entry_window;
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->parentWidget(), w.data());
    EXPECT_FALSE(editor->entry_id);
    EXPECT_EQ(editor->description_entry->text(), "取消: 給与");
    EXPECT_EQ(rows_of(editor->debit_rows),
              (QStringList{"102 - 普通預金|180000", "101 - 現金|25000"}));
    editor->save_entry();
    EXPECT_EQ(dialogs.take(), QStringList{"information|成功|仕訳が正常に保存されました。"});
    // The open results list follows the save: the salary entry and its reversal make 2 rows.
    EXPECT_EQ(w->results_model->rowCount(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.page_loader->idle(); }));
    EXPECT_EQ(view.entry_cards().size(), 2);
    flush_deletes();
}

class DifferenceKey : public BookTest {
  protected:
    ScriptedDialogs dialogs;
    ViewContext ctx{db.path(), &dialogs};
    QWidget master;
};

TEST_F(DifferenceKey, FillsTheAmountThatBalancesTheEntryOrDoesNothing) {
    // An empty expected value means the key must leave the field as it was. The row index is
    // counted within the side chosen by debit_side.
    struct Case {
        QStringList debit;
        QStringList credit;
        bool debit_side;
        int row;
        QString expected;
        const char* why;
    };
    // The amount filled in is the other side's total minus the rest of the field's own side. In
    // the second case that is 1500 - 1000 = 500, since "x" counts as nothing. In the fourth it is
    // 500 - 700 = -200, so "9" stays. In the last the credit total is 18446744073709551614, which
    // overflows a signed 64-bit sum, yet the difference fits again.
    const Case cases[] = {
        {{""}, {"1000"}, true, 0, "1000", "debit side, one line each"},
        {{"1500"}, {"1000", "x"}, false, 1, "500", "credit side, second line, its text replaced"},
        {{"700", "300"}, {"1000", ""}, false, 1, "", "no difference: nothing"},
        {{"700", "9"}, {"500"}, true, 1, "", "a negative difference: nothing"},
        {{"9223372036854775807", ""},
         {"9223372036854775807", "9223372036854775807"},
         true,
         1,
         "9223372036854775807",
         "sums beyond 64 bits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QPointer<JournalEntryWindow> w =
            new JournalEntryWindow(&master, {"101 - 現金"}, book, {}, std::nullopt, ctx);
        // A new window already has one line per side, so adding starts at the second.
        for (qsizetype i = 1; i < c.debit.size(); ++i)
            w->_add_debit_row();
        for (qsizetype i = 1; i < c.credit.size(); ++i)
            w->_add_credit_row();
        for (qsizetype i = 0; i < c.debit.size(); ++i)
            w->debit_rows[i]->amount_entry->setText(c.debit[i]);
        for (qsizetype i = 0; i < c.credit.size(); ++i)
            w->credit_rows[i]->amount_entry->setText(c.credit[i]);
        QLineEdit* field = (c.debit_side ? w->debit_rows : w->credit_rows)[c.row]->amount_entry;
        const QString before = field->text();
        QTest::keyClick(field, Qt::Key_Asterisk, Qt::NoModifier);
        EXPECT_EQ(field->text(), c.expected.isEmpty() ? before : c.expected);
        // The full-width key an input method commits does the same, and Ctrl+Z takes it back.
        field->setText(before);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("＊"));
        QCoreApplication::sendEvent(field, &commit);
        EXPECT_EQ(field->text(), c.expected.isEmpty() ? before : c.expected);
        field->undo();
        EXPECT_EQ(field->text(), before);
        // Deleting sends no close event, so the changed fields raise no question about discarding
        // them.
        delete w;
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(DifferenceKey, TheRulesForTypedAmountsStay) {
    QPointer<JournalEntryWindow> w =
        new JournalEntryWindow(&master, {"101 - 現金", "401 - 売上"}, book, {}, std::nullopt, ctx);
    w->description_entry->setText("売上");
    // "12a" is no amount, so the debit total is 0 and the difference key finds nothing to fill in.
    w->debit_rows[0]->set_data("101 - 現金", "12a");
    w->credit_rows[0]->set_data("401 - 売上", "");
    QTest::keyClick(w->credit_rows[0]->amount_entry, Qt::Key_Asterisk);
    EXPECT_EQ(w->credit_rows[0]->amount_entry->text(), "") << "letters count as nothing";
    // The asterisk itself is never inserted: after "12*" the field holds just "12".
    QTest::keyClicks(w->credit_rows[0]->amount_entry, "12*");
    EXPECT_EQ(w->credit_rows[0]->amount_entry->text(), "12");
    // The difference key skips bad text quietly, but saving still refuses it and names the line.
    w->save_entry();
    EXPECT_EQ(dialogs.take(),
              QStringList{"error|入力エラー|借方の1行目：金額は半角数字で入力してください。"});
    delete w;
}

}  // namespace
