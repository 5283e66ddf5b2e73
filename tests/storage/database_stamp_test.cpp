// The stamp of the database's state, and which of the program's own commits the caches are told
// of.
#include "storage/database_stamp.h"

#include "importing/import_write.h"
#include "journal/journal_store.h"
#include "storage/database.h"
#include "storage/tracked_write.h"
#include "support/core_fixture.h"
#include "support/core_twin_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

namespace {

using storage::DatabaseStamp;

std::optional<DatabaseStamp> stamp_of(const QString& db_path) {
    SQLite::Database db = storage::open_database(db_path);
    SQLite::Transaction read(db);
    return storage::read_database_stamp(db);
}

// Every record told to the listeners, of any database.
std::mutex told_mutex;
std::vector<storage::WriteRecord> told;

void listen_once() {
    static const bool added = [] {
        storage::add_write_listener([](const storage::WriteRecord& record) {
            const std::lock_guard lock(told_mutex);
            told.push_back(record);
        });
        return true;
    }();
    (void)added;
}

std::vector<storage::WriteRecord> told_of(const QString& db_path) {
    const std::lock_guard lock(told_mutex);
    std::vector<storage::WriteRecord> of;
    for (const auto& record : told)
        if (record.database == storage::database_key(db_path)) of.push_back(record);
    return of;
}

class DatabaseStampTest : public testing_support::BookTest {
  protected:
    void SetUp() override {
        listen_once();
        db.post(book, "2024-01-01", QStringLiteral("家賃"),
                {{"debit", 521, 80}, {"credit", 101, 80}});
        db.post(book, "2024-01-02", QStringLiteral("売上"),
                {{"debit", 101, 90}, {"credit", 401, 90}});
    }

    // Runs sql in a transaction the program tracks, and commits it.
    void tracked(const QString& sql) const {
        SQLite::Database connection = storage::open_database(db.path());
        SQLite::Transaction transaction(connection);
        storage::TrackedWrite write(connection);
        connection.exec(storage::utf8(sql));
        write.commit(transaction);
    }
};

// A file renamed over the database with the same counter, pages and size differs in its identity
// alone; every write, the file's own or another connection's, moves the counter.
TEST_F(DatabaseStampTest, TellsAFileRenamedOverTheDatabaseFromTheOneReadBefore) {
    const auto first = stamp_of(db.path());
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(stamp_of(db.path()), first) << "nothing written";

    testing_support::TwinFile twin(db.path());
    twin.exec(QStringLiteral("UPDATE journal_details SET amount = 81 WHERE amount = 80"));
    db.exec(QStringLiteral("UPDATE journal_details SET amount = 82 WHERE amount = 80"));
    const auto written = stamp_of(db.path());
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->counter, first->counter + 1);
    EXPECT_EQ(written->identity, first->identity);

    twin.put_in_place();
    const auto replaced = stamp_of(db.path());
    ASSERT_TRUE(replaced.has_value());
    EXPECT_NE(replaced, written);
    EXPECT_EQ(replaced->counter, written->counter);
    EXPECT_EQ(replaced->pages, written->pages);
    EXPECT_EQ(replaced->bytes, written->bytes);
    EXPECT_NE(replaced->identity, written->identity);

    db.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    EXPECT_FALSE(stamp_of(db.path()).has_value()) << "WAL mode keeps no counter";
}

// SQLite leaves the counter as it was when a commit writes no page; a record told of such a
// commit would put every cache one write past the file, and the next write of another program
// would pass for one the cache had taken over.
TEST_F(DatabaseStampTest, OnlyACommitThatChangedTheFileIsTold) {
    const auto cash = db.account_id(book, 101);
    const auto sales = db.account_id(book, 401);
    const struct {
        const char* why;
        std::function<void()> commit;
        bool changes;
    } cases[] = {
        {"nothing between BEGIN and COMMIT", [this] { tracked({}); }, false},
        {"a DELETE that matches nothing",
         [this] { tracked(QStringLiteral("DELETE FROM journal_entries WHERE id = -1")); }, false},
        {"an UPDATE to the values held",
         [this] {
             tracked(QStringLiteral("UPDATE journal_entries SET description = description"));
         },
         false},
        {"an import of no entries",
         [this] { ASSERT_TRUE(importing::write_entries(db.path(), book, {}).ok()); }, false},
        {"an entry saved",
         [this] {
             ASSERT_TRUE(journal::save_entry(db.path(), book, std::nullopt,
                                             {"2024-02-01",
                                              QStringLiteral("追加"),
                                              {{QStringLiteral("101"), QStringLiteral("5")}},
                                              {{QStringLiteral("401"), QStringLiteral("5")}}})
                             .ok());
         },
         true},
        {"entries imported",
         [&] {
             ASSERT_TRUE(
                 importing::write_entries(
                     db.path(), book,
                     {{"2024-02-02", QStringLiteral("取込"), {{cash, true, 7}, {sales, false, 7}}}})
                     .ok());
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto before = stamp_of(db.path());
        ASSERT_TRUE(before.has_value());
        const std::size_t earlier = told_of(db.path()).size();
        c.commit();
        const auto after = stamp_of(db.path());
        ASSERT_TRUE(after.has_value());
        const auto records = told_of(db.path());
        if (!c.changes) {
            EXPECT_EQ(after, before);
            EXPECT_EQ(records.size(), earlier);
            continue;
        }
        ASSERT_EQ(records.size(), earlier + 1);
        EXPECT_EQ(records.back().before, *before);
        EXPECT_EQ(records.back().after, *after);
        EXPECT_EQ(after->counter, before->counter + 1);
    }
}

}  // namespace
