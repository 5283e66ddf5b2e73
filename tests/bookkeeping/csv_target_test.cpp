/*
 * Runs four CSV exports through one table of functions with a common signature and checks which
 * targets they accept. The fixture posts one entry, so that the exports have something to write.
 * The first test aims them at names and links that lead to the database or its journal files and
 * expects one refusal, with file and folder unchanged; the second uses a harmless neighbour.
 */
#include "bookkeeping/csv.h"
#include "journal/journal_csv.h"
#include "reports/ledger_csv.h"
#include "search/journal_search.h"
#include "support/core_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testing_support::BookTest;

// Compared as a whole, so the wording has to be the same for every export and target.
const QString REFUSED = QStringLiteral(
    "ファイルの書き込み中にエラーが発生しました: アプリのデータベースには保存できません");

// Every CSV export, aimed at path.
struct CsvExport {
    const char* name;
    // The exports need different arguments, so each lambda takes the same three, leaves unused
    // ones unnamed and builds what else its export wants.
    std::function<bookkeeping::Status(const testing_support::TempDatabase&, BookId, const QString&)>
        run;
};

const CsvExport EXPORTS[] = {
    {"writer",
     [](const auto& db, BookId, const QString& path) {
         return bookkeeping::write_csv_file(db.path(), path, [](bookkeeping::CsvWriter& csv) {
             csv.record({QStringLiteral("a")});
         });
     }},
    {"journal",
     [](const auto& db, BookId book, const QString& path) {
         return journal::export_journal_csv(db.path(), book, path);
     }},
    {"ledger",
     [](const auto& db, BookId book, const QString& path) -> bookkeeping::Status {
         // Account 101 and the year 2024 cover the entry posted in SetUp. If reading the ledger
         // failed, that failure would be returned and would not match REFUSED.
         const auto ledger = reports::get_ledger_data(
             db.path(), {QStringLiteral("101"), QStringLiteral("2024-01-01"),
                         QStringLiteral("2024-12-31"), book});
         if (!ledger) return ledger.failure();
         return reports::export_ledger_csv(db.path(), path, *ledger);
     }},
    {"search results",
     [](const auto& db, BookId book, const QString& path) -> bookkeeping::Status {
         const auto plan = search::plan_search(db.path(), book, search::SearchConditions{});
         if (!plan) return plan.failure();
         return search::export_results_csv(db.path(), *plan, path);
     }},
};

class CsvTarget : public BookTest {
  protected:
    void SetUp() override {
        db.post(book, "2024-04-01", QStringLiteral("売上"),
                {{"debit", 101, 1000}, {"credit", 401, 1000}});
    }
    QByteArray database_bytes() const {
        QFile file(db.path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QDir::System adds broken links, which QDir::Files alone leaves out, so the dangling link to
    // the journal is watched too.
    QStringList folder() const { return QDir(db.dir()).entryList(QDir::Files | QDir::System); }
};

// An export aimed at the application database or its journal, in any spelling or through a link,
// would replace every book with a CSV file.
TEST_F(CsvTarget, EveryExportRefusesTheApplicationDatabaseAndItsJournal) {
    const QString dir = db.dir();
    ASSERT_TRUE(QFile::link(db.path(), dir + QStringLiteral("/link-to-db.csv")));
    ASSERT_TRUE(QFile::link(db.path() + QStringLiteral("-journal"),
                            dir + QStringLiteral("/link-to-journal.csv")));
    // Taken after the links are made, so that they belong to the expected state.
    const QByteArray before = database_bytes();
    const QStringList files_before = folder();
    const struct {
        QString target;
        const char* why;
    } targets[] = {
        {db.path(), "the database itself"},
        {db.path() + QStringLiteral("-journal"), "its rollback journal, not there now"},
        {dir + QStringLiteral("/ACCOUNTING.DB"), "another letter case"},
        {dir + QStringLiteral("/./accounting.db-wal"), "another spelling of its WAL file"},
        {dir + QStringLiteral("/link-to-db.csv"), "a link to it"},
        {dir + QStringLiteral("/link-to-journal.csv"), "a dangling link to its journal"},
    };
    for (const auto& e : EXPORTS) {
        for (const auto& t : targets) {
            SCOPED_TRACE(std::string(e.name) + ": " + t.why);
            const auto status = e.run(db, book, t.target);
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.failure(),
                      bookkeeping::error(QStringLiteral("エクスポートエラー"), REFUSED));
            // Compared after each single run, so the trace names the export and target that did
            // the damage.
            EXPECT_EQ(database_bytes(), before);
            EXPECT_EQ(folder(), files_before) << "no file made or left";
        }
    }
    // After 24 refused runs, four exports by six targets, the posted entry can still be read
    // through SQL.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM journal_entries")), 1);
}

TEST_F(CsvTarget, AFileBesideTheDatabaseIsWritten) {
    for (const auto& e : EXPORTS) {
        SCOPED_TRACE(e.name);
        // The name starts with the database's own file name, so a check that compared just the
        // beginning would wrongly refuse it.
        const QString path = db.dir() + QStringLiteral("/accounting.db.csv");
        // Without this the file left by the previous export would satisfy the exists check for the
        // next one.
        QFile::remove(path);
        ASSERT_TRUE(e.run(db, book, path).ok());
        EXPECT_TRUE(QFile::exists(path));
    }
}

}  // namespace
