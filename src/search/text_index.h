#pragma once

#include <SQLiteCpp/Database.h>

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The text index: every description folded and split into trigrams, in a file of its own beside
// the application database, so that a text found in a few entries among a million is looked up
// instead of read out of every description. The file records the stamp of the application
// database it reflects; a search trusts it only when that is the stamp its own read transaction
// sees. The program's own writes are carried over into it by the kept caches; any other write
// leaves it stale until it is made again from the whole database on their worker.
namespace search {

// "search-index.db" in the application database's folder.
QString text_index_path(const QString& db_path);

// Whether the text is long enough for trigrams to find it: three characters or more.
bool indexable(const QString& folded_text);

// The schema name the index is attached under on a search connection.
inline constexpr const char* TEXT_INDEX_SCHEMA = "text_index";

// The FTS5 query that finds the folded text as one run of characters.
std::string match_phrase(const std::string& folded_utf8);

// The description as the index keeps it: as the search's contains function compares it.
std::string folded_for_index(std::string_view description);

class TextIndex {
  public:
    static TextIndex& instance();

    // Attaches the database's index to a search connection when this process has checked it
    // (or made it) since it last changed hands; call before the connection's transaction starts.
    // False, and nothing attached, otherwise or on any failure.
    bool attach(SQLite::Database& db, const QString& db_path);

    // Whether the attached index reflects the database as the caller's read transaction sees it.
    // Call inside the transaction, before anything is read from the index. When it does not, the
    // index is brought up to date on the kept caches' worker (when background work is on). Never
    // throws.
    bool current(SQLite::Database& db, const QString& db_path);

    // The index was found unreadable halfway through a search: it is checked again, and made again
    // when damaged, before it is used once more.
    void distrust(const QString& db_path);

    // Checks the index file and brings it up to date on the kept caches' worker, when background
    // work is on (storage::KeptCaches::set_background).
    void prepare(const QString& db_path);

    // The same, now, on the calling thread (tests and benchmarks). False when the index could not
    // be made current.
    bool refresh(const QString& db_path);

    // Makes the index again from the whole database, now, whatever state it is in. False on
    // failure, leaving the file as it was.
    bool rebuild(const QString& db_path);

    // Forgets every check made, so that each index is checked again before use (tests).
    void forget();

    ~TextIndex();
    TextIndex(const TextIndex&) = delete;
    TextIndex& operator=(const TextIndex&) = delete;

  private:
    TextIndex();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace search
