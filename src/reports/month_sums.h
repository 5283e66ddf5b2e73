#pragma once

#include "bookkeeping/ids.h"
#include "reports/exact_sum.h"
#include "storage/kept_caches.h"

#include <SQLiteCpp/Database.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace reports {

// One account's lines in one month: the "debit" and "credit" lines summed apart, how many of each
// there are, and how many lines there are of any type.
struct MonthCell {
    SplitSum debit;
    SplitSum credit;
    std::int64_t debit_lines = 0;
    std::int64_t credit_lines = 0;
    std::int64_t lines = 0;

    void add(const MonthCell& other) {
        debit.add(other.debit);
        credit.add(other.credit);
        debit_lines += other.debit_lines;
        credit_lines += other.credit_lines;
        lines += other.lines;
    }
};

// A book's lines summed by account and by month text, the first seven characters of the entry's
// date ("yyyy-MM" for every date the program writes). Month texts order as the dates do: every
// date whose month text sorts before a month's lies before that month's first day.
struct BookMonths {
    std::int64_t odd_dates = 0;  // lines whose entry's date is not text: then no sum can be used
    std::map<std::int64_t, std::map<std::string, MonthCell>> accounts;

    bool usable() const { return odd_dates == 0; }
};

struct MonthSums {
    std::unordered_map<std::int64_t, BookMonths> books;

    // The book's sums; an empty set for a book without lines.
    const BookMonths& book(BookId id) const;
};

// Sums of every book's lines read from the database in one pass, in the caller's transaction.
MonthSums read_month_sums(SQLite::Database& db);

// The month text the sums file a date's lines under: the first seven characters (a shorter text
// is its own month).
std::string month_text(const std::string& date);
// The smallest text above every text that starts with the month text: for "< next_month(m)"
// bounds in SQL over the date index.
std::string next_month(const std::string& month);

// Adds the cells of the months whose texts lie in [from, below) to total.
void add_months(MonthCell& total, const std::map<std::string, MonthCell>& months,
                const std::string& from, const std::string& below);

enum class Upper { included, excluded };
// The book's lines of entries dated from `from` up to `to`, summed by account: what the month
// sums cannot say about a period that starts or ends inside a month. Read through the date index,
// so it costs the entries of that stretch only.
std::map<std::int64_t, MonthCell> read_range_sums(SQLite::Database& db, BookId book,
                                                  const std::string& from, const std::string& to,
                                                  Upper upper);

// Whether text is a date as the program writes them ("yyyy-MM-dd"), the only kind of bound the
// month sums can split a period at.
bool is_plain_date(const std::string& text);

// Month sums kept for the program's own database, so a report at a million entries reads a few
// thousand sums and the lines of at most two months instead of the whole book. They are trusted
// only while the database's stamp is the one they were read in, or one the program's own tracked
// writes led to, whose changes they take over; after any other write (another program, another
// copy, a restore, a file put in the database's place) a report reads the book itself while the
// sums are read again on the kept caches' worker. Safe to use from any thread.
class MonthSumsCache {
  public:
    static MonthSumsCache& instance();

    // Sums that match the database as the caller's transaction sees it, or none. Call inside a
    // read transaction on db before anything else is read or written on it.
    std::shared_ptr<const MonthSums> current(SQLite::Database& db);

    // Has the sums read on the kept caches' worker, when background work is on.
    void prepare(const QString& db_path);

    // Reads the sums now, on a connection of its own; false when the database could not be read.
    bool rebuild(const QString& db_path);

    // Drops every sum kept (tests).
    void forget();

    MonthSumsCache(const MonthSumsCache&) = delete;
    MonthSumsCache& operator=(const MonthSumsCache&) = delete;

  private:
    MonthSumsCache();
    storage::KeptCache<MonthSums> kept_;
};

}  // namespace reports
