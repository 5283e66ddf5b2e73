/*
 * Runs one set of checks over three stores that keep rows per book: templates, import settings and
 * statement settings. Each store is wrapped in a PerBookFile, whose functions save, read back and
 * forget through the store's own interface and whose SQL builds a version 1 file. SideFileBooks
 * takes one such row per test and works on a path in its own temporary folder, where keep is what
 * first makes the file. The tests compare the text returned by seen, so they need no knowledge of
 * a store's tables.
 */
#include "importing/import_store.h"
#include "statements/statement_settings.h"
#include "storage/side_file.h"
#include "templates/template_store.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// What the side files keep per book belongs to the book, not to its bare id: a restore takes the
// application database's id counter back, so a later book can get an id a side file remembers.
// One row per side file that keeps rows per book.

namespace {

using storage::BookKey;

struct PerBookFile {
    // Shown as part of the test's name, after its spaces are replaced.
    std::string name;
    QString file_name;
    // Keeps something for the book; the tag tells one keeping from another.
    std::function<bookkeeping::Status(const QString& path, const BookKey&, int tag)> keep;
    // What the book sees, as text; empty when nothing is kept for it.
    std::function<QString(const QString& path, const BookKey&)> seen;
    // Takes the bare id rather than the key, so the caller needs no name for the book being
    // forgotten.
    std::function<bookkeeping::Status(const QString& path, BookId)> forget;
    // A file as the version before keys by book wrote it, with something kept under id 1.
    const char* first_version_sql;
    // What book 1 sees of it after the upgrade.
    QString first_version_seen;
};

// Turns a failed read into text that is not empty, so it cannot be mistaken for a book with
// nothing kept, and the message appears in the failed comparison.
QString failed(const bookkeeping::Failure& f) {
    return QStringLiteral("failed: ") + f.text;
}

PerBookFile templates_file() {
    return {
        "templates",
        QStringLiteral("templates.db"),
        [](const QString& p, const BookKey& b, int tag) -> bookkeeping::Status {
            const templates::TemplateContent content{QString::number(tag), {}, {}};
            // The tag goes into the name, so 4 gives "t4". A name already taken is refused, so a
            // test has to use a new tag for each keeping of the same book.
            const auto saved = templates::save_template(
                p, b, QStringLiteral("t%1").arg(tag), content, templates::IfNameTaken::refuse, {});
            // The store's result carries a value that the tests do not need; only its failure is
            // passed on.
            if (!saved) return saved.failure();
            return bookkeeping::Done{};
        },
        [](const QString& p, const BookKey& b) {
            const auto listed = templates::list_templates(p, b, {});
            if (!listed) return failed(listed.failure());
            QStringList names;
            for (const auto& t : *listed)
                names << t.name;
            return names.join(u',');
        },
        [](const QString& p, BookId b) { return templates::forget_book(p, b, {}); },
        "CREATE TABLE entry_templates (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER "
        "NOT NULL, name TEXT NOT NULL, description TEXT NOT NULL, UNIQUE (book_id, name));"
        "CREATE TABLE template_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, template_id "
        "INTEGER NOT NULL REFERENCES entry_templates (id), side TEXT NOT NULL CHECK (side IN "
        "('debit', 'credit')), account TEXT NOT NULL, amount TEXT NOT NULL);"
        "INSERT INTO entry_templates (book_id, name, description) VALUES (1, 'old', 'old');"
        "PRAGMA application_id = 1349285460; PRAGMA user_version = 1;",
        // Templates were adopted by the first book to use the id; kept as they were.
        QStringLiteral("old"),
    };
}

PerBookFile import_settings_file() {
    return {
        "import settings",
        QStringLiteral("imports.db"),
        [](const QString& p, const BookKey& b, int tag) -> bookkeeping::Status {
            // Both a rule and a layout are kept, because they live in separate tables and each
            // must follow the book. Tag 4 is later seen as "r4,h4". If the rule fails, the layout
            // is not tried.
            if (auto saved =
                    importing::save_rule(p, b, {QStringLiteral("r%1").arg(tag), "501"}, {});
                !saved)
                return saved;
            importing::RememberedLayout layout;
            layout.rows_left_at_end = tag;
            return importing::save_layout(p, b, QStringLiteral("h%1").arg(tag), layout, {});
        },
        [](const QString& p, const BookKey& b) {
            const auto rules = importing::list_rules(p, b, {});
            if (!rules) return failed(rules.failure());
            // The two lists are joined into one text, so a row left behind in either table is
            // enough to make seen differ from empty.
            const auto layouts = importing::list_layouts(p, b, {});
            if (!layouts) return failed(layouts.failure());
            QStringList seen;
            for (const auto& r : *rules)
                seen << r.text;
            for (const auto& l : *layouts)
                seen << l.header;
            return seen.join(u',');
        },
        [](const QString& p, BookId b) { return importing::forget_book(p, b, {}); },
        "CREATE TABLE import_layouts (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT "
        "NULL, header TEXT NOT NULL, layout TEXT NOT NULL, UNIQUE (book_id, header));"
        "CREATE TABLE import_rules (id INTEGER PRIMARY KEY AUTOINCREMENT, book_id INTEGER NOT "
        "NULL, text TEXT NOT NULL, account TEXT NOT NULL, UNIQUE (book_id, text));"
        "INSERT INTO import_rules (book_id, text, account) VALUES (1, 'old', '501');"
        "PRAGMA application_id = 1349285449; PRAGMA user_version = 1;",
        // Nothing proves which book wrote them: dropped.
        QString(),
    };
}

PerBookFile statement_settings_file() {
    return {
        "statement settings",
        QStringLiteral("statements.db"),
        [](const QString& p, const BookKey& b, int tag) {
            // The tag is the month itself, so it must be a real month and must differ from the
            // default, which seen shows as nothing kept. The tests use 4, 5, 7 and 10. The version
            // 1 file holds 4 as well, so an empty result after the upgrade means that its row was
            // not carried over.
            return statements::save_first_month(p, b, tag, {});
        },
        [](const QString& p, const BookKey& b) {
            const auto month = statements::read_first_month(p, b, {});
            if (!month) return failed(month.failure());
            // The default is what a book with nothing kept sees.
            return *month == statements::DEFAULT_FIRST_MONTH ? QString() : QString::number(*month);
        },
        [](const QString& p, BookId b) { return statements::forget_book(p, b, {}); },
        "CREATE TABLE fiscal_years (book_id INTEGER PRIMARY KEY, first_month INTEGER NOT NULL "
        "CHECK (first_month BETWEEN 1 AND 12));"
        "INSERT INTO fiscal_years (book_id, first_month) VALUES (1, 4);"
        "PRAGMA application_id = 1349285459; PRAGMA user_version = 1;",
        // Nothing proves which book's year it was: the default.
        QString(),
    };
}

// The members depend on their order: path is built from dir and file, so both must be declared
// before it. GoogleTest makes a new fixture for each test, so no test sees the file of another.
class SideFileBooks : public ::testing::TestWithParam<PerBookFile> {
  protected:
    QTemporaryDir dir;
    const PerBookFile& file = GetParam();
    // Only a path at this point; nothing is on disk until a test writes there.
    QString path = dir.filePath(file.file_name);
    // first and later share id 1 and differ only in the second part of the key, which is what must
    // keep them apart.
    const BookKey first{BookId{1}, QStringLiteral("四月の帳簿")};
    const BookKey other{BookId{2}, QStringLiteral("別の帳簿")};
    // A book made after a restore took the id counter back past first.
    const BookKey later{BookId{1}, QStringLiteral("五月の帳簿")};

