#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/progress.h"
#include "bookkeeping/result.h"
#include "reports/month_sums.h"
#include "storage/stoppable_read.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace reports {

// Dates as stored. Without a start the span runs from the book's first line, whatever its date;
// its end is included or not.
struct DateSpan {
    std::optional<std::string> from;
    std::string to;
    Upper upper = Upper::included;
};

// Per account id.
using SumsByAccount = std::map<std::int64_t, MonthCell>;
// Per account id, then per month text (see month_text).
using MonthsByAccount = std::map<std::int64_t, std::map<std::string, MonthCell>>;

// One reading of a book, in a read transaction this reader begins itself, so that the month sums
// are checked against the database before anything else is read in it: every figure read through
// the reader, from the sums or from the lines, belongs to the one state they were checked against.
// Constructing one on a connection already in a transaction throws, as SQLite refuses to nest.
class BookReader {
  public:
    BookReader(SQLite::Database& db, BookId book);

    SQLite::Database& db() const { return db_; }
    BookId book() const { return book_; }

    // The book's month sums when they match the database and no date of the book is odd (not
    // text); none otherwise.
    const BookMonths* months() const;

    // The book's lines of entries dated within span, summed by account (or for one account only):
    // from the month sums and the lines of the months the span starts and ends in, when the sums
    // serve and both ends are plain dates; otherwise from the lines, grouped by SQL.
    SumsByAccount sums(const DateSpan& span,
                       std::optional<std::int64_t> account = std::nullopt) const;

    // The same, kept apart by the month text of the entries' dates.
    MonthsByAccount sums_by_month(const DateSpan& span) const;

  private:
    bool serves(const DateSpan& span) const;

    SQLite::Database& db_;
    BookId book_;
    SQLite::Transaction transaction_;  // begun before the sums are checked
    std::shared_ptr<const MonthSums> kept_;
};

// Reads the book through a BookReader on a connection of its own: read(reader) gives a
// Result<std::optional<T>>. Stopping and failures as storage::read_stoppable.
template <class T, class Read>
bookkeeping::Result<std::optional<T>> read_book(const QString& db_path, BookId book,
                                                const bookkeeping::Progress& keep_going,
                                                const QString& failure_text, Read&& read) {
    return storage::read_stoppable<T>(db_path, keep_going, failure_text, [&](SQLite::Database& db) {
        const BookReader reader(db, book);
        return read(reader);
    });
}

}  // namespace reports
