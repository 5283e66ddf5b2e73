/*
 * Exercises the template store through its free functions in a temporary folder, then two helpers
 * that need no file: the conversion between an entry draft and a template, and the narrowing of a
 * list by typed text. The fixture holds no connection to the template file, just its path, two
 * book keys and a callback that collects damage reports in notices. The tests save, rename, delete
 * or forget, then read the outcome back by listing again, or straight from the file with SQL where
 * a listing could not show it.
 */
#include "templates/template_store.h"

#include "support/core_fixture.h"
#include "support/database_content.h"
#include "templates/template_list.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using bookkeeping::error;
using bookkeeping::Failure;
using bookkeeping::warning;
using journal::DraftLine;
using templates::BookKey;
using templates::EntryTemplate;
using templates::IfNameTaken;
using templates::TemplateContent;
using templates::TemplateId;

namespace {

// Flattens a template to one line so that a mismatch reads well in the test output. RENT gives "家賃
// / 借 525 - 地代家賃|80000 / 貸 102 - 普通預金|80000"; a blank amount leaves nothing after the bar.
QString show(const TemplateContent& c) {
    QStringList out{c.description};
    for (const auto& l : c.debit_lines)
        out << "借 " + l.account + "|" + l.amount;
    for (const auto& l : c.credit_lines)
        out << "貸 " + l.account + "|" + l.amount;
    return out.join(" / ");
}

// Keeps the order of the list, so comparing names checks the sorting as well.
QStringList names(const std::vector<EntryTemplate>& list) {
    QStringList out;
    for (const auto& t : list)
        out << t.name;
    return out;
}

const TemplateContent RENT{"家賃", {{"525 - 地代家賃", "80000"}}, {{"102 - 普通預金", "80000"}}};
// Blank amounts are valid content: a template may fix the accounts and leave the figures to be
// typed each time.
const TemplateContent CARD{"カード引落", {{"201 - 買掛金", ""}}, {{"102 - 普通預金", ""}}};

// Each test gets a fresh folder, so the template file does not exist until a call on the store
// makes it. The notice callback captures this and stays valid as long as the fixture does.
class TemplateStore : public ::testing::Test {
  protected:
    testing_support::TempDatabase db;
    QString path = templates::templates_path(db.path());
    std::vector<Failure> notices;
    templates::DamageNotice notice = [this](const Failure& f) { notices.push_back(f); };
    // The keys are written by hand and need no such book in the application database, since these
    // calls are given the template file's path alone.
    const BookKey book{BookId{1}, "帳簿"};
    const BookKey other_book{BookId{2}, "別の帳簿"};

    // A failed listing fails the test but returns an empty list, so code that indexes the result
    // should check its size first.
    std::vector<EntryTemplate> list(const BookKey& b) {
        auto listed = templates::list_templates(path, b, notice);
        EXPECT_TRUE(listed.ok()) << (listed.ok() ? "" : listed.failure().text.toStdString());
        return listed.ok() ? *listed : std::vector<EntryTemplate>{};
    }
    // Saves with refuse, so reusing a name within one book fails the test here instead of
    // replacing the earlier template. Id 0 marks a failed save.
    TemplateId save(const BookKey& b, const QString& name, const TemplateContent& content) {
        const auto saved =
            templates::save_template(path, b, name, content, IfNameTaken::refuse, notice);
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.failure().text.toStdString());
        return saved.ok() ? *saved : TemplateId{0};
    }
    // Matches by prefix because the rest of the name a damaged file is given is not fixed; the
    // full name is taken from this listing when a test needs it.
    QStringList aside_files() const {
        return QDir(db.dir()).entryList({"templates.db.damaged-*"}, QDir::Files);
    }
};

TEST_F(TemplateStore, LivesBesideTheApplicationDatabase) {
    EXPECT_EQ(path, QDir(db.dir()).filePath("templates.db"));
    // Working out the path creates nothing; the listing below is what makes the file.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(list(book).empty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(notices.empty()) << "a missing file is a new one, not a damaged one";
}

