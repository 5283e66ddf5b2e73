/*
 * Checks saving, loading and deleting single journal entries against a fixture database. Edits
 * travel as drafts whose accounts and amounts are text, and come back from loading as typed lines.
 * The refusal and rollback tests take a snapshot of the database first and compare it afterwards,
 * which shows that a failed call left nothing half written. Broken states are set up with raw SQL
 * or with triggers that abort at a chosen step.
 */
#include "journal/journal_store.h"

#include "storage/database.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

using bookkeeping::error;
using journal::EntryDraft;
using testing_support::BookTest;

namespace {

constexpr auto DEBIT = bookkeeping::LineSide::debit;
constexpr auto CREDIT = bookkeeping::LineSide::credit;

class JournalStore : public BookTest {
  protected:
    // Reads through a separate read-only connection, so it sees what was committed and not what a
    // store function claims. Each line becomes text such as "debit 101 1500", in id order, which
    // is the order of insertion. The join leaves out lines whose account is gone.
    QStringList lines_of(EntryId id) const {
        SQLite::Database conn(db.path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(conn,
                                "SELECT d.id, d.type, a.code, d.amount FROM journal_details d "
                                "JOIN accounts a ON a.id = d.account_id WHERE d.entry_id = ? "
                                "ORDER BY d.id");
        query.bind(1, raw(id));
        QStringList rows;
        while (query.executeStep()) {
            rows << QString::fromStdString(query.getColumn(1).getString() + " " +
                                           query.getColumn(2).getString() + " " +
                                           query.getColumn(3).getString());
        }
        return rows;
    }
};

// A balanced draft that can be saved as it stands, so in the tests that use it a failure must come
// from the state of the database.
const EntryDraft SALE{"2024-04-01", "売上計上", {{"101 - 現金", "1000"}}, {{"401 - 売上", "1000"}}};

TEST_F(JournalStore, SavesANewEntryWithDebitLinesFirst) {
    // Covers two ways of typing: an account given by its code alone, and an amount in full-width
    // digits that must be stored as 20000. The sides balance, as 1500 + 20000 = 21500.
    const EntryDraft draft{"2024-04-02",
                           "混合",
                           {{"101 - 現金", "1500"}, {"102", "２００００"}},
                           {{"401 - 売上", "21500"}}};
    // No id means a new entry; the result is the id it was given.
    const auto id = journal::save_entry(db.path(), book, std::nullopt, draft);
    ASSERT_TRUE(id.ok()) << id.failure().text.toStdString();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 1);
    EXPECT_EQ(
        db.scalar(
            QStringLiteral("SELECT book_id FROM journal_entries WHERE id = %1").arg(raw(*id))),
        raw(book));
    EXPECT_EQ(lines_of(*id),
              (QStringList{"debit 101 1500", "debit 102 20000", "credit 401 21500"}));

    const auto loaded = journal::load_entry(db.path(), *id);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->entry_date, "2024-04-02");
    EXPECT_EQ(loaded->description, "混合");
    // The names come from the accounts table, not from the draft: the second line was typed as
    // just "102" and returns with its full name.
    EXPECT_EQ(loaded->lines, (std::vector<journal::StoredLine>{{DEBIT, 101, "現金", 1500},
                                                               {DEBIT, 102, "普通預金", 20000},
                                                               {CREDIT, 401, "売上", 21500}}));
}

TEST_F(JournalStore, AccountsAreLookedUpInThisBookOnly) {
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    // Removes the code from this book while the other book still has it. A lookup that ignored the
    // book would find that one and save a line pointing to the wrong book.
    db.exec(
        QStringLiteral("DELETE FROM accounts WHERE book_id = %1 AND code = 401").arg(raw(book)));
    const QString before = db.snapshot();
    const auto id = journal::save_entry(db.path(), book, std::nullopt, SALE);
    ASSERT_FALSE(id.ok());
    // The message names the side and the row within that side, counted from 1.
    EXPECT_EQ(id.failure(), error("エラー", "貸方の1行目：勘定科目の取得に失敗しました。"));
    EXPECT_EQ(db.snapshot(), before);
    // The same draft is accepted where the account exists, so the refusal above was due to the
    // account alone.
    EXPECT_TRUE(journal::save_entry(db.path(), other, std::nullopt, SALE).ok());
}

