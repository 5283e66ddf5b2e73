/*
 * Runs the list, load, save, delete and label functions of accounts against the fixture's SQLite
 * database, passing its path to each call. Every call returns a result that is either ok with a
 * value or a failure, and the tests compare messages whole, down to the Japanese text, wherever
 * the wording is the rule. What reached the database is then checked by listing again, by direct
 * SQL, or by comparing a snapshot taken before the call with one taken after. Database errors are
 * provoked by dropping tables or by triggers that abort. Deletion also takes a callback that asks
 * the user, which the Deleting fixture replaces with a recorded, fixed answer.
 */
#include "accounts/accounts.h"

#include "storage/database.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

using accounts::AccountFields;
using accounts::Message;
using bookkeeping::error;
using testing_support::BookTest;

namespace {

// Title of the refusals caused by the typed fields themselves. Database errors and an account that
// is gone carry other titles.
const QString INPUT_ERROR = QStringLiteral("入力エラー");

// Flattens each row to one line, so that a single list comparison checks content and order
// together. A NULL subcategory prints as <null>, while an empty one leaves just the separator, as
// in "120 前払金 資産 " with its trailing blank.
QStringList codes_and_names(const std::vector<accounts::AccountRow>& rows) {
    QStringList out;
    for (const auto& row : rows) {
        // One arg() call with all four texts fills the places in a single pass, so a percent sign
        // inside a name is not taken for a place. That overload takes strings only, hence the
        // number is converted first.
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(QString::number(row.code), row.name, row.category,
                        row.subcategory.value_or(QStringLiteral("<null>")));
    }
    return out;
}

class Accounts : public BookTest {
  protected:
    // Reads the column past the accounts functions, through its own read-only connection, and
    // keeps three states apart: no such row, NULL and text. The query looks at the code alone, so
    // the answer is definite only while one book uses that code.
    QString subcategory_of(std::int64_t code) const {
        SQLite::Database conn(db.path().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement query(conn, "SELECT subcategory FROM accounts WHERE code = ?");
        query.bind(1, code);
        if (!query.executeStep()) return QStringLiteral("<missing>");
        return query.getColumn(0).isNull() ? QStringLiteral("<null>")
                                           : QString::fromStdString(query.getColumn(0).getString());
    }
};

// The second book is made before listing, so whatever accounts it has must stay out of the result.
TEST_F(Accounts, ANewBookListsItsTenAccountsInCodeOrder) {
    db.create_book(QStringLiteral("別の帳簿"));
    const auto rows = accounts::list_accounts(db.path(), book);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(codes_and_names(*rows), (QStringList{
                                          QStringLiteral("101 現金 資産 流動資産"),
                                          QStringLiteral("102 普通預金 資産 流動資産"),
                                          QStringLiteral("111 売掛金 資産 流動資産"),
                                          QStringLiteral("201 買掛金 負債 流動負債"),
                                          QStringLiteral("211 長期借入金 負債 固定負債"),
                                          QStringLiteral("301 資本金 純資産 株主資本"),
                                          QStringLiteral("401 売上 収益 売上高"),
                                          QStringLiteral("501 仕入 費用 売上原価"),
                                          QStringLiteral("521 消耗品費 費用 販売費及び一般管理費"),
                                          QStringLiteral("525 地代家賃 費用 販売費及び一般管理費"),
                                      }));
    // The text lines leave the id out, so it is compared separately.
    EXPECT_EQ(rows->front().id, db.account_id(book, 101));
}

TEST_F(Accounts, ListingOrdersByNumericCodeAndKeepsAMissingSubcategory) {
    // The code 1000 tells the two orders apart: sorted as text it would come before 101, sorted as
    // a number it comes last. The subcategory is not named in the INSERT, so it is NULL and must
    // arrive as an absent value, not as empty text.
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category) VALUES (%1, -5, "
                           "'負', '資産'), (%1, 1000, '千', '費用')")
                .arg(raw(book)));
    const auto rows = accounts::list_accounts(db.path(), book);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 12u);
    EXPECT_EQ(codes_and_names(*rows).front(), QStringLiteral("-5 負 資産 <null>"));
    EXPECT_EQ(codes_and_names(*rows).back(), QStringLiteral("1000 千 費用 <null>"));
}

