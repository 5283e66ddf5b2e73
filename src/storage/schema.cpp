/*
 * Holds the SQL that makes the tables and indexes, as constant text that other code runs. One
 * macro produces the book tables twice, so the application database and a book file cannot drift
 * apart in anything but the account key. Every statement says IF NOT EXISTS: running the text
 * again is harmless, but it does not alter a table that already exists with other columns.
 */
#include "storage/schema.h"

namespace storage {

namespace {

// The argument is a string literal joined to the text at compile time: " ON DELETE CASCADE" gives
// "REFERENCES accounts (id) ON DELETE CASCADE", and "" ends the key after "(id)". Two books may
// both use code 100, but one book may not use it twice. No CHECK limits category, type or amount,
// so the writers must keep those values right. SQLite acts on the foreign keys only on connections
// that have foreign_keys switched on.
#define PLOVANE_BOOK_TABLES(ACCOUNT_KEY_CLAUSE)                                       \
    "CREATE TABLE IF NOT EXISTS books (\n"                                            \
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"                                     \
    "    name TEXT NOT NULL UNIQUE\n"                                                 \
    ");\n"                                                                            \
    "CREATE TABLE IF NOT EXISTS accounts (\n"                                         \
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"                                     \
    "    book_id INTEGER NOT NULL,\n"                                                 \
    "    code INTEGER NOT NULL,\n"                                                    \
    "    name TEXT NOT NULL,\n"                                                       \
    "    category TEXT NOT NULL,\n"                                                   \
    "    subcategory TEXT,\n"                                                         \
    "    FOREIGN KEY (book_id) REFERENCES books (id) ON DELETE CASCADE,\n"            \
    "    UNIQUE (book_id, code),\n"                                                   \
    "    UNIQUE (book_id, name)\n"                                                    \
    ");\n"                                                                            \
    "CREATE TABLE IF NOT EXISTS journal_entries (\n"                                  \
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"                                     \
    "    book_id INTEGER NOT NULL,\n"                                                 \
    "    entry_date TEXT NOT NULL,\n"                                                 \
    "    description TEXT,\n"                                                         \
    "    created_at TEXT DEFAULT (DATETIME('now', 'localtime')),\n"                   \
    "    FOREIGN KEY (book_id) REFERENCES books (id) ON DELETE CASCADE\n"             \
    ");\n"                                                                            \
    "CREATE TABLE IF NOT EXISTS journal_details (\n"                                  \
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"                                     \
    "    entry_id INTEGER NOT NULL,\n"                                                \
    "    account_id INTEGER NOT NULL,\n"                                              \
    "    type TEXT NOT NULL,\n"                                                       \
    "    amount INTEGER NOT NULL,\n"                                                  \
    "    FOREIGN KEY (entry_id) REFERENCES journal_entries (id) ON DELETE CASCADE,\n" \
    "    FOREIGN KEY (account_id) REFERENCES accounts (id)" ACCOUNT_KEY_CLAUSE        \
    "\n"                                                                              \
    ");\n"

// Deleting an account here takes its lines along but leaves their journal_entries rows, with
// whatever lines of other accounts they have.
const char* const APP_BOOK_TABLES = PLOVANE_BOOK_TABLES(" ON DELETE CASCADE");
// Without the clause, deleting an account that a line still names fails while foreign keys are
// enforced.
const char* const FILE_BOOK_TABLES = PLOVANE_BOOK_TABLES("");

#undef PLOVANE_BOOK_TABLES

}  // namespace

const char* book_tables_sql(AccountKeyOnLines account_key) {
    return account_key == AccountKeyOnLines::cascade ? APP_BOOK_TABLES : FILE_BOOK_TABLES;
}

// UNIQUE compares usernames byte by byte, so two that differ only in letter case count as
// different users.
const char* const USERS_TABLE_SQL =
    "CREATE TABLE IF NOT EXISTS users (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    username TEXT NOT NULL UNIQUE,\n"
    "    password_hash TEXT NOT NULL\n"
    ");\n";

// Run this after the book tables exist, or CREATE INDEX fails. SQLite makes no index for a foreign
// key by itself; without those on entry_id and account_id, each cascading delete would scan all of
// journal_details. The first index yields one book's entries by date, with id settling the order
// within a day.
const char* const INDEXES_SQL =
    "CREATE INDEX IF NOT EXISTS idx_journal_entries_book_date\n"
    "    ON journal_entries (book_id, entry_date, id);\n"
    "CREATE INDEX IF NOT EXISTS idx_journal_details_entry ON journal_details (entry_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_journal_details_account ON journal_details (account_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_journal_details_amount ON journal_details (amount);\n";

}  // namespace storage
