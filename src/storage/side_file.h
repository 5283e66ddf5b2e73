#pragma once

#include "bookkeeping/result.h"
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

}  // namespace storage