// Having no book is an ordinary state: the call succeeds with no rows instead of failing.
TEST_F(Accounts, WithoutABookTheListIsEmpty) {
    const auto rows = accounts::list_accounts(db.path(), std::nullopt);
    ASSERT_TRUE(rows.ok());
    EXPECT_TRUE(rows->empty());
}

TEST_F(Accounts, AListingFailureIsADiagnosticLine) {
    // journal_details refers to accounts through account_id, so it is dropped before the table it
    // points to.
    db.exec(QStringLiteral("DROP TABLE journal_details; DROP TABLE accounts"));
    const auto rows = accounts::list_accounts(db.path(), book);
    ASSERT_FALSE(rows.ok());
    // A failed listing is of the diagnostic kind, unlike the titled errors that loading and saving
    // return.
    EXPECT_EQ(rows.failure(),
              bookkeeping::diagnostic(QStringLiteral("DBエラー: no such table: accounts")));
}

// Loading has three outcomes that callers must keep apart: a value, success without a value, and a
// failure.
TEST_F(Accounts, LoadingGivesTheStoredFieldsOrNothing) {
    const auto cash = accounts::load_account(db.path(), db.account_id(book, 101));
    ASSERT_TRUE(cash.ok());
    EXPECT_EQ(*cash, (AccountFields{QStringLiteral("101"), QStringLiteral("現金"),
                                    QStringLiteral("資産"), QStringLiteral("流動資産")}));

    // An unknown id is not a failure. The result is ok, and the optional inside it is empty, so
    // both layers have to be tested before the fields are read.
    const auto missing = accounts::load_account(db.path(), AccountId{9999});
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());

    db.exec(QStringLiteral("DROP TABLE journal_details; DROP TABLE accounts"));
    // The id does not matter here, since the query cannot run without its table.
    const auto failed = accounts::load_account(db.path(), AccountId{1});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure(),
              error(QStringLiteral("データベースエラー"),
                    QStringLiteral("勘定科目の読み込みに失敗しました: no such table: accounts")));
}

TEST_F(Accounts, RefusedInputWritesNothing) {
    const QString required = QStringLiteral("コード、名前、カテゴリは必須です。");
    const QString not_digits = QStringLiteral("勘定科目コードは半角数字で入力してください。");
    const QString too_large = QStringLiteral(
        "勘定科目コードが大きすぎます。\n-9223372036854775808 から 9223372036854775807 "
        "までの数で入力してください。");
    // typed goes into save_account, text is the message expected back, and why names the case in a
    // failing test's output.
    struct Case {
        AccountFields typed;
        QString text;
        const char* why;
    };
    // The cases also fix the order of the checks: required fields, the form of the code, its
    // range, a code already taken, a name already taken. For example 101 and 現金 are both taken,
    // yet with an empty category the answer is about required fields, and with a category it is
    // about the code. A taken code is quoted as the parsed number, so "１０１" and " 0_101 " are both
    // reported as '101'.
    const Case cases[] = {
        {{"", "前払金", "資産", ""}, required, "no code"},
        {{"120", "", "資産", ""}, required, "no name"},
        {{"120", "前払金", "", ""}, required, "no category"},
        {{"", "", "", ""}, required, "nothing typed; the code check comes later"},
        {{"abc", "前払金", "資産", ""}, not_digits, "letters"},
        {{"12.5", "前払金", "資産", ""}, not_digits, "a fraction"},
        {{" ", "前払金", "資産", ""}, not_digits, "a blank is typed text, but no number"},
        {{"101", "現金", "", ""}, required, "required fields before uniqueness"},
        {{"abc", "現金", "資産", ""}, not_digits, "the code form before uniqueness"},
        {{"9223372036854775808", "前払金", "資産", ""}, too_large, "just past the 64-bit range"},
        {{"-9223372036854775809", "前払金", "資産", ""}, too_large, "just below it"},
        {{"101", "前払金", "資産", ""},
         QStringLiteral("勘定科目コード '101' は既に使用されています。"),
         "code taken"},
        {{"１０１", "前払金", "資産", ""},
         QStringLiteral("勘定科目コード '101' は既に使用されています。"),
         "full-width digits, quoted in plain format"},
        {{" 0_101 ", "前払金", "資産", ""},
         QStringLiteral("勘定科目コード '101' は既に使用されています。"),
         "blanks, a leading zero and an underscore"},
        {{"120", "現金", "資産", ""},
         QStringLiteral("勘定科目名 '現金' は既に使用されています。"),
         "name taken"},
        {{"101", "現金", "資産", ""},
         QStringLiteral("勘定科目コード '101' は既に使用されています。"),
         "the code is checked before the name"},
    };
    // One snapshot spans the whole loop. No case may write, so the comparison after the loop
    // covers all of them, and each case starts from the same accounts.
    const QString before = db.snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto saved = accounts::save_account(db.path(), book, std::nullopt, c.typed);
        ASSERT_FALSE(saved.ok());
        EXPECT_EQ(saved.failure(), error(INPUT_ERROR, c.text));
    }
    EXPECT_EQ(db.snapshot(), before);
}

