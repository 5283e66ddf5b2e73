/*
 * Checks that a connection handed to storage::distrust_outside_file does not run what a foreign
 * SQLite file brings with it. outside_file writes the sample database, and run opens a new one for
 * each statement, applies the restrictions and returns the engine's message or nothing. The first
 * test compares those messages for the two modes, alone and attached. The other two look at the
 * connection's settings and at a trigger that still has to fire. In each of them the restrictions
 * go on after the open and before the statement under test.
 */
#include "storage/outside_file.h"

#include "storage/database.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

using storage::OutsideFile;

namespace {

// A file that would run code of its own: a view, and a trigger that writes elsewhere.
QString outside_file(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("outside.db"));
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The trigger exists before the insert, so the single row put into t leaves one row in log as
    // well; the last test counts on that.
    db.exec(
        "CREATE TABLE t (x); CREATE TABLE log (x);"
        "CREATE VIEW v AS SELECT x FROM t;"
        "CREATE TRIGGER t_insert AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.x); END;"
        "INSERT INTO t VALUES (1);");
    return path;
}

// The engine's message when sql fails on the distrusting connection; none when it runs.
std::optional<std::string> run(OutsideFile how, const std::string& sql) {
    QTemporaryDir dir;
    const QString path = outside_file(dir);
    // Opened read-write, so the "readonly database" message expected for alone comes from the
    // restrictions and not from the open mode.
    SQLite::Database db(storage::utf8(path), SQLite::OPEN_READWRITE);
    // 100 caps the length of a value: zeroblob(100) runs, zeroblob(101) fails.
    storage::distrust_outside_file(db, how, 100);
    try {
        db.exec(sql);
        return std::nullopt;
    } catch (const SQLite::Exception& e) {
        return std::string(e.what());
    }
}

TEST(OutsideFile, RunsNothingOfTheFilesOwn) {
    const std::string attach = "ATTACH ':memory:' AS other";
    struct Case {
        OutsideFile how;
        std::string sql;
        std::optional<std::string> failure;
        const char* why;
    };
    const Case cases[] = {
        {OutsideFile::alone, "SELECT x FROM t", std::nullopt, "its tables are read"},
        {OutsideFile::alone, "SELECT x FROM v", "access to view \"v\" prohibited", "no view"},
        {OutsideFile::alone, "INSERT INTO t VALUES (2)", "attempt to write a readonly database",
         "nothing written"},
        {OutsideFile::alone, attach, "too many attached databases - max 0", "nothing attached"},
        {OutsideFile::alone, "SELECT length(zeroblob(101))", "string or blob too big",
         "values are capped"},
        {OutsideFile::alone, "SELECT length(zeroblob(100))", std::nullopt, "up to the cap"},
        {OutsideFile::attached, "SELECT x FROM v", "access to view \"v\" prohibited",
         "no view either when attached"},
        {OutsideFile::attached, attach, std::nullopt, "the file can be attached"},
        {OutsideFile::attached, "SELECT length(zeroblob(101))", "string or blob too big",
         "values are capped when attached"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Compares whole messages; a case expecting nullopt fails as soon as the engine reports
        // anything.
        EXPECT_EQ(run(c.how, c.sql), c.failure);
    }
}

TEST(OutsideFile, TrustsNoFunctionOfItsSchemaAndStaysDefensive) {
    for (const OutsideFile how : {OutsideFile::alone, OutsideFile::attached}) {
        QTemporaryDir dir;
        SQLite::Database db(storage::utf8(outside_file(dir)), SQLite::OPEN_READWRITE);
        storage::distrust_outside_file(db, how);
        EXPECT_EQ(db.execAndGet("PRAGMA trusted_schema").getInt(), 0);
        int defensive = -1;
        // A negative argument makes SQLite report the setting without changing it. Starting from
        // -1 keeps an unfilled result from passing for 1.
        sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        EXPECT_EQ(defensive, 1);
    }
}

TEST(OutsideFile, TheApplicationsOwnTriggersStillRunWhenItAttachesTheFile) {
    QTemporaryDir dir;
    SQLite::Database db(storage::utf8(outside_file(dir)), SQLite::OPEN_READWRITE);
    storage::distrust_outside_file(db, OutsideFile::attached);
    db.exec("INSERT INTO t VALUES (2)");
    // One row from building the file and one from the insert above, so the trigger ran under
    // attached.
    EXPECT_EQ(db.execAndGet("SELECT COUNT(*) FROM log").getInt(), 2);
}

}  // namespace