TEST_F(TemplateStore, SavedListedRenamedDeletedPerBookAndKeptInTheFile) {
    // The blanks around the name are dropped on saving: the listing below shows 家賃 without them.
    const TemplateId rent = save(book, "  家賃  ", RENT);
    save(book, "カード", CARD);
    // The same name under another book is no clash, since names are unique per book.
    save(other_book, "家賃", CARD);
    // Every call opens the file anew, as the next start of the program does.
    auto listed = list(book);
    // カード comes first though it was saved second, so the order is not that of saving.
    ASSERT_EQ(names(listed), (QStringList{"カード", "家賃"}));
    EXPECT_EQ(listed[1].id, rent);
    EXPECT_EQ(show(listed[1].content), show(RENT));
    EXPECT_EQ(show(listed[0].content), show(CARD));
    EXPECT_EQ(show(list(other_book)[0].content), show(CARD));

    // Renaming trims as saving does, and it must leave the other book's template of the old name
    // alone.
    ASSERT_TRUE(templates::rename_template(path, book, rent, " 事務所家賃 ", notice).ok());
    EXPECT_EQ(names(list(book)), (QStringList{"カード", "事務所家賃"}));
    EXPECT_EQ(names(list(other_book)), QStringList{"家賃"});

    // Another book's template is out of reach by id.
    EXPECT_EQ(templates::rename_template(path, other_book, rent, "x", notice).failure(),
              error("エラー", "このテンプレートは見つかりませんでした。"));
    // Deleting reports success even when the key and id do not belong together; the count of two
    // below is what shows that nothing was removed. Renaming with the same mismatch is a failure.
    ASSERT_TRUE(templates::delete_template(path, other_book, rent, notice).ok());
    EXPECT_EQ(list(book).size(), 2u);

    ASSERT_TRUE(templates::delete_template(path, book, rent, notice).ok());
    EXPECT_EQ(names(list(book)), QStringList{"カード"});
    EXPECT_TRUE(templates::delete_template(path, book, rent, notice).ok()) << "already gone";
    EXPECT_EQ(testing_support::database_content(path).count("事務所家賃"), 0)
        << "its lines go with it";
    EXPECT_TRUE(notices.empty());
}

TEST_F(TemplateStore, ReplacingKeepsTheIdAndTakesTheNewLines) {
    const TemplateId id = save(book, "家賃", RENT);
    const auto replaced =
        templates::save_template(path, book, "家賃", CARD, IfNameTaken::replace, notice);
    ASSERT_TRUE(replaced.ok());
    // The id outlives a replacement, so a caller that holds it still reaches the template.
    EXPECT_EQ(*replaced, id);
    const auto listed = list(book);
    ASSERT_EQ(listed.size(), 1u);
    // The whole content is compared, so a line left over from RENT would show beside those of
    // CARD.
    EXPECT_EQ(show(listed[0].content), show(CARD));
}

