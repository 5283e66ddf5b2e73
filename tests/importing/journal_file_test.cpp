/*
 * Exports a book's journal to CSV, plans an import from it, writes the planned entries to another
 * book and exports again, expecting the same content apart from the ids. plan_journal groups the
 * lines that share an id into one row of the plan, and state_text says whether that row can be
 * taken, looks like a duplicate or is in error. The plan only describes the outcome; entries and
 * write_entries then put it into the database. The remaining tests pass hand-made records straight
 * to plan_journal, or check the removal of the quote that guards formulas.
 */
#include "importing/import_preparation.h"
#include "importing/import_write.h"
#include "importing/text_decoding.h"
#include "journal/journal_csv.h"

#include "support/core_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using importing::CsvRecord;
using testing_support::BookTest;

// Each record without its first field, the id: ids are the database's, not the file's.
QList<QByteArray> without_ids(const QByteArray& csv) {
    QList<QByteArray> out;
    // A piece without a comma, such as an empty one, gives the index -1, and mid(-1) then keeps it
    // whole.
    for (const QByteArray& line : csv.split('\n'))
        out << line.mid(line.indexOf(','));
    return out;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and does not compile in a
    // function that has to return one. plan_of has the same limit.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

class JournalFile : public BookTest {
  protected:
    // Takes the file through the whole path of a real import: decode the text, split it at commas,
    // recognise the journal header, then plan against the given book. Which book is passed
    // matters, since duplicates and account codes are judged against it.
    importing::ImportPlan plan_of(const QString& path, BookId into) {
        const auto text = importing::read_text_file(path, importing::TextEncoding::automatic);
        EXPECT_TRUE(text.ok());
        const auto records = importing::read_records(text->text, u',');
        EXPECT_TRUE(records.ok());
        EXPECT_TRUE(importing::is_journal_csv(*records));
        auto plan = importing::plan_journal(db.path(), into, *records);
        EXPECT_TRUE(plan.ok()) << plan.failure().text.toStdString();
        // plan is left non-const so that its content can be moved out of the result to the caller.
        return std::move(*plan);
    }
};

TEST_F(JournalFile, ExportImportExportGivesTheSameBytesApartFromIds) {
    // The descriptions are the awkward ones for CSV: starts that a spreadsheet takes for a
    // formula, a comma, quotes, a line break, a trailing tab, and none at all. The entries are
    // balanced, some with two lines on one side, such as 300 against 100 + 200, and the one from
    // 2023 is posted out of date order.
    db.post(book, "2024-01-05", QStringLiteral("=SUM(A1)"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    db.post(book, "2024-01-05", QStringLiteral("-返金, \"A\"\n2行目"),
            {{"debit", 401, 300}, {"credit", 101, 100}, {"credit", 102, 200}});
    db.post(book, "2023-12-31", std::nullopt, {{"debit", 521, 5}, {"credit", 101, 5}});
    db.post(book, "2024-02-01", QStringLiteral("@家賃\t"),
            {{"debit", 525, 80000}, {"debit", 521, 1}, {"credit", 102, 80001}});
    // This quote belongs to the user. It stands before an ordinary character, so the import must
    // not take it for the guard the export adds.
    db.post(book, "2024-02-02", QStringLiteral("'引用符で始まる"),
            {{"debit", 101, 7}, {"credit", 401, 7}});
    const QString first = db.dir() + QStringLiteral("/first.csv");
    ASSERT_TRUE(journal::export_journal_csv(db.path(), book, first).ok());

    // A second book in the same database, so nothing in it is a duplicate yet when the first plan
    // is made.
    const BookId copy = db.create_book(QStringLiteral("写し"));
    const auto plan = plan_of(first, copy);
    ASSERT_EQ(plan.rows().size(), 5u);
    const auto entries = plan.entries();
    ASSERT_TRUE(entries.ok()) << entries.failure().text.toStdString();
    const auto written = importing::write_entries(db.path(), copy, *entries);
    ASSERT_TRUE(written.ok());
    EXPECT_EQ(written->written, 5);

    const QString second = db.dir() + QStringLiteral("/second.csv");
    ASSERT_TRUE(journal::export_journal_csv(db.path(), copy, second).ok());
    EXPECT_EQ(without_ids(read_all(second)), without_ids(read_all(first)));
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries WHERE description IS NULL")),
        2)
        << "no description stays none";

    // The same file again into the copy: every entry is already there.
    const auto again = plan_of(first, copy);
    for (std::size_t i = 0; i < again.rows().size(); ++i)
        EXPECT_EQ(again.state_text(i), QStringLiteral("重複の可能性"));
}

TEST_F(JournalFile, DescriptionsComeBackCharacterForCharacterAndAreKnownAgain) {
    // Line ends of the three kinds, a full-width blank, blanks at both ends and a leading CR:
    // changes that trimming or line-end conversion would make without being noticed.
    const QString descriptions[] = {
        QStringLiteral("改行\r\nCR LF"), QStringLiteral("改行\rCRだけ"),
        QStringLiteral("改行\nLFだけ"),  QStringLiteral("全角\u3000空白"),
        QStringLiteral(" 前後に空白 "),  QStringLiteral("\r行頭のCR"),
    };
    // The entries share date, accounts and amount, so only the description tells them apart.
    // Changing a single character on the way would stop an entry from being recognised as known.
    for (const QString& d : descriptions)
        db.post(book, "2024-03-01", d, {{"debit", 101, 10}, {"credit", 401, 10}});
    const QString first = db.dir() + QStringLiteral("/first.csv");
    ASSERT_TRUE(journal::export_journal_csv(db.path(), book, first).ok());

    // Into the book it came from: every entry is known.
    const auto same_book = plan_of(first, book);
    ASSERT_EQ(same_book.rows().size(), std::size(descriptions));
    for (std::size_t i = 0; i < same_book.rows().size(); ++i) {
        SCOPED_TRACE(same_book.rows()[i].description.toStdString());
        EXPECT_EQ(same_book.state_text(i), QStringLiteral("重複の可能性"));
    }

    // The copy starts empty, so the planned entries are taken as new ones and can be written and
    // exported for the comparison of bytes.
    const BookId copy = db.create_book(QStringLiteral("写し"));
    const auto plan = plan_of(first, copy);
    for (std::size_t i = 0; i < std::size(descriptions); ++i)
        EXPECT_EQ(plan.rows()[i].description, descriptions[i]);
    const auto entries = plan.entries();
    ASSERT_TRUE(entries.ok()) << entries.failure().text.toStdString();
    ASSERT_TRUE(importing::write_entries(db.path(), copy, *entries).ok());
    const QString second = db.dir() + QStringLiteral("/second.csv");
    ASSERT_TRUE(journal::export_journal_csv(db.path(), copy, second).ok());
    EXPECT_EQ(without_ids(read_all(second)), without_ids(read_all(first)));
}

TEST_F(JournalFile, ALineWithoutAnIdIsAnErrorOfItsOwn) {
    const std::vector<CsvRecord> records{
        {1, {"仕訳ID", "日付", "摘要", "勘定コード", "勘定科目名", "借方金額", "貸方金額"}},
        {2, {"", "2024-01-05", "a", "101", "現金", "10", ""}},
        {3, {" ", "2024-01-06", "b", "401", "売上", "", "10"}},
        {4, {"7", "2024-01-07", "c", "101", "現金", "5", ""}},
        {5, {"7", "2024-01-07", "c", "401", "売上", "", "5"}},
    };
    const auto plan = importing::plan_journal(db.path(), book, records);
    ASSERT_TRUE(plan.ok());
    ASSERT_EQ(plan->rows().size(), 3u);
    EXPECT_EQ(plan->state_text(0), QStringLiteral("エラー: 2行目：仕訳IDがありません。"));
    EXPECT_EQ(plan->state_text(1), QStringLiteral("エラー: 3行目：仕訳IDがありません。"));
    EXPECT_EQ(plan->state_text(2), QStringLiteral("取込"));
}

struct Case {
    std::vector<QStringList> lines;  // records after the header
    // The text expected from state_text: 取込 when the entry can be taken, otherwise the error with
    // the line it was found on.
    const char* state;
    const char* why;
};

TEST_F(JournalFile, NamesTheLineOfEveryEntryItCannotTake) {
    const Case cases[] = {
        {{{"1", "2024-01-05", "a", "101", "現金", "10", ""},
          {"1", "2024-01-05", "a", "401", "売上", "", "10"}},
         "取込",
         "a whole entry"},
        {{{"1", "2024-01-05", "a", "109", "現金", "10", ""},
          {"1", "2024-01-05", "a", "401", "売上", "", "10"}},
         "エラー: 2行目：勘定コード 109 はこの帳簿にありません。",
         "code not in the book"},
        {{{"1", "2024-01-05", "a", "101", "現金", "10", ""},
          {"1", "2024-01-05", "a", "401", "売上高", "", "10"}},
         "エラー: 3行目：勘定コード 401 "
         "の科目名が帳簿と違います（ファイル「売上高」、帳簿「売上」）。",
         "name differs"},
        {{{"1", "2024-01-05", "a", "101", "現金", "10", "10"},
          {"1", "2024-01-05", "a", "401", "売上", "", "10"}},
         "エラー: 2行目：借方金額か貸方金額のどちらか一方を入れてください。",
         "both amounts"},
        {{{"1", "2024-01-05", "a", "101", "現金", "1.5", ""},
          {"1", "2024-01-05", "a", "401", "売上", "", "10"}},
         "エラー: 2行目：金額は正の整数にしてください（1.5）。",
         "fraction"},
        {{{"1", "2024-01-05", "a", "101", "現金", "11", ""},
          {"1", "2024-01-05", "a", "401", "売上", "", "10"}},
         "エラー: 2行目：借方合計（11）と貸方合計（10）が一致しません。",
         "unbalanced"},
        {{{"1", "2024-01-05", "a", "101", "現金", "10", ""},
          {"1", "2024-01-06", "a", "401", "売上", "", "10"}},
         "エラー: 3行目：同じ仕訳IDの前の行と日付か摘要が違います。",
         "another date under one id"},
        {{{"1", "2024-01-05", "a", "101", "現金", "10", ""}},
         "エラー: 2行目：借方と貸方の両方に行が要ります。",
         "one side only"},
        {{{"1", "2024-01-05", "a", "101", "現金", "10"}},
         "エラー: 2行目：項目の数が7ではありません。",
         "short record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<CsvRecord> records{
            {1, {"仕訳ID", "日付", "摘要", "勘定コード", "勘定科目名", "借方金額", "貸方金額"}}};
        for (const QStringList& l : c.lines)
            records.push_back({static_cast<int>(records.size()) + 1, l});
        const auto plan = importing::plan_journal(db.path(), book, records);
        ASSERT_TRUE(plan.ok());
        // The lines of a case share the id 1, so they make one row of the plan even when they
        // contradict each other.
        ASSERT_EQ(plan->rows().size(), 1u);
        EXPECT_EQ(plan->state_text(0), QString::fromUtf8(c.state));
    }
}

TEST(JournalFileGuard, TakesOffTheQuoteTheExportPutBeforeAFormula) {
    // The quote goes only when the next character could start a formula, here =, - or a tab.
    // Before ordinary text, or standing alone, it is part of the description, and text without a
    // quote comes back unchanged.
    EXPECT_EQ(importing::without_formula_guard(QStringLiteral("'=1+2")), QStringLiteral("=1+2"));
    EXPECT_EQ(importing::without_formula_guard(QStringLiteral("'-返金")), QStringLiteral("-返金"));
    EXPECT_EQ(importing::without_formula_guard(QStringLiteral("'\t")), QStringLiteral("\t"));
    EXPECT_EQ(importing::without_formula_guard(QStringLiteral("'引用")), QStringLiteral("'引用"));
    EXPECT_EQ(importing::without_formula_guard(QStringLiteral("'")), QStringLiteral("'"));
    EXPECT_EQ(importing::without_formula_guard(QStringLiteral("=x")), QStringLiteral("=x"));
}

}  // namespace
