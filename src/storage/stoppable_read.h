#pragma once

#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "storage/database.h"
#include "storage/stop_on_request.h"

#include <QString>

#include <optional>
#include <utility>

namespace storage {

// Runs read(db), which gives a Result<std::optional<T>>, on a connection of its own to db_path,
// which keep_going may stop while SQLite works through a statement: none then, since a stop is no
// failure. Any other failure of the database becomes "データベースエラー" with failure_text before
// the engine's message.
template <class T, class Read>
bookkeeping::Result<std::optional<T>> read_stoppable(const QString& db_path,
                                                     const bookkeeping::Progress& keep_going,
                                                     const QString& failure_text, Read&& read) {
    try {
        SQLite::Database db = open_database(db_path);
        const StopOnRequest stopper(db.getHandle(), keep_going);
        try {
            return read(db);
        } catch (const std::exception&) {
            if (stopper.stopped()) return std::optional<T>();
            throw;
        }
    } catch (const std::exception& e) {
        return bookkeeping::error(QStringLiteral("データベースエラー"),
                                  failure_text + engine_message(e));
    }
}

}  // namespace storage