TEST_F(JournalStore, EditingReplacesTheLinesAndKeepsTheEntry) {
    // Four lines are replaced by three. A store that merely overwrote lines in place would leave
    // one of the old ones behind.
    const EntryId id = db.post(
        book, "2024-04-01", QStringLiteral("旧"),
        {{"debit", 101, 100}, {"debit", 102, 200}, {"debit", 501, 300}, {"credit", 401, 600}});
    // Must be read before saving, since the save deletes these lines.
    const auto old_max_line = db.scalar("SELECT MAX(id) FROM journal_details");
    const auto created_at = db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE "
                                                     "created_at IS NOT NULL AND id = %1")
                                          .arg(raw(id)));
    const EntryDraft edited{"2024-05-05",
                            "新",
                            {{"101 - 現金", "100"}, {"501 - 仕入", "300"}},
                            {{"401 - 売上", "400"}}};
    const auto saved = journal::save_entry(db.path(), book, id, edited);
    ASSERT_TRUE(saved.ok()) << saved.failure().text.toStdString();
    EXPECT_EQ(*saved, id);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 1);
    EXPECT_EQ(lines_of(id), (QStringList{"debit 101 100", "debit 501 300", "credit 401 400"}));
    // The old lines are deleted and the new ones inserted, with ids that continue after the
    // highest one used before. If the old ids were 1 to 4, the new ones are 5 to 7.
    EXPECT_EQ(db.scalar("SELECT MIN(id) FROM journal_details"), old_max_line + 1)
        << "the lines get new ids";
    const auto loaded = journal::load_entry(db.path(), id);
    EXPECT_EQ(loaded->entry_date, "2024-05-05");
    EXPECT_EQ(loaded->description, "新");
    EXPECT_EQ(created_at, 1);
}

TEST_F(JournalStore, EditingAnEntryThatNoLongerExistsWritesNothing) {
    const EntryId id =
        db.post(book, "2024-04-01", QStringLiteral("x"), {{"debit", 101, 1}, {"credit", 401, 1}});
    // Stands in for a deletion that happens while the entry is open in an editor.
    ASSERT_TRUE(journal::delete_entry(db.path(), book, id).ok());
    const QString before = db.snapshot();
    // Saving must not bring the entry back under its old id or as a new one, nor leave lines
    // without an entry.
    const auto saved = journal::save_entry(db.path(), book, id, SALE);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure(),
              error("エラー", "編集中の仕訳が見つかりません。削除された可能性があります。"));
    EXPECT_EQ(db.snapshot(), before);

    const auto loaded = journal::load_entry(db.path(), id);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure(), error("エラー", "仕訳データの読み込みに失敗しました。"));
}

// Saving an edit replaces every line with the ones the editor shows; an entry with any other
// line is refused instead, on loading and on saving alike, and keeps all of its lines.
TEST_F(JournalStore, AnEntryWithLinesTheEditorCannotShowIsNotEdited) {
    const BookId other = db.create_book(QStringLiteral("別"));
    // Row ids of the accounts, not their codes: the lines below are inserted with raw SQL, which
    // needs the id itself.
    const auto cash = raw(db.account_id(book, 101));
    const auto elsewhere = raw(db.account_id(other, 101));
    struct Case {
        QString type;
        std::int64_t account;
        const char* why;
    };
    // The first two have an account that exists but a type that is neither 'debit' nor 'credit' to
    // the letter; the last two have a proper type but no matching account in the entry's book.
    const Case cases[] = {
        {"other", cash, "a type that is neither side"},
        {"Debit", cash, "the type's case differs"},
        {"debit", 999999, "the account is gone"},
        {"credit", elsewhere, "the account is another book's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const EntryId id = db.post(book, "2024-04-01", QStringLiteral("元"),
                                   {{"debit", 101, 500}, {"credit", 401, 500}});
        // Adds a third line to an otherwise ordinary entry, so exactly one line can't be shown,
        // and the refusal is expected to say 1.
        db.exec(QStringLiteral("INSERT INTO journal_details (entry_id, account_id, type, amount) "
                               "VALUES (%1, %2, '%3', 70)")
                    .arg(raw(id))
                    .arg(c.account)
                    .arg(c.type));
        // The full text is checked once here; loading and saving are then compared with this
        // value, so both must refuse in the same words.
        const auto refusal = journal::unshown_lines_refusal(1);
        EXPECT_EQ(refusal,
                  bookkeeping::warning(
                      "エラー",
                      "この仕訳には、編集画面に表示できない明細（借方・貸方のどちらでもない明細、"
                      "または勘定科目が見つからない明細）が1行含まれています。"
                      "保存するとその明細が失われるため、この仕訳は編集できません。"));
        EXPECT_EQ(*journal::count_unshown_lines(db.path(), id), 1);
        const auto loaded = journal::load_entry(db.path(), id);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.failure(), refusal);

        // The draft itself is fine, so what stops the save is the stored line it would have
        // removed.
        const QString before = db.snapshot();
        const auto saved = journal::save_entry(db.path(), book, id, SALE);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.failure(), refusal);
        EXPECT_EQ(db.snapshot(), before);
        // Also clears the entry away before the next case.
        ASSERT_TRUE(journal::delete_entry(db.path(), book, id).ok())
            << "deleting it stays possible";
    }
    // The opposite case: an ordinary entry has nothing to refuse.
    const EntryId plain = db.post(book, "2024-04-01", QStringLiteral("普通"),
                                  {{"debit", 101, 1}, {"credit", 401, 1}});
    EXPECT_EQ(*journal::count_unshown_lines(db.path(), plain), 0);
    // The number depends on looking up accounts, so without that table the call must report an
    // error and not a count.
    db.exec("DROP TABLE accounts");
    EXPECT_EQ(
        journal::count_unshown_lines(db.path(), plain).failure(),
        error("データベースエラー", "仕訳データの読み込みに失敗しました: no such table: accounts"));
}