// The null QString given as subcategory must be stored as empty text. QString compares null and
// empty as equal, so the check through subcategory_of fails only on its two markers or on real
// text.
TEST_F(Accounts, ANewAccountIsStoredAsTypedAndListedInCodeOrder) {
    const auto saved = accounts::save_account(
        db.path(), book, std::nullopt,
        {QStringLiteral("120"), QStringLiteral("前払金"), QStringLiteral("資産"), QString()});
    ASSERT_TRUE(saved.ok()) << saved.failure().text.toStdString();
    EXPECT_EQ(*saved, (Message{QStringLiteral("成功"),
                               QStringLiteral("勘定科目が正常に作成されました。")}));
    const auto listed = codes_and_names(*accounts::list_accounts(db.path(), book));
    // Positions 2 to 4 show the new account between its neighbours: 120 belongs after 111 and
    // before 201, not at the end where it was inserted.
    EXPECT_EQ(listed.mid(2, 3), (QStringList{QStringLiteral("111 売掛金 資産 流動資産"),
                                             QStringLiteral("120 前払金 資産 "),
                                             QStringLiteral("201 買掛金 負債 流動負債")}));
    EXPECT_EQ(subcategory_of(120), QString()) << "an empty subcategory is empty text, not NULL";
}

TEST_F(Accounts, CodesFollowTheWholeNumberRuleAndCategoriesAreFree) {
    struct Case {
        AccountFields typed;
        QString listed;
        const char* why;
    };
    // The listed texts are exact, blanks included. For code 601 the name " 空白 " brings its own
    // blanks next to the separators, which gives two blanks before it and three after it, and the
    // subcategory " " makes the line end in two.
    const Case cases[] = {
        {{"１３０", "全角", "資産", ""}, "130 全角 資産 ", "full-width digits"},
        {{"0", "ゼロ", "資産", ""}, "0 ゼロ 資産 ", "zero"},
        {{"-7", "負", "負債", ""}, "-7 負 負債 ", "a negative code"},
        {{"9223372036854775807", "最大", "費用", ""},
         "9223372036854775807 最大 費用 ",
         "the largest code"},
        {{"600", "雑", "雑", "なんでも"}, "600 雑 雑 なんでも", "a free category, as typed"},
        {{"601", " 空白 ", " 資産", " "}, "601  空白   資産  ", "no trimming of the texts"},
    };
    // The accounts pile up in one book, so a new case needs a code and a name that no earlier case
    // and none of the ten starting accounts uses.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(accounts::save_account(db.path(), book, std::nullopt, c.typed).ok());
        const auto listed = codes_and_names(*accounts::list_accounts(db.path(), book));
        EXPECT_TRUE(listed.contains(c.listed)) << listed.join('\n').toStdString();
    }
}

