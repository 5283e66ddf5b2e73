#include "storage/tracked_write.h"

#include "storage/database.h"

#include <sqlite3.h>

#include <mutex>

namespace storage {

namespace {

std::mutex listeners_mutex;
std::vector<WriteListener>& listeners() {
    static std::vector<WriteListener> all;
    return all;
}

// Kept per connection in its temporary schema, so they vanish with it and no other program
// opening the database ever meets them. Every journal line that comes into or goes out of the
// join of lines and entries is noted with +1 or -1, the entry's book and date as they were. An
// entry is taken out before its deletion, because the lines a cascade removes after it would no
// longer find it.
constexpr const char* TRACKING_SQL =
    "CREATE TEMP TABLE IF NOT EXISTS plovane_line_changes"
    " (book_id, account_id, entry_date, type, amount, count);"
    "CREATE TEMP TABLE IF NOT EXISTS plovane_entry_changes (id);"
    "CREATE TEMP TRIGGER IF NOT EXISTS plovane_line_added AFTER INSERT ON main.journal_details"
    " BEGIN INSERT INTO plovane_line_changes SELECT e.book_id, NEW.account_id, e.entry_date,"
    " NEW.type, NEW.amount, 1 FROM main.journal_entries e WHERE e.id = NEW.entry_id;"
    " INSERT INTO plovane_entry_changes VALUES (NEW.entry_id); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS plovane_line_removed AFTER DELETE ON main.journal_details"
    " BEGIN INSERT INTO plovane_line_changes SELECT e.book_id, OLD.account_id, e.entry_date,"
    " OLD.type, OLD.amount, -1 FROM main.journal_entries e WHERE e.id = OLD.entry_id;"
    " INSERT INTO plovane_entry_changes VALUES (OLD.entry_id); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS plovane_line_changed AFTER UPDATE ON main.journal_details"
    " BEGIN INSERT INTO plovane_line_changes SELECT e.book_id, OLD.account_id, e.entry_date,"
    " OLD.type, OLD.amount, -1 FROM main.journal_entries e WHERE e.id = OLD.entry_id;"
    " INSERT INTO plovane_line_changes SELECT e.book_id, NEW.account_id, e.entry_date,"
    " NEW.type, NEW.amount, 1 FROM main.journal_entries e WHERE e.id = NEW.entry_id;"
    " INSERT INTO plovane_entry_changes VALUES (OLD.entry_id), (NEW.entry_id); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS plovane_entry_added AFTER INSERT ON main.journal_entries"
    " BEGIN INSERT INTO plovane_line_changes SELECT NEW.book_id, d.account_id, NEW.entry_date,"
    " d.type, d.amount, 1 FROM main.journal_details d WHERE d.entry_id = NEW.id;"
    " INSERT INTO plovane_entry_changes VALUES (NEW.id); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS plovane_entry_removed BEFORE DELETE ON main.journal_entries"
    " BEGIN INSERT INTO plovane_line_changes SELECT OLD.book_id, d.account_id, OLD.entry_date,"
    " d.type, d.amount, -1 FROM main.journal_details d WHERE d.entry_id = OLD.id;"
    " INSERT INTO plovane_entry_changes VALUES (OLD.id); END;"
    "CREATE TEMP TRIGGER IF NOT EXISTS plovane_entry_changed AFTER UPDATE ON main.journal_entries"
    " BEGIN INSERT INTO plovane_line_changes SELECT OLD.book_id, d.account_id, OLD.entry_date,"
    " d.type, d.amount, -1 FROM main.journal_details d WHERE d.entry_id = OLD.id;"
    " INSERT INTO plovane_line_changes SELECT NEW.book_id, d.account_id, NEW.entry_date,"
    " d.type, d.amount, 1 FROM main.journal_details d WHERE d.entry_id = NEW.id;"
    " INSERT INTO plovane_entry_changes VALUES (OLD.id), (NEW.id); END;"
    "DELETE FROM plovane_line_changes;"
    "DELETE FROM plovane_entry_changes;";

// The same month text and split sums the caches compute from the book.
constexpr const char* CHANGES_SQL =
    "SELECT book_id, account_id, substr(entry_date, 1, 7), typeof(entry_date) = 'blob', type,"
    " SUM(count * (amount >> 32)), SUM(count * (amount & 4294967295)), SUM(count)"
    " FROM temp.plovane_line_changes GROUP BY 1, 2, 3, 4, 5";

}  // namespace

void add_write_listener(WriteListener listener) {
    const std::lock_guard lock(listeners_mutex);
    listeners().push_back(std::move(listener));
}

TrackedWrite::TrackedWrite(SQLite::Database& db) : db_(db) {
    before_ = read_database_stamp(db_);
    if (before_) db_.exec(TRACKING_SQL);
}

void TrackedWrite::commit(SQLite::Transaction& transaction) {
    if (!before_) {
        transaction.commit();
        return;
    }
    WriteRecord record;
    record.database = database_key(db_);
    record.before = *before_;
    {
        SQLite::Statement changes(db_, CHANGES_SQL);
        while (changes.executeStep()) {
            LineChange change;
            change.book = changes.getColumn(0).getInt64();
            change.account = changes.getColumn(1).getInt64();
            change.month = changes.getColumn(2).getString();
            change.odd_date = changes.getColumn(3).getInt() != 0;
            change.type = changes.getColumn(4).getString();
            change.high = changes.getColumn(5).getInt64();
            change.low = changes.getColumn(6).getInt64();
            change.lines = changes.getColumn(7).getInt64();
            if (change.lines != 0 || change.high != 0 || change.low != 0)
                record.lines.push_back(std::move(change));
        }
        SQLite::Statement entries(db_, "SELECT DISTINCT id FROM temp.plovane_entry_changes");
        while (entries.executeStep())
            record.entries.push_back(entries.getColumn(0).getInt64());
    }
    {
        // A statement left open across the commit keeps the shared lock, so the stamp read after
        // it is the one this commit left: no other writer can come between.
        SQLite::Statement hold(db_, "SELECT 1 FROM main.sqlite_schema");
        const bool holding = hold.executeStep();
        transaction.commit();
        std::optional<DatabaseStamp> after;
        try {
            if (holding) after = read_database_stamp(db_);
        } catch (const std::exception&) {
            // Committed all the same; the caches find the stamp moved and read the book again.
        }
        if (!after || after->counter == before_->counter) return;
        record.after = *after;
    }
    std::vector<WriteListener> told;
    {
        const std::lock_guard lock(listeners_mutex);
        told = listeners();
    }
    for (const auto& listener : told)
        listener(record);
}

}  // namespace storage
