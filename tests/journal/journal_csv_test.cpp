/*
 * Runs the journal CSV export against a fixture database and compares the written bytes with
 * expected text. The success cases go through one helper that exports to a file in the database's
 * folder and reads it back raw, so the byte order mark, quoting and line ends are all part of the
 * comparison. The ordering test takes its expected bytes from a second helper, which builds them
 * from one SQL query instead of the exporter's own steps. The failure cases call the exporter
 * directly, because the export helper expects success.
 */
#include "journal/journal_csv.h"

#include "bookkeeping/csv.h"
#include "support/core_fixture.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <gtest/gtest.h>

using bookkeeping::error;
using testing_support::BookTest;

namespace {

class JournalCsv : public BookTest {
  protected:
    // Initialised after the base fixture, so the database folder is already known here. The name
    // is not ASCII, so the path has to survive the exporter's own file opening as well as the read
    // below.
    QString file = QDir(db.dir()).filePath(QStringLiteral("仕訳帳.csv"));

    // Exports, then returns the file's bytes undecoded. A null selection exports the whole book.
    // The checks are EXPECT, not ASSERT, because an ASSERT can't be used in a function that
    // returns a value.
    QByteArray exported(const journal::EntrySelection* only = nullptr) {
        const auto status = journal::export_journal_csv(db.path(), book, file, only);
        // The failure is read only when there is one; on success the message is empty.
        EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.failure().text.toStdString());
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        return in.readAll();
    }

    // Needs the selection in ascending order, since membership is tested with a binary search.
    QByteArray joined(const journal::EntrySelection* only = nullptr);
};

// The three leading bytes are the UTF-8 byte order mark. The header holds exactly one line feed,
// which the record count in the ordering test relies on.
const QByteArray HEADER =
    QByteArray("\xEF\xBB\xBF") + "仕訳ID,日付,摘要,勘定コード,勘定科目名,借方金額,貸方金額\r\n";

// The export as the single query that joins and sorts every line would write it.
QByteArray JournalCsv::joined(const journal::EntrySelection* only) {
    QByteArray expected = HEADER;
    SQLite::Database raw_db(db.path().toStdString());
    // The book is matched on the entry, not on the account, so a line that uses another book's
    // account is kept. The inner joins drop entries without lines and lines whose account doesn't
    // exist. Descending type puts 'debit' before 'credit', and the line id settles ties.
    SQLite::Statement query(raw_db,
                            "SELECT e.id, e.entry_date, e.description, a.code, a.name, d.type, "
                            "d.amount FROM journal_entries e JOIN journal_details d ON d.entry_id "
                            "= e.id JOIN accounts a ON a.id = d.account_id WHERE e.book_id = ? "
                            "ORDER BY e.entry_date ASC, e.id ASC, d.type DESC, d.id ASC");
    query.bind(1, raw(book));
    // Takes the stored bytes with their length, so a value held as a blob is read just like text
    // and a NULL description becomes an empty field.
    const auto text = [&query](int column) {
        return QString::fromUtf8(static_cast<const char*>(query.getColumn(column).getBlob()),
                                 query.getColumn(column).getBytes());
    };
    while (query.executeStep()) {
        const std::int64_t id = query.getColumn(0).getInt64();
        // Filtering here rather than in the SQL leaves the order of the remaining records as the
        // query gave it.
        if (only && !std::binary_search(only->begin(), only->end(), id)) continue;
        // The type decides which amount column is filled. A type such as 'other' or 'Debit'
        // matches neither side, so its record is still written, with both columns empty.
        const QString type = text(5);
        const QByteArray amount = QByteArray::number(query.getColumn(6).getInt64());
        // The formula guard runs before the CSV quoting, so the guard's apostrophe ends up inside
        // the quotes. The date is quoted but not guarded.
        expected += QByteArray::number(id) + ',' + bookkeeping::csv_quote(text(1)) + ',' +
                    bookkeeping::csv_quote(bookkeeping::spreadsheet_safe(text(2))) + ',' +
                    QByteArray::number(query.getColumn(3).getInt64()) + ',' +
                    bookkeeping::csv_quote(bookkeeping::spreadsheet_safe(text(4))) + ',' +
                    (type == "debit" ? amount : QByteArray()) + ',' +
                    (type == "credit" ? amount : QByteArray()) + "\r\n";
    }
    return expected;
}

TEST_F(JournalCsv, ABookWithoutEntriesGivesTheHeaderOnly) {
    EXPECT_EQ(exported(), HEADER);
}