// Saves the same code and name into two books. Both must succeed, which fails as soon as a
// uniqueness query forgets its book condition.
TEST_F(Accounts, CodeAndNameAreUniqueOnlyWithinTheBook) {
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    const auto saved = accounts::save_account(
        db.path(), other, std::nullopt,
        {QStringLiteral("120"), QStringLiteral("前払金"), QStringLiteral("資産"), QString()});
    ASSERT_TRUE(saved.ok());
    EXPECT_TRUE(accounts::save_account(db.path(), book, std::nullopt,
                                       {QStringLiteral("120"), QStringLiteral("前払金"),
                                        QStringLiteral("資産"), QString()})
                    .ok());
}

TEST_F(Accounts, EditingLeavesTheAccountItselfOutOfTheUniquenessChecks) {
    const AccountId cash = db.account_id(book, 101);
    // Saves the account over itself with the same code and name. If its own row counted in the
    // uniqueness checks, 101 would be reported as taken and no account could be edited without
    // renaming it.
    const auto unchanged =
        accounts::save_account(db.path(), book, cash,
                               {QStringLiteral("101"), QStringLiteral("現金"),
                                QStringLiteral("資産"), QStringLiteral("流動資産")});
    ASSERT_TRUE(unchanged.ok()) << unchanged.failure().text.toStdString();
    EXPECT_EQ(*unchanged, (Message{QStringLiteral("成功"),
                                   QStringLiteral("勘定科目が正常に更新されました。")}));

    // Leaving out the edited row must not switch the check off: 102 belongs to another account and
    // is still refused.
    const auto clash = accounts::save_account(
        db.path(), book, cash,
        {QStringLiteral("102"), QStringLiteral("現金"), QStringLiteral("資産"), QString()});
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.failure(),
              error(INPUT_ERROR, QStringLiteral("勘定科目コード '102' は既に使用されています。")));

    // Changes all four fields at once, clearing the subcategory, and then loads by the old id,
    // which has to stay the same when the code changes.
    const auto renamed = accounts::save_account(
        db.path(), book, cash,
        {QStringLiteral("100"), QStringLiteral("手許現金"), QStringLiteral("雑"), QString()});
    ASSERT_TRUE(renamed.ok());
    EXPECT_EQ(*accounts::load_account(db.path(), cash),
              (AccountFields{QStringLiteral("100"), QStringLiteral("手許現金"),
                             QStringLiteral("雑"), QString()}));
    // Still ten accounts: the edit changed the row in place and added none.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts")), 10);
}

TEST_F(Accounts, EditingAnAccountThatIsGoneIsNoSuccess) {
    const QString before = db.snapshot();
    // Code 700 and the name are both free, so no uniqueness check can answer first. The call gets
    // as far as looking for the account, and an update that matches no row must be reported, not
    // taken for success.
    const auto saved = accounts::save_account(
        db.path(), book, AccountId{9999},
        {QStringLiteral("700"), QStringLiteral("幻"), QStringLiteral("資産"), QString()});
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.failure(),
              error(QStringLiteral("エラー"), QStringLiteral("勘定科目が見つかりません。")));
    EXPECT_EQ(db.snapshot(), before);
}

