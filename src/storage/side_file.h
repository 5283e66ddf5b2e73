#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "storage/book_key.h"
#include "storage/database.h"

#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace storage {

// Told when a side file was found damaged or not to be that file at all: it has been renamed
// aside and the operation goes on with a new, empty file. The failure is what the user is shown,
// once.
using DamageNotice = std::function<void(const bookkeeping::Failure&)>;

// Thrown by a side file's work that finds what the file's own writes never leave (a value out of
// range, say): the file is set aside like any other damaged one.
struct SideFileDamaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How a side file keeps rows per book: a table of its own naming the book each id's rows were
// kept for (made with the file, or after an upgrade), and the statements that remove the rows kept
// under an id, each binding the id as its one parameter.
struct PerBook {
    const char* owners_table = nullptr;
    std::vector<const char*> remove_rows;
};

// A SQLite file of a subsystem's own beside the application database, marked by an application
// id and a schema version so that any other file found at its path is told apart from a new one.
struct SideFile {
    int application_id = 0;
    int version = 0;
    // Makes the tables of a new file.
    std::function<void(SQLite::Database&)> create;
    // Brings a file of an older version up to this one; false for a version it does not know.
    // Without it every other version is damage.
    std::function<bool(SQLite::Database&, int version)> upgrade;
    // Queries that prepare only while every table and column the file's work reads is there.
    std::vector<const char*> probes;
    // The user's texts, each followed by the path: a damaged file was set aside but no new one
    // could be made; a damaged file could not be moved; one was moved and a new one started.
    QString cannot_make;
    QString cannot_move;
    QString started_anew;
    // For a file that keeps rows per book; none for one that does not.
    PerBook per_book;
};

// Runs work in one transaction on the side file at path, made when missing, committing once when
// work succeeds. A damaged file is renamed "NAME.damaged-<date>-<time>" with its journal, the user
// told through notice, and the work done again on a new file. Any other failure of the engine is
// a "データベースエラー" of failure_prefix and the engine's message, and the file stays where it
// is.
bookkeeping::Status run_in_side_file(
    const QString& path, const SideFile& file, const QString& failure_prefix,
    const DamageNotice& notice, const std::function<bookkeeping::Status(SQLite::Database&)>& work);

// The same for work with a result.
template <class T>
bookkeeping::Result<T> run_in_side_file(
    const QString& path, const SideFile& file, const QString& failure_prefix,
    const DamageNotice& notice,
    const std::function<bookkeeping::Result<T>(SQLite::Database&)>& work) {
    std::optional<bookkeeping::Result<T>> result;
    const bookkeeping::Status status = run_in_side_file(
        path, file, failure_prefix, notice, [&](SQLite::Database& db) -> bookkeeping::Status {
            result.emplace(work(db));
            if (!*result) return result->failure();
            return bookkeeping::Done{};
        });
    if (!status) return status.failure();
    return std::move(*result);
}

// Makes book the owner of the rows kept under its id, inside work's transaction. The rows kept
// there for a book of another name belonged to a book that is gone, whose id the application
// database has given again: they are removed. Rows under an id no book has claimed yet (kept
// before the file knew its books) are adopted.
void claim_book(SQLite::Database& db, const PerBook& per_book, const BookKey& book);

// run_in_side_file for work on one book's rows: the book claims its id first (claim_book).
template <class T>
bookkeeping::Result<T> run_for_book(
    const QString& path, const SideFile& file, const BookKey& book, const QString& failure_prefix,
    const DamageNotice& notice,
    const std::function<bookkeeping::Result<T>(SQLite::Database&)>& work) {
    return run_in_side_file<T>(path, file, failure_prefix, notice,
                               [&](SQLite::Database& db) -> bookkeeping::Result<T> {
                                   claim_book(db, file.per_book, book);
                                   return work(db);
                               });
}

// Removes every row kept under the book id and its owner, for a book deleted or just made
// (whatever its id held before belonged to another book). A missing file stays missing. Failure:
// a "DBエラー: ..." diagnostic of failure_prefix, since the change to the books it follows stands
// either way.
bookkeeping::Status forget_book(const QString& path, const SideFile& file, BookId book,
                                const QString& failure_prefix, const DamageNotice& notice);

}  // namespace storage