TEST_F(TemplateStore, BadInputIsRefusedAndChangesNothing) {
    const TemplateId rent = save(book, "家賃", RENT);
    const TemplateId card = save(book, "カード", CARD);
    // Has to be taken before the cases array, because its calls run while the array is being
    // built. The loop afterwards looks at stored results only.
    const QString before = testing_support::database_content(path);
    const Failure no_name = warning("入力エラー", "テンプレート名を入力してください。");
    const Failure taken = warning("入力エラー", "「家賃」という名前のテンプレートは既にあります。");
    struct Case {
        bookkeeping::Status status;
        Failure expected;
        const char* why;
    };
    // Drops the id of a successful save, so that saves and renames fit in one table of plain
    // statuses.
    const auto status_of = [](const bookkeeping::Result<TemplateId>& r) -> bookkeeping::Status {
        if (!r) return r.failure();
        return bookkeeping::Done{};
    };
    // The second row mixes an ordinary and a full-width blank and passes replace, showing that the
    // name is checked whichever way a clash would be settled. The fifth row adds a trailing blank
    // to the taken name, so trimming has to come before the comparison.
    const Case cases[] = {
        {status_of(templates::save_template(path, book, "", RENT, IfNameTaken::refuse, notice)),
         no_name, "no name"},
        {status_of(templates::save_template(path, book, " 　", RENT, IfNameTaken::replace, notice)),
         no_name, "blanks only"},
        {status_of(templates::save_template(path, book, "空", {}, IfNameTaken::refuse, notice)),
         warning("入力エラー", "テンプレートにする摘要か明細を入力してください。"), "no content"},
        {status_of(templates::save_template(path, book, "家賃", CARD, IfNameTaken::refuse, notice)),
         taken, "a name taken"},
        {templates::rename_template(path, book, card, "家賃 ", notice), taken,
         "renamed to a name taken"},
        {templates::rename_template(path, book, card, "", notice), no_name, "renamed to nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_FALSE(c.status.ok());
        EXPECT_EQ(c.status.failure(), c.expected);
    }
    // One comparison covers the rows of both templates after all six refusals.
    EXPECT_EQ(testing_support::database_content(path), before);
    // Renaming a template to the name it already has must not count itself as the holder of that
    // name.
    EXPECT_TRUE(templates::rename_template(path, book, rent, "家賃", notice).ok())
        << "its own name is no clash";
}

// Damages the file in four ways and expects the same outcome each time: the next save succeeds in
// an empty file, the old bytes survive under another name, and one notice tells where they are.
TEST_F(TemplateStore, ADamagedFileIsSetAsideOnceAndAnEmptyOneTakesItsPlace) {
    save(book, "家賃", RENT);
    struct Case {
        const char* why;
        std::function<void()> damage;
    };
    const Case cases[] = {
        {"garbage bytes",
         [&] {
             // Truncating first leaves nothing of the database, not even its header.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, '\x5A'));
         }},
        {"another program's database",
         [&] {
             // The copy would fail while the template file is still there. What replaces it is a
             // sound SQLite database, so the store has to recognise its own files by more than
             // whether they open.
             QFile::remove(path);
             ASSERT_TRUE(QFile::copy(db.path(), path));
         }},
        {"a table dropped",
         [&] {
             // The file stays a readable database with its header numbers in place; the missing
             // table is the damage.
             SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE);
             conn.exec("DROP TABLE template_lines");
         }},
        {"a page overwritten",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             const qint64 size = file.size();
             // With at least 8192 bytes in the file, the write below covers 4096 or more and
             // cannot be an empty one.
             ASSERT_GE(size, 8192);
             // Leaves the first 4096 bytes alone, so the SQLite header still reads correctly and
             // the damage lies further in.
             file.seek(4096);
             file.write(QByteArray(static_cast<int>(size - 4096), '\xFF'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Clears the previous round's files, so that the single one counted below belongs to this
        // case.
        for (const QString& f : aside_files())
            QFile::remove(QDir(db.dir()).filePath(f));
        QFile::remove(path);
        save(book, "家賃", RENT);
        // An ASSERT inside the lambda leaves the lambda alone; this wrapper carries the failure
        // out and ends the test before it checks an undamaged file.
        ASSERT_NO_FATAL_FAILURE(c.damage());
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
        // Read before the store is called again, because that call moves the file away.
        const QByteArray damaged_bytes = damaged.readAll();
        damaged.close();
        notices.clear();

        // Saving goes on with an empty file: the new template is the only one.
        save(book, "カード", CARD);
        ASSERT_EQ(aside_files().size(), 1);
        const QString aside = QDir(db.dir()).filePath(aside_files()[0]);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0],
                  error("エラー",
                        "テンプレートのファイルが壊れていたため、空のファイルで始めます。"
                        "元のファイルは次の名前で残しました:\n" +
                            aside));
        QFile kept(aside);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // Compares every byte: the file must be moved aside as it was, not repaired or written to
        // on the way.
        EXPECT_EQ(kept.readAll(), damaged_bytes);
        // Opens the new file once more, so a second notice would appear here if the replacement
        // were taken for damaged too.
        EXPECT_EQ(names(list(book)), QStringList{"カード"});
        EXPECT_EQ(notices.size(), 1u) << "said once";
    }
}

TEST_F(TemplateStore, AnEmptyFileIsANewOneAndAFileThatCannotBeOpenedIsNotSetAside) {
    {
        QFile empty(path);
        // Opening for writing creates a file of zero bytes, which SQLite treats as a new database.
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    save(book, "家賃", RENT);
    EXPECT_TRUE(notices.empty());

    // A folder in the file's place is no damaged file: it is reported each time, never moved.
    QFile::remove(path);
    // A directory cannot be opened as a database, and this works the same whatever rights the user
    // running the test has.
    ASSERT_TRUE(QDir().mkdir(path));
    for (int i = 0; i < 2; ++i) {
        // The second round meets the same folder again; had the first one moved it aside, this
        // listing would succeed.
        const auto listed = templates::list_templates(path, book, notice);
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.failure().title, "データベースエラー");
        EXPECT_TRUE(listed.failure().text.startsWith("テンプレートの読み込みに失敗しました: "));
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(aside_files().isEmpty());
}

// A restore takes the application database's id counter back, so a book made afterwards gets the
// id of one that had templates. They belonged to that gone book: never shown, and removed.
TEST_F(TemplateStore, ANewerBookOfTheSameIdNeverSeesTheTemplatesOfTheOneBefore) {
    const BookId first = db.create_book("四月の帳簿");
    const auto first_key = templates::book_key(db.path(), first);
    ASSERT_TRUE(first_key.ok());
    EXPECT_EQ(first_key->name, "四月の帳簿");
    save(*first_key, "家賃", RENT);
    // Takes the book out of the application database without telling the template store, so its
    // templates remain in their file.
    db.exec(QStringLiteral("DELETE FROM accounts WHERE book_id = %1").arg(raw(first)));
    db.exec(QStringLiteral("DELETE FROM books WHERE id = %1").arg(raw(first)));
    // SQLite gives an AUTOINCREMENT table the next id from this counter: with a first id of 2,
    // setting it to 1 makes the next book 2 again.
    db.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = 'books'")
                .arg(raw(first) - 1));
    const BookId newer = db.create_book("五月の帳簿");
    // The rest proves something only if the id really was reused, so this is checked before going
    // on.
    ASSERT_EQ(newer, first);
    const auto newer_key = templates::book_key(db.path(), newer);
    ASSERT_TRUE(newer_key.ok());
    EXPECT_TRUE(list(*newer_key).empty());
    save(*newer_key, "カード", CARD);
    EXPECT_EQ(names(list(*newer_key)), QStringList{"カード"});
    // Asks with the old key, which would still find the templates if they had merely been hidden
    // from the newer book.
    EXPECT_TRUE(list(*first_key).empty()) << "the gone book's templates were removed";
    EXPECT_EQ(templates::book_key(db.path(), BookId{99}).failure(),
              error("エラー", "帳簿が見つかりませんでした。"));
}

TEST_F(TemplateStore, ForgettingABookRemovesItsTemplatesOnly) {
    // Forgetting a book when there is no template file is a success.
    EXPECT_TRUE(templates::forget_book(path, book.id, notice).ok());
    EXPECT_FALSE(QFile::exists(path)) << "no file is made to forget nothing";
    save(book, "家賃", RENT);
    save(book, "カード", CARD);
    save(other_book, "家賃", CARD);
    ASSERT_TRUE(templates::forget_book(path, book.id, notice).ok());
    EXPECT_TRUE(list(book).empty());
    EXPECT_EQ(names(list(other_book)), QStringList{"家賃"});
    // Reads the table directly, because lines whose template is gone could never appear in a
    // listing.
    SQLite::Database conn(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement lines(conn, "SELECT COUNT(*) FROM template_lines");
    ASSERT_TRUE(lines.executeStep());
    // Six lines were saved, two for each template; the two left are the debit and credit line of
    // the other book's CARD.
    EXPECT_EQ(lines.getColumn(0).getInt(), 2) << "only the other book's lines are left";

    // A folder in the file's place: a diagnostic, nothing else.
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkdir(path));
    const auto failed = templates::forget_book(path, book.id, notice);
    ASSERT_FALSE(failed.ok());
    // The kind is checked because it sets this failure apart from the ones a listing reports under
    // a title.
    EXPECT_EQ(failed.failure().kind, bookkeeping::FailureKind::diagnostic);
    EXPECT_TRUE(failed.failure().text.startsWith("DBエラー: テンプレートの削除に失敗しました: "));
    EXPECT_TRUE(notices.empty());
}

// A file of the first version has no record of whose templates it keeps: the first book to use an
// id adopts what is kept under it.
TEST_F(TemplateStore, AFileOfTheFirstVersionIsKeptAndAdopted) {
    {
        // Writes the tables by hand instead of through the store, which would make a file of the
        // present version.
        SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        conn.exec(
            "CREATE TABLE entry_templates (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER "
            "NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL, UNIQUE (book_id, name));"
            "CREATE TABLE template_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, template_id "
            "INTEGER NOT NULL REFERENCES entry_templates (id), side TEXT NOT NULL CHECK (side IN "
            "('debit', 'credit')), account TEXT NOT NULL, amount TEXT NOT NULL);"
            "CREATE INDEX idx_template_lines_template ON template_lines (template_id);"
            "INSERT INTO entry_templates (book_id, name, description) VALUES (1, '家賃', '家賃');"
            "INSERT INTO template_lines (template_id, side, account, amount) VALUES "
            "(1, 'debit', '525 - 地代家賃', '80000');"
            "PRAGMA application_id = 1349285460; PRAGMA user_version = 1;");
    }
    // The row above has book_id 1, the id in this key, so this listing is the first use that
    // adopts it.
    const auto listed = list(book);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(show(listed[0].content), "家賃 / 借 525 - 地代家賃|80000");
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(aside_files().isEmpty());
    SQLite::Database conn(path.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement version(conn, "PRAGMA user_version");
    ASSERT_TRUE(version.executeStep());
    // The version went from 1 to 2 though the templates were only listed: opening the file is
    // enough to bring it up to date.
    EXPECT_EQ(version.getColumn(0).getInt(), 2);
}

// The accounts pass through a lookup by code: " 525 " becomes "525 - 地代家賃", and full-width "１０２"
// with an outdated name becomes "102 - 普通預金". What finds no match stays as typed, as 現金 and 999
// do. An amount is not checked, so "abc" is kept, while the line with nothing but blanks is
// dropped.
TEST(TemplateContentFromTheEditor, KeepsTrimmedTextsWithLabelsAndLeavesOutEmptyLines) {
    const journal::EntryDraft draft{
        "2024-04-01",
        " 家賃 ",
        {{" 525 ", " 80000 "}, {"", "  "}, {"", "abc"}, {"１０２ - 旧名", "1"}, {"現金", "2"}},
        {{"999 - 消えた科目", ""}}};
    const TemplateContent content =
        templates::template_from_draft(draft, {"101 - 現金", "102 - 普通預金", "525 - 地代家賃"});
    // The description keeps its blanks, unlike the accounts and amounts.
    EXPECT_EQ(show(content),
              " 家賃  / 借 525 - 地代家賃|80000 / 借 |abc / 借 102 - 普通預金|1 / 借 現金|2 / "
              "貸 999 - 消えた科目|");
    // A template holds no date, so the caller supplies one; the other texts must survive the round
    // trip unchanged.
    const journal::EntryDraft back = templates::draft_from_template(content, "2026-12-16");
    EXPECT_EQ(back.date_text, "2026-12-16");
    EXPECT_EQ(show({back.description, back.debit_lines, back.credit_lines}), show(content));
}

// The result is a list of positions in the given list, not of templates, so it holds only as long
// as that list is unchanged.
TEST(TemplateNames, NarrowedByWhatIsTypedBeginningsFirst) {
    std::vector<EntryTemplate> list;
    // One id serves them all, because matching looks at the names.
    for (const char* name :
         {"カード引落", "家賃", "水道光熱費", "電気代カード", "ＡＢＣ銀行手数料"})
        list.push_back({TemplateId{1}, QString::fromUtf8(name), {}});
    struct Case {
        QString typed;
        std::vector<std::size_t> expected;
        const char* why;
    };
    // Both sides are brought to a common form before comparing: half-width "ｶｰﾄﾞ" has one
    // character more than "カード", and "abc" has to find full-width capitals.
    const Case cases[] = {
        {"", {0, 1, 2, 3, 4}, "everything for nothing typed"},
        {"  ", {0, 1, 2, 3, 4}, "blanks are nothing"},
        {"カード", {0, 3}, "beginning, then within"},
        {"ｶｰﾄﾞ", {0, 3}, "half-width kana"},
        {"abc", {4}, "full-width letters and case"},
        {"光熱", {2}, "within"},
        {"給与", {}, "no match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(templates::matching_templates(list, c.typed), c.expected);
    }
}

}  // namespace