// The typed fields are valid in both calls, so the input checks pass and it is the database's own
// constraints that refuse the row.
TEST_F(Accounts, WithoutABookOrWithABookThatIsGoneNothingIsWritten) {
    const QString before = db.snapshot();
    const AccountFields typed{QStringLiteral("120"), QStringLiteral("前払金"),
                              QStringLiteral("資産"), QString()};

    const auto no_book = accounts::save_account(db.path(), std::nullopt, std::nullopt, typed);
    ASSERT_FALSE(no_book.ok());
    EXPECT_EQ(no_book.failure(),
              error(QStringLiteral("データベースエラー"),
                    QStringLiteral("保存に失敗しました: NOT NULL constraint failed: "
                                   "accounts.book_id")));

    // An id 50 above the fixture's book names no book. SQLite checks foreign keys only on
    // connections that have them switched on, so this message also shows that the saving
    // connection does.
    const auto gone =
        accounts::save_account(db.path(), BookId{raw(book) + 50}, std::nullopt, typed);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.failure(),
              error(QStringLiteral("データベースエラー"),
                    QStringLiteral("保存に失敗しました: FOREIGN KEY constraint failed")));
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(Accounts, ADatabaseErrorWhileSavingIsRolledBack) {
    // The insert is stopped before the row is written, the update after it, so the second case has
    // a change to undo. The text given to RAISE comes back as SQLite's error message and ends up
    // behind the prefix of the failure.
    db.exec(QStringLiteral(
        "CREATE TRIGGER block_insert BEFORE INSERT ON accounts BEGIN SELECT RAISE(ABORT, "
        "'blocked'); END;"
        "CREATE TRIGGER block_update AFTER UPDATE ON accounts BEGIN SELECT RAISE(ABORT, "
        "'blocked'); END;"));
    const QString before = db.snapshot();
    const QString failed = QStringLiteral("保存に失敗しました: blocked");

    const auto inserted = accounts::save_account(
        db.path(), book, std::nullopt,
        {QStringLiteral("120"), QStringLiteral("前払金"), QStringLiteral("資産"), QString()});
    ASSERT_FALSE(inserted.ok());
    EXPECT_EQ(inserted.failure(), error(QStringLiteral("データベースエラー"), failed));

    // Code 100 is free and 現金 is the account's own name, so the checks pass and the UPDATE is
    // reached.
    const auto updated = accounts::save_account(
        db.path(), book, db.account_id(book, 101),
        {QStringLiteral("100"), QStringLiteral("現金"), QStringLiteral("資産"), QString()});
    ASSERT_FALSE(updated.ok());
    EXPECT_EQ(updated.failure(), error(QStringLiteral("データベースエラー"), failed));
    EXPECT_EQ(db.snapshot(), before);
}

class Deleting : public Accounts {
  protected:
    QStringList asked;
    accounts::ConfirmDeletion answer(bool yes) {
        return [this, yes](const Message& question) {
            asked << question.title + '|' + question.text;
            return yes;
        };
    }
};

// Title and text joined by a bar, in the form the callback records them.
const QString QUESTION = QStringLiteral("削除確認|この勘定科目を削除してもよろしいですか？");

// Account 102 has no journal lines. A completed deletion returns a message inside an optional, and
// the comparison of asked shows that the user was asked exactly once.
TEST_F(Deleting, AnUnusedAccountGoesAfterTheQuestion) {
    const auto deleted =
        accounts::delete_account(db.path(), db.account_id(book, 102), answer(true));
    ASSERT_TRUE(deleted.ok());
    EXPECT_EQ(*deleted, std::optional(Message{QStringLiteral("成功"),
                                              QStringLiteral("勘定科目を削除しました。")}));
    EXPECT_EQ(asked, QStringList{QUESTION});
    const auto rows = *accounts::list_accounts(db.path(), book);
    EXPECT_EQ(rows.size(), 9u);
    EXPECT_EQ(codes_and_names(rows).at(1), QStringLiteral("111 売掛金 資産 流動資産"));
}

