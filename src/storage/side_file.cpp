/*
 * Runs a piece of work on a side file inside a single transaction and replaces the file when it
 * proves damaged. Each run opens the file, takes the write lock, checks or makes the schema, then
 * calls the work and commits only on success. Damage, whether reported by SQLite or thrown as
 * SideFileDamaged, leads to the file being renamed and the run repeated once on a new one. For
 * files that keep rows per book, an owners table records which book name each id's rows belong to.
 */
#include "storage/side_file.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <string>

namespace storage {

namespace {

// The low byte is the primary result code, so extended codes count too: SQLITE_CORRUPT_INDEX is
// 779, and 779 & 0xff is 11, SQLITE_CORRUPT.
bool is_damage(const SQLite::Exception& e) {
    const int code = e.getErrorCode() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

int single_int(SQLite::Database& db, const char* sql) {
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getInt();
}

std::string owners_sql(const PerBook& per_book) {
    return std::string("CREATE TABLE IF NOT EXISTS ") + per_book.owners_table +
           " (\n    book_id INTEGER PRIMARY KEY,\n    name TEXT NOT NULL\n);\n";
}

void remove_rows_of(SQLite::Database& db, const PerBook& per_book, BookId book) {
    for (const char* sql : per_book.remove_rows) {
        SQLite::Statement remove(db, sql);
        remove.bind(1, raw(book));
        remove.exec();
    }
}

void mark(SQLite::Database& db, const SideFile& file) {
    db.exec("PRAGMA application_id = " + std::to_string(file.application_id));
    db.exec("PRAGMA user_version = " + std::to_string(file.version));
}

// Inside the operation's transaction, so that a new file gets its tables with the operation's
// first write or not at all.
void ensure_schema(SQLite::Database& db, const SideFile& file) {
    // An unmarked file reads as 0, so a SideFile needs a nonzero application_id; with 0, its own
    // tables would look like a stranger's at the next opening.
    const int application_id = single_int(db, "PRAGMA application_id");
    if (application_id == 0) {
        // A new file, or one whose making was cut short; anything already in it is not ours.
        if (single_int(db, "SELECT COUNT(*) FROM sqlite_schema") > 0)
            throw SideFileDamaged("not this side file");
        file.create(db);
        if (file.per_book.owners_table) db.exec(owners_sql(file.per_book));
        mark(db, file);
        return;
    }
    if (application_id != file.application_id) throw SideFileDamaged("not this side file");
    const int version = single_int(db, "PRAGMA user_version");
    if (version != file.version) {
        // With a file at version 1 and file.version 2, upgrade gets 1, and mark then writes 2 in
        // the same transaction. A newer file takes this path too.
        if (!file.upgrade || !file.upgrade(db, version))
            throw SideFileDamaged("not this side file");
        if (file.per_book.owners_table) db.exec(owners_sql(file.per_book));
        mark(db, file);
    }
    try {
        // Constructing the statement only prepares it; no row is read, so empty tables pass.
        for (const char* probe : file.probes)
            SQLite::Statement check(db, probe);
        if (file.per_book.owners_table) {
            SQLite::Statement check(
                db, std::string("SELECT book_id, name FROM ") + file.per_book.owners_table);
        }
    } catch (const SQLite::Exception& e) {
        // A missing table or column; an engine failure while reading the schema is no damage.
        if ((e.getErrorCode() & 0xff) == SQLITE_ERROR) throw SideFileDamaged("tables missing");
        // Corruption and lock failures go on to run_in_side_file, which tells them apart.
        throw;
    }
}

SQLite::Database open_side_file(const QString& path) {
    if (QFileInfo::exists(path)) {
        SQLite::Database db = open_database(path);
        db.exec("PRAGMA trusted_schema = OFF");
        return db;
    }
    SQLite::Database db(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, BUSY_TIMEOUT_MS);
    db.exec("PRAGMA trusted_schema = OFF");
    return db;
}

// Renames the file, and any journal SQLite left beside it, to a name that says what it is. The
// new name, or none when the file could not be moved.
std::optional<QString> set_aside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // Files set aside within the same second get -2, -3 and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    if (!QFile::rename(path, target)) return std::nullopt;
    // A journal left under the old name could be taken for the new database's own; the matching
    // suffix keeps it with the file it belongs to.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion)) QFile::rename(companion, target + QLatin1String(suffix));
    }
    return target;
}

}  // namespace