TEST_F(JournalCsv, RecordsFollowDateEntryThenDebitsBeforeCredits) {
    // Moves the id counter so that the four entries posted below get the ids 7, 8, 9 and 10. Entry
    // 9 has the earliest date of those with lines and must come first, which shows that date
    // outranks id.
    db.exec("INSERT INTO sqlite_sequence (name, seq) VALUES ('journal_entries', 6)");
    db.post(book, "2024-04-01", QStringLiteral("売上計上"),
            {{"credit", 401, 1000}, {"debit", 101, 1000}});
    // Debits and credits are mixed on purpose. The expected records list 102 before 101 among the
    // debits, so lines of one side keep their stored order and are not sorted by account code.
    db.post(book, "2024-04-01", QStringLiteral("a,\"b\"\nc"),
            {{"debit", 102, 5}, {"credit", 401, 3}, {"debit", 101, 2}, {"credit", 401, 4}});
    db.post(book, "2024-03-31", std::nullopt, {{"debit", 521, 9}, {"credit", 101, 9}});
    // Has the earliest date of all but no lines, so it must leave no record.
    db.post(book, "2024-01-01", QStringLiteral("明細なし"), {});
    EXPECT_EQ(exported(), HEADER +
                              "9,2024-03-31,,521,消耗品費,9,\r\n"
                              "9,2024-03-31,,101,現金,,9\r\n"
                              "7,2024-04-01,売上計上,101,現金,1000,\r\n"
                              "7,2024-04-01,売上計上,401,売上,,1000\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",102,普通預金,5,\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",101,現金,2,\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",401,売上,,3\r\n"
                              "8,2024-04-01,\"a,\"\"b\"\"\nc\",401,売上,,4\r\n");
}

// The lines are put in order in the program; the single query that joins and sorts them is the
// reference, on rows that no editor writes but a database may hold.
TEST_F(JournalCsv, RecordOrderIsTheOrderTheJoiningQueryGives) {
    const BookId other = db.create_book(QStringLiteral("別"));
    const auto cash = raw(db.account_id(book, 101));
    const auto sales = raw(db.account_id(book, 401));
    const auto elsewhere = raw(db.account_id(other, 102));
    // Rows that stress the sort: equal dates with descending ids, a blob date, an empty date, and
    // an id too large for 32 bits. SQLite orders a blob after any text, so entry 30 comes last and
    // entry 40, with its empty date, comes first.
    db.exec(QStringLiteral(
                "INSERT INTO journal_entries (id, book_id, entry_date, description) VALUES "
                "(10, %1, '2024-02-01', '@後'), (5, %1, '2024-02-01', NULL), "
                "(7, %1, '2024-01-15', 'a,\"b\"'), (8, %1, '2024-01-15', ''), "
                "(20, %1, '2024-03-01', '明細なし'), (30, %1, X'32303234', 'blob date'), "
                "(31, %1, '2024-13-99', 'bad\xFF'), (40, %1, '', 'empty date'), "
                "(2000000000000, %1, '2024-01-15', 'far id'), (50, %2, '2024-01-01', '別帳簿')")
                .arg(raw(book))
                .arg(raw(other)));
    db.exec(
        QStringLiteral(
            "INSERT INTO journal_details (id, entry_id, account_id, type, amount) VALUES "
            "(100, 10, %1, 'credit', 1), (101, 10, %2, 'debit', 2), (102, 10, %1, 'other', 3), "
            "(103, 10, %1, 'Debit', 4), (104, 10, %1, X'6465626974', 5), (105, 10, %1, 5, 6), "
            "(106, 10, 999, 'credit', 7), (99, 10, %1, 'debit', -9223372036854775808), "
            "(110, 5, %1, 'credit', 0), (109, 5, %3, 'debit', 11), (121, 7, %1, 'debit', 12), "
            "(120, 7, %2, 'debit', 13), (122, 8, %1, 'credit', 14), (130, 30, %1, 'debit', 15), "
            "(131, 31, %2, 'credit', 16), (140, 40, %1, 'debit', 17), "
            "(141, 2000000000000, %1, 'debit', 18), (150, 50, %1, 'debit', 19), "
            "(151, 'abc', %1, 'debit', 20), (152, 7.5, %1, 'debit', 21), "
            "(153, 7, 'x', 'debit', 22), (154, 7, %1, 1.5, 23)")
            .arg(cash)
            .arg(sales)
            .arg(elsewhere));
    // Ascending, as the binary search needs. Entry 5 has two joined lines, entry 7 three, and the
    // other two one each, which makes 7.
    const journal::EntrySelection some{5, 7, 31, 2000000000000};
    const auto check = [this](const journal::EntrySelection* only, int records) {
        const QByteArray expected = joined(only);
        // Counts the reference first, so that two outputs that are both too short can't pass as
        // equal. The extra one is the header; no description here contains a line feed.
        EXPECT_EQ(expected.count('\n'), records + 1) << "the fixture's lines that the join keeps";
        EXPECT_EQ(exported(only), expected);
    };
    {
        SCOPED_TRACE("types of every kind, which the join orders");
        check(nullptr, 17);
        check(&some, 7);
    }
    // Once every type is the text "debit" or "credit", the program orders the lines itself.
    db.exec(
        "DELETE FROM journal_details WHERE typeof(type) <> 'text' "
        "OR type NOT IN ('debit', 'credit')");
    {
        SCOPED_TRACE("debit and credit only, ordered here");
        check(nullptr, 12);
        check(&some, 6);
    }
}