// Declining is not a failure: the result is ok but holds no message, so a caller can tell a
// cancelled deletion from a finished one.
TEST_F(Deleting, AnsweringNoKeepsTheAccount) {
    const QString before = db.snapshot();
    const auto deleted =
        accounts::delete_account(db.path(), db.account_id(book, 102), answer(false));
    ASSERT_TRUE(deleted.ok());
    EXPECT_FALSE(deleted->has_value());
    EXPECT_EQ(asked, QStringList{QUESTION});
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(Deleting, AUsedAccountIsRefusedWithoutAQuestion) {
    db.post(book, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    const QString before = db.snapshot();
    // The callback would say yes, so the refusal cannot come from the answer. asked staying empty
    // shows that use is checked before the user is troubled.
    const auto refused =
        accounts::delete_account(db.path(), db.account_id(book, 101), answer(true));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure(),
              error(QStringLiteral("削除エラー"),
                    QStringLiteral("この勘定科目は既に使用されているため、削除できません。")));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(Deleting, ALineOfAnotherBookAlsoCounts) {
    const BookId other = db.create_book(QStringLiteral("別の帳簿"));
    // The entry belongs to the other book while its line names account 102 of the fixture's book.
    // last_insert_rowid() ties the line to the entry inserted just before it on the same
    // connection, so the two statements must stay together and in this order.
    db.exec(QStringLiteral("INSERT INTO journal_entries (book_id, entry_date) VALUES (%1, "
                           "'2024-01-01'); INSERT INTO journal_details (entry_id, account_id, "
                           "type, amount) VALUES (last_insert_rowid(), %2, 'debit', 5)")
                .arg(raw(other))
                .arg(raw(db.account_id(book, 102))));
    const auto refused =
        accounts::delete_account(db.path(), db.account_id(book, 102), answer(true));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().title, QStringLiteral("削除エラー"));
}

TEST_F(Deleting, ALinePostedWhileTheQuestionIsOpenStillBlocksTheDeletion) {
    // The callback posts a line to account 101 and then says yes. The account was unused when the
    // question came up, so use has to be checked again after the answer. The callback also writes
    // to the database, so delete_account must not hold a write lock while it asks.
    const auto refused =
        accounts::delete_account(db.path(), db.account_id(book, 101), [this](const Message&) {
            db.post(book, QStringLiteral("2024-04-01"), std::nullopt,
                    {{"debit", 101, 1000}, {"credit", 401, 1000}});
            return true;
        });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().title, QStringLiteral("削除エラー"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM accounts WHERE code = 101")), 1);
}

TEST_F(Deleting, ADatabaseErrorIsRolledBack) {
    db.exec(
        QStringLiteral("CREATE TRIGGER block BEFORE DELETE ON accounts BEGIN SELECT "
                       "RAISE(ABORT, 'blocked'); END;"));
    const QString before = db.snapshot();
    // Account 102 is unused and the answer is yes, so the call gets as far as the DELETE, where
    // the trigger stops it.
    const auto failed = accounts::delete_account(db.path(), db.account_id(book, 102), answer(true));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure(), error(QStringLiteral("データベースエラー"),
                                      QStringLiteral("削除に失敗しました: blocked")));
    EXPECT_EQ(db.snapshot(), before);
}

TEST_F(Accounts, AccountLabelsAreOrderedByCode) {
    // Code 50 shows that labels sort by number: as text, "50" would stand after "401", not first.
    db.exec(QStringLiteral("INSERT INTO accounts (book_id, code, name, category) "
                           "VALUES (%1, 50, '小口現金', '資産')")
                .arg(raw(book)));
    const auto labels = accounts::load_account_labels(db.path(), book);
    ASSERT_TRUE(labels.ok());
    ASSERT_EQ(labels->size(), 11);
    EXPECT_EQ(labels->at(0), "50 - 小口現金");
    EXPECT_EQ(labels->at(1), "101 - 現金");
    EXPECT_EQ(labels->at(10), "525 - 地代家賃");

    db.exec("DROP TABLE accounts");
    const auto failed = accounts::load_account_labels(db.path(), book);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.failure(), bookkeeping::diagnostic("DBエラー: no such table: accounts"));
}

TEST_F(Accounts, AccountLabelsWithoutABookOrADatabase) {
    const auto labels = accounts::load_account_labels(db.path(), book);
    ASSERT_TRUE(labels.ok());
    ASSERT_EQ(labels->size(), 10);
    EXPECT_EQ(labels->front(), QStringLiteral("101 - 現金"));
    EXPECT_EQ(labels->back(), QStringLiteral("525 - 地代家賃"));
    // As with the listing, no book gives an empty list and no failure.
    EXPECT_TRUE(accounts::load_account_labels(db.path(), std::nullopt)->isEmpty());
    // No database exists under this name. Only the prefix of the message is compared, which leaves
    // the wording of the cause open.
    const auto broken = accounts::load_account_labels(db.dir() + "/missing.db", book);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.failure().kind, bookkeeping::FailureKind::diagnostic);
    EXPECT_TRUE(broken.failure().text.startsWith(QStringLiteral("DBエラー: ")));
}

}  // namespace