// Work may run twice, the second time on an empty file, so anything it does outside the database
// must bear repeating.
bookkeeping::Status run_in_side_file(
    const QString& path, const SideFile& file, const QString& failure_prefix,
    const DamageNotice& notice, const std::function<bookkeeping::Status(SQLite::Database&)>& work) {
    using bookkeeping::error;
    for (int attempt = 0;; ++attempt) {
        // SideFileDamaged and SQLite::Exception both derive from std::exception, so the general
        // handler has to come last or damage would end as a plain error.
        try {
            SQLite::Database db = open_side_file(path);
            // IMMEDIATE takes the write lock before the schema is looked at, so two processes
            // cannot both find the file empty and create its tables.
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            ensure_schema(db, file);
            bookkeeping::Status result = work(db);
            // Without the commit, the transaction's destructor rolls everything back, including
            // tables ensure_schema has just made.
            if (result) transaction.commit();
            return result;
        } catch (const SideFileDamaged&) {
        } catch (const SQLite::Exception& e) {
            if (!is_damage(e))
                return error(QStringLiteral("データベースエラー"),
                             failure_prefix + engine_message(e));
        } catch (const std::exception& e) {
            return error(QStringLiteral("データベースエラー"), failure_prefix + engine_message(e));
        }
        // Only a damaged file gets here.
        if (attempt > 0) return error(QStringLiteral("エラー"), file.cannot_make + path);
        // The connection was closed on leaving the try block; Windows would refuse to rename a
        // file still open.
        const auto moved = set_aside(path);
        if (!moved) return error(QStringLiteral("エラー"), file.cannot_move + path);
        if (notice) notice(error(QStringLiteral("エラー"), file.started_anew + *moved));
    }
}

// Needs a PerBook with an owners_table, since the name is joined into the SQL. If id 3 is recorded
// for another name, its rows go and the new name replaces the old; if id 3 has no record, its rows
// stay and only the name is added.
void claim_book(SQLite::Database& db, const PerBook& per_book, const BookKey& book) {
    SQLite::Statement owner(
        db, std::string("SELECT name FROM ") + per_book.owners_table + " WHERE book_id = ?");
    owner.bind(1, raw(book.id));
    const bool known = owner.executeStep();
    if (known && text_or_empty(owner.getColumn(0)) == book.name) return;
    // Ends the read on the owners table before that table is changed.
    owner.reset();
    if (known) remove_rows_of(db, per_book, book.id);
    SQLite::Statement claim(db, std::string("INSERT OR REPLACE INTO ") + per_book.owners_table +
                                    " (book_id, name) VALUES (?, ?)");
    claim.bind(1, raw(book.id));
    claim.bind(2, utf8(book.name));
    claim.exec();
}

bookkeeping::Status forget_book(const QString& path, const SideFile& file, BookId book,
                                const QString& failure_prefix, const DamageNotice& notice) {
    // Opening would create the file just to delete nothing from it.
    if (!QFileInfo::exists(path)) return bookkeeping::Done{};
    const auto forgotten = run_in_side_file(
        path, file, failure_prefix, notice, [&](SQLite::Database& db) -> bookkeeping::Status {
            remove_rows_of(db, file.per_book, book);
            SQLite::Statement owner(db, std::string("DELETE FROM ") + file.per_book.owners_table +
                                            " WHERE book_id = ?");
            owner.bind(1, raw(book));
            owner.exec();
            return bookkeeping::Done{};
        });
    if (!forgotten) return db_diagnostic(forgotten.failure().text);
    return bookkeeping::Done{};
}

}  // namespace storage