    // A fatal assertion leaves only this helper, not the test that called it, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    void keep(const BookKey& book, int tag) {
        const auto kept = file.keep(path, book, tag);
        ASSERT_TRUE(kept.ok()) << kept.failure().text.toStdString();
    }
};

TEST_P(SideFileBooks, ALaterBookOfTheSameIdNeverSeesWhatWasKeptForTheOneBefore) {
    ASSERT_NO_FATAL_FAILURE(keep(first, 4));
    ASSERT_NO_FATAL_FAILURE(keep(other, 10));
    const QString first_saw = file.seen(path, first);
    EXPECT_FALSE(first_saw.isEmpty());
    // Read before later has saved anything, so whatever shows up here could only be the rows of
    // first.
    EXPECT_EQ(file.seen(path, later), QString());
    ASSERT_NO_FATAL_FAILURE(keep(later, 7));
    const QString later_saw = file.seen(path, later);
    EXPECT_FALSE(later_saw.isEmpty());
    // Different tags make this meaningful: for templates, "t7" against "t4".
    EXPECT_NE(later_saw, first_saw);
    EXPECT_EQ(file.seen(path, first), QString()) << "the gone book's rows were removed";
    EXPECT_FALSE(file.seen(path, other).isEmpty()) << "another book keeps its own";
}

TEST_P(SideFileBooks, ForgettingABookRemovesItsRowsOnly) {
    // Forgetting comes before the first keep, while the file does not exist yet: it has to succeed
    // without creating one.
    EXPECT_TRUE(file.forget(path, first.id).ok());
    EXPECT_FALSE(QFile::exists(path)) << "no file is made to forget nothing";
    ASSERT_NO_FATAL_FAILURE(keep(first, 4));
    ASSERT_NO_FATAL_FAILURE(keep(other, 10));
    // Taken before forgetting, so the later comparison covers the full text of the other book's
    // rows and not just their presence.
    const QString other_saw = file.seen(path, other);
    ASSERT_TRUE(file.forget(path, first.id).ok());
    EXPECT_EQ(file.seen(path, first), QString());
    EXPECT_EQ(file.seen(path, other), other_saw);

    // A folder in the file's place: a diagnostic, nothing else.
    ASSERT_TRUE(QFile::remove(path));
    // SQLite cannot open a folder as a database, which forces an open failure without touching
    // permissions. The file has to be removed first, or mkdir would fail.
    ASSERT_TRUE(QDir().mkdir(path));
    const auto forgot = file.forget(path, first.id);
    ASSERT_FALSE(forgot.ok());
    EXPECT_EQ(forgot.failure().kind, bookkeeping::FailureKind::diagnostic);
    EXPECT_TRUE(forgot.failure().text.startsWith(QStringLiteral("DBエラー: ")));
}

TEST_P(SideFileBooks, AFileOfTheVersionBeforeKeepsWorking) {
    {
        // The inner scope closes this connection before the store opens the file and upgrades it.
        SQLite::Database conn(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        conn.exec(file.first_version_sql);
    }
    // first has to read before later does: an old template goes to the first book that uses id 1,
    // so the other order would hand it to later.
    EXPECT_EQ(file.seen(path, first), file.first_version_seen);
    // Writing after the upgrade shows that the converted tables take new rows, not only that they
    // can be read.
    ASSERT_NO_FATAL_FAILURE(keep(first, 5));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty())
        << "not taken for a damaged file";
    // Neither the old row nor the one just kept under id 1 may show for a book with another name.
    EXPECT_EQ(file.seen(path, later), QString());
}

INSTANTIATE_TEST_SUITE_P(EveryPerBookSideFile, SideFileBooks,
                         ::testing::Values(templates_file(), import_settings_file(),
                                           statement_settings_file()),
                         [](const ::testing::TestParamInfo<PerBookFile>& row) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "import settings" becomes "import_settings".
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

}  // namespace
