#pragma once

namespace storage {

// The tables of a book, in creation order. The application database cascades a line's account
// deletion; a book file does not (its lines' account key has no ON DELETE clause).
enum class AccountKeyOnLines { cascade, plain };
const char* book_tables_sql(AccountKeyOnLines account_key);

extern const char* const USERS_TABLE_SQL;

// Indexes that keep the journal page, the ledger and the trial balance fast on large books.
extern const char* const INDEXES_SQL;

}  // namespace storage