TEST_F(JournalStore, ADatabaseErrorWhileSavingRollsEverythingBack) {
    // Debit lines are written before credit ones, so the trigger strikes when the entry and its
    // debit line are already in. RAISE(ABORT) undoes just the failing statement; the rest has to
    // be rolled back by the store.
    db.exec(
        "CREATE TRIGGER block AFTER INSERT ON journal_details WHEN NEW.type = 'credit' "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    // Taken after the trigger exists, so the snapshot holds whatever the trigger itself adds.
    const QString before = db.snapshot();
    const auto saved = journal::save_entry(db.path(), book, std::nullopt, SALE);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure(), error("データベースエラー", "保存に失敗しました: blocked"));
    EXPECT_EQ(db.snapshot(), before);

    // Posted with a debit alone, because the trigger would block a credit line from the fixture
    // too.
    const EntryId id = db.post(book, "2024-04-01", QStringLiteral("x"), {{"debit", 101, 1}});
    const QString with_entry = db.snapshot();
    // In an edit the old line is replaced before the credit fails, so the rollback must also bring
    // that line back.
    EXPECT_FALSE(journal::save_entry(db.path(), book, id, SALE).ok());
    EXPECT_EQ(db.snapshot(), with_entry) << "an edit keeps its old lines";
}

TEST_F(JournalStore, DeletingRemovesTheLinesAndTheEntryTogether) {
    const EntryId keep = db.post(book, "2024-04-01", QStringLiteral("残す"),
                                 {{"debit", 101, 1}, {"credit", 401, 1}});
    const EntryId gone = db.post(book, "2024-04-02", QStringLiteral("消す"),
                                 {{"debit", 101, 2}, {"credit", 401, 2}});
    // Two entries of two lines each, so one entry and two lines must be left, and they must belong
    // to the entry that was kept.
    ASSERT_TRUE(journal::delete_entry(db.path(), book, gone).ok());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_entries"), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM journal_details"), 2);
    EXPECT_EQ(lines_of(keep).size(), 2);

    // Fires when the entry row itself is deleted, at which point its lines are already gone within
    // the same transaction.
    db.exec(
        "CREATE TRIGGER block BEFORE DELETE ON journal_entries "
        "BEGIN SELECT RAISE(ABORT, 'blocked'); END");
    const QString before = db.snapshot();
    const auto deleted = journal::delete_entry(db.path(), book, keep);
    ASSERT_FALSE(deleted.ok());
    EXPECT_EQ(deleted.failure(), error("データベースエラー", "削除に失敗しました: blocked"));
    EXPECT_EQ(db.snapshot(), before) << "the lines deleted first come back";
}

TEST_F(JournalStore, DeletingRefusesAnEntryOfAnotherBook) {
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    const EntryId theirs =
        db.post(other, "2024-04-01", QStringLiteral("別"), {{"debit", 101, 1}, {"credit", 401, 1}});
    const QString before = db.snapshot();
    // One id exists but in the other book, the other id exists nowhere. Both get the same message,
    // so a caller can't tell the two apart.
    for (const EntryId id : {theirs, EntryId{raw(theirs) + 100}}) {
        const auto deleted = journal::delete_entry(db.path(), book, id);
        ASSERT_FALSE(deleted.ok());
        EXPECT_EQ(deleted.failure(), error("エラー", "削除する仕訳がこの帳簿に見つかりません。"));
    }
    EXPECT_EQ(db.snapshot(), before);
    // With the right book the deletion works, so the refusal was about the book and not about the
    // entry.
    EXPECT_TRUE(journal::delete_entry(db.path(), other, theirs).ok());
}

TEST_F(JournalStore, LoadingReportsADatabaseError) {
    db.exec("DROP TABLE journal_details");
    // There is no entry yet, so loading stops at the entry lookup and never reaches the dropped
    // table.
    const auto loaded = journal::load_entry(db.path(), EntryId{1});
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().title, "エラー") << "no entry is found before the lines are read";
    // The same id as above, this time with an entry row behind it, so that loading goes on to the
    // lines and meets the missing table.
    const EntryId id{db.scalar("SELECT 1")};
    db.exec(QStringLiteral("INSERT INTO journal_entries (id, book_id, entry_date) VALUES (%1, %2, "
                           "'2024-01-01')")
                .arg(raw(id))
                .arg(raw(book)));
    const auto broken = journal::load_entry(db.path(), id);
    ASSERT_FALSE(broken.ok());
    // Now the database's own message is expected, where the first attempt reported only a missing
    // entry.
    EXPECT_EQ(broken.failure(), error("データベースエラー",
                                      "仕訳データの読み込みに失敗しました: no such table: "
                                      "journal_details"));
}

}  // namespace