// Descriptions and account names may come from a book file; a spreadsheet must not run them.
// Dates, codes and amounts are written as they are.
TEST_F(JournalCsv, TextThatLooksLikeAFormulaIsQuoted) {
    // The doubled quotes are SQL escapes; the stored name has single ones, as the expected record
    // shows.
    db.exec(QStringLiteral("UPDATE accounts SET name = '=cmd|'' /C calc''!A0' WHERE book_id = %1 "
                           "AND code = 101")
                .arg(raw(book)));
    db.exec(QStringLiteral("UPDATE accounts SET name = '+売上' WHERE book_id = %1 AND code = 401")
                .arg(raw(book)));
    // An apostrophe is expected in front of text that starts with =, +, -, @, a tab or a carriage
    // return. The entry of 2024-04-05 has its = further in and stays unchanged. The comma and the
    // carriage return also force CSV quotes; the tab does not.
    db.post(book, "2024-04-01", QStringLiteral("=1+1"), {{"debit", 101, 1}, {"credit", 401, 1}});
    db.post(book, "2024-04-02", QStringLiteral("-5,x"), {{"debit", 102, 2}});
    db.post(book, "2024-04-03", QStringLiteral("\t税"), {{"debit", 102, 3}});
    db.post(book, "2024-04-04", QStringLiteral("\r改行"), {{"debit", 102, 4}});
    db.post(book, "2024-04-05", QStringLiteral("売上 = 1"), {{"debit", 102, 5}});
    // The date and the negative amount also start with such characters but are expected unchanged.
    // The entry comes last because = sorts after the digits.
    db.post(book, "=2024", QStringLiteral("@"), {{"credit", 102, -6}});
    EXPECT_EQ(exported(), HEADER +
                              "1,2024-04-01,'=1+1,101,'=cmd|' /C calc'!A0,1,\r\n"
                              "1,2024-04-01,'=1+1,401,'+売上,,1\r\n"
                              "2,2024-04-02,\"'-5,x\",102,普通預金,2,\r\n"
                              "3,2024-04-03,'\t税,102,普通預金,3,\r\n"
                              "4,2024-04-04,\"'\r改行\",102,普通預金,4,\r\n"
                              "5,2024-04-05,売上 = 1,102,普通預金,5,\r\n"
                              "6,=2024,'@,102,普通預金,,-6\r\n");
}

TEST_F(JournalCsv, OnlyThisBooksLinesAreWritten) {
    const BookId other = db.create_book(QStringLiteral("別"));
    db.post(other, "2024-04-01", QStringLiteral("他"), {{"debit", 101, 1}, {"credit", 401, 1}});
    EXPECT_EQ(exported(), HEADER);
}

// The entry gives the export something to write, and the missing table makes its reading fail.
// Afterwards not even a partial file may be left at the target path.
TEST_F(JournalCsv, ADatabaseErrorLeavesNoFile) {
    db.post(book, "2024-04-01", QStringLiteral("x"), {{"debit", 101, 1}});
    db.exec("DROP TABLE accounts");
    const auto status = journal::export_journal_csv(db.path(), book, file);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(
        status.failure(),
        error("データベースエラー", "仕訳帳のエクスポートに失敗しました: no such table: accounts"));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The parent folder doesn't exist, so the file can't be created.
TEST_F(JournalCsv, AFileThatCannotBeWrittenIsAnExportError) {
    const QString missing_folder = QDir(db.dir()).filePath(QStringLiteral("無い/仕訳帳.csv"));
    const auto status = journal::export_journal_csv(db.path(), book, missing_folder);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.failure().title, "エクスポートエラー");
    EXPECT_TRUE(status.failure().text.startsWith("ファイルの書き込み中にエラーが発生しました: "));
    // The reason after the prefix comes from the system and varies, so the test asks only that
    // there is one.
    EXPECT_GT(status.failure().text.size(),
              QStringLiteral("ファイルの書き込み中にエラーが発生しました: ").size());
}

}  // namespace
