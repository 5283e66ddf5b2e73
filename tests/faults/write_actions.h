#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace write_actions {

// One write action of the program, run against the application database at a path, with the
// prefix its database error message starts with.
struct WriteAction {
    std::string name;
    QString failure_prefix;
    // A table whose loss the action must report rather than survive silently.
    QString table_to_drop;
    std::function<bookkeeping::Status(const QString& db_path)> run;
};

// Every write action, set up against a database that holds book 1 ("帳簿") with its default
// accounts and one entry (id 1), and a book file at book_file to open.
std::vector<WriteAction> all(const QString& book_file);

// Fills an initialized database with what all() expects; a fatal test failure when it cannot,
// so that no sweep compares against a wrong baseline. Call under ASSERT_NO_FATAL_FAILURE.
void prepare(const QString& db_path);

}  // namespace write_actions
