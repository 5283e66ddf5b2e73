/*
 * Checks creating, listing, finding and counting books against a temporary database. Results are
 * read back through the books functions, by SQL on a separate connection, or by comparing
 * snapshots taken before and after a call that must change nothing. Failures are compared whole,
 * so the title, the wording and the kind of message are all fixed here.
 */
#include "books/books.h"

#include "storage/database.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

TEST(Books, ANewBookGetsTheTenDefaultAccountsInOrder) {
    TempDatabase db;
    const auto id = books::create_book(db.path(), QStringLiteral("A"));
    ASSERT_TRUE(id.ok());
    // The accounts are read with plain SQL on a read-only connection, so the check doesn't depend
    // on the code under test.
    SQLite::Database conn(db.path().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(
        conn,
        "SELECT code, name, category, subcategory FROM accounts WHERE book_id = ? "
        "ORDER BY id");
    // Parameters count from 1 and columns from 0. Ordering by id gives the order in which the
    // accounts were inserted.
    query.bind(1, raw(*id));
    QStringList rows;
    while (query.executeStep()) {
        rows << QString::fromStdString(
            query.getColumn(0).getString() + " " + query.getColumn(1).getString() + " " +
            query.getColumn(2).getString() + " " + query.getColumn(3).getString());
    }
    EXPECT_EQ(rows, (QStringList{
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
}

TEST(Books, NamesAreExactAndUnique) {
    TempDatabase db;
    ASSERT_TRUE(books::create_book(db.path(), QStringLiteral("A")).ok());
    // Taken after the first book exists, so the refused duplicate must leave that book as it is
    // and add no rows of its own.
    const QString before = db.snapshot();
    const auto duplicate = books::create_book(db.path(), QStringLiteral("A"));
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.failure(),
              bookkeeping::error(QStringLiteral("エラー"),
                                 QStringLiteral("帳簿名 'A' は既に使用されています。")));
    EXPECT_EQ(db.snapshot(), before);
    // Names are neither trimmed nor compared without case: "a", " A" and even three blanks are new
    // names beside "A". The list then keeps the order of creation; sorting by name would put the
    // blank names first.
    EXPECT_TRUE(books::create_book(db.path(), QStringLiteral("a")).ok());
    EXPECT_TRUE(books::create_book(db.path(), QStringLiteral(" A")).ok());
    EXPECT_TRUE(books::create_book(db.path(), QStringLiteral("   ")).ok());
    EXPECT_EQ(*books::list_book_names(db.path()),
              (QStringList{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral(" A"),
                           QStringLiteral("   ")}));
}

TEST(Books, ADatabaseErrorWhileCreatingLeavesNothingBehind) {
    TempDatabase db;
    // Code 525 is the last of the default accounts, so the abort comes when the book and the other
    // accounts are already written. RAISE(ABORT) undoes only its own statement, so the earlier
    // rows vanish only if the whole creation is rolled back.
    db.exec(
        QStringLiteral("CREATE TRIGGER block AFTER INSERT ON accounts WHEN NEW.code = 525 "
                       "BEGIN SELECT RAISE(ABORT, 'blocked'); END"));
    const QString before = db.snapshot();
    const auto created = books::create_book(db.path(), QStringLiteral("A"));
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.failure(),
              bookkeeping::error(QStringLiteral("データベースエラー"),
                                 QStringLiteral("帳簿の作成に失敗しました: blocked")));
    EXPECT_EQ(db.snapshot(), before);
}

TEST(Books, FirstBookCountAndLookup) {
    TempDatabase db;
    // The outer * unwraps the Result and the nullopt is the answer inside it: an empty database is
    // a valid reading without a book, not a failure.
    EXPECT_EQ(*books::first_book(db.path()), std::nullopt);
    // Id 5 is inserted before id 3, so a reading in insertion order would give B first. The lowest
    // id must win.
    db.exec(QStringLiteral("INSERT INTO books (id, name) VALUES (5, 'B'), (3, 'A')"));
    EXPECT_EQ(*books::first_book(db.path()), (books::Book{BookId{3}, QStringLiteral("A")}));
    EXPECT_EQ(*books::count_books(db.path()), 2);
    EXPECT_EQ(*books::find_book(db.path(), QStringLiteral("B")), BookId{5});
    EXPECT_EQ(*books::find_book(db.path(), QStringLiteral("C")), std::nullopt);
    EXPECT_EQ(*books::list_book_names(db.path()),
              (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST(Books, CreatingStopsAtTwoBooks) {
    // The row with three books matters: a test for exactly two would allow creating again once an
    // import has gone past the limit.
    const struct {
        std::int64_t books;
        bool may_create;
        const char* why;
    } cases[] = {
        {0, true, "an empty installation"},
        {1, true, "one book"},
        {2, false, "the limit"},
        {3, false, "a third book came from a book file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(books::may_create_book(c.books), c.may_create);
    }

    // The overload that takes a path counts the books itself, so it can fail. With the table gone
    // it must report the error and not answer yes or no.
    TempDatabase db;
    EXPECT_TRUE(*books::may_create_book(db.path()));
    db.exec(QStringLiteral("INSERT INTO books (name) VALUES ('A'), ('B')"));
    EXPECT_FALSE(*books::may_create_book(db.path()));
    db.exec(QStringLiteral("DROP TABLE books"));
    const auto broken = books::may_create_book(db.path());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.failure(),
              bookkeeping::diagnostic(QStringLiteral("DBエラー: no such table: books")));
}

TEST(Books, ReadErrorsBecomeDiagnosticLines) {
    TempDatabase db;
    db.exec(QStringLiteral("DROP TABLE books"));
    const auto names = books::list_book_names(db.path());
    ASSERT_FALSE(names.ok());
    EXPECT_EQ(names.failure(),
              bookkeeping::diagnostic(QStringLiteral("DBエラー: no such table: books")));
}

}  // namespace
