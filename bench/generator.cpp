/*
 * Builds a benchmark book whose random choices all follow from the seed. generate_book creates the
 * book, adds accounts, reads their ids back and then writes the entries with their lines, drawing
 * from a single generator, so the order of the draws is part of the result. generated_database
 * puts a file cache around it, filling a partial file that gets its final name only once complete.
 */
#include "generator.h"

#include "bookkeeping/date_text.h"
#include "books/books.h"
#include "storage/database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench_support {

namespace {

struct NewAccount {
    int code;
    const char* category;
};

const std::array<const char*, 12> DESCRIPTIONS = {"売上計上",
                                                  "仕入計上",
                                                  "家賃支払",
                                                  "消耗品購入, 事務用品",
                                                  "普通預金へ入金",
                                                  "売掛金回収 \"A社\"",
                                                  "借入金返済",
                                                  "交通費\n(出張)",
                                                  "給与支払い",
                                                  "雑費",
                                                  "前受金, \"B商店\"より",
                                                  "水道光熱費"};

}  // namespace

BookId generate_book(const QString& db_path, const GeneratorOptions& options) {
    auto created = books::create_book(db_path, options.book_name);
    if (!created) throw std::runtime_error(created.failure().text.toStdString());
    const BookId book = *created;

    SQLite::Database db = storage::open_database(db_path);
    db.exec("PRAGMA cache_size = -200000");
    // A throw further down rolls back accounts and entries together; the book itself was created
    // before this and is not covered.
    SQLite::Transaction transaction(db);

    // Ninety accounts beside the ten defaults: 20 assets, 20 liabilities, 10 equity, 20 revenue,
    // 30 expenses in all.
    std::vector<NewAccount> extra;
    for (int i = 0; i < 17; ++i)
        extra.push_back({120 + i, "資産"});
    for (int i = 0; i < 18; ++i)
        extra.push_back({220 + i, "負債"});
    for (int i = 0; i < 9; ++i)
        extra.push_back({320 + i, "純資産"});
    for (int i = 0; i < 19; ++i)
        extra.push_back({420 + i, "収益"});
    // The last code here is 530 + 26 = 556, QUIET_ACCOUNT_CODE; a shorter loop would leave
    // quiet_id at 0.
    for (int i = 0; i < 27; ++i)
        extra.push_back({530 + i, "費用"});
    {
        SQLite::Statement insert(
            db,
            "INSERT INTO accounts (book_id, code, name, category, subcategory) "
            "VALUES (?, ?, ?, ?, '')");
        for (const auto& account : extra) {
            insert.bind(1, raw(book));
            insert.bind(2, account.code);
            insert.bind(3, "科目" + std::to_string(account.code));
            insert.bind(4, account.category);
            insert.exec();
            insert.reset();
        }
    }
    std::vector<std::int64_t> account_ids;
    std::int64_t cash_id = 0;
    std::int64_t quiet_id = 0;
    {
        SQLite::Statement query(db,
                                "SELECT id, code FROM accounts WHERE book_id = ? ORDER BY code");
        query.bind(1, raw(book));
        while (query.executeStep()) {
            const auto id = query.getColumn(0).getInt64();
            // Cash and the quiet account stay out of account_ids, so pick() cannot choose them and
            // their lines come only from the replacements below.
            if (query.getColumn(1).getInt64() == 101) {
                cash_id = id;
            } else if (query.getColumn(1).getInt64() == QUIET_ACCOUNT_CODE) {
                quiet_id = id;
            } else {
                account_ids.push_back(id);
            }
        }
    }

    std::mt19937_64 random(options.seed);
    // Both ends are included: uniform(0, 3) takes the remainder by 4 and gives 0 to 3. high must
    // not be below low. A standard distribution could give other numbers under another standard
    // library, and so other rows for the same seed.
    const auto uniform = [&](std::int64_t low, std::int64_t high) {
        return low +
               static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(high - low + 1));
    };
    const QDate first_day(options.first_year, 1, 1);
    const std::int64_t days = first_day.daysTo(QDate(options.first_year + options.years, 1, 1));

    SQLite::Statement entry(
        db, "INSERT INTO journal_entries (book_id, entry_date, description) VALUES (?, ?, ?)");
    SQLite::Statement line(
        db, "INSERT INTO journal_details (entry_id, account_id, type, amount) VALUES (?, ?, ?, ?)");
    struct Line {
        std::int64_t account;
        const char* type;
        std::int64_t amount;
    };
    std::vector<Line> lines;
    for (std::int64_t i = 0; i < options.entries; ++i) {
        // Mostly in date order, as people enter them, with a little back-dating.
        std::int64_t day = i * days / options.entries - uniform(0, 3);
        // Back-dating in the first days would otherwise fall before first_day. With the defaults
        // there are 3653 days, so entry 100000 of 250000 lands on day 1461, 2019-01-01, less up to
        // three days.
        if (day < 0) day = 0;
        const QString date = bookkeeping::to_date_text(first_day.addDays(day));
        entry.bind(1, raw(book));
        entry.bind(2, date.toStdString());
        entry.bind(
            3, std::string(DESCRIPTIONS[static_cast<size_t>(uniform(0, DESCRIPTIONS.size() - 1))]) +
                   " " + std::to_string(i + 1));
        entry.exec();
        entry.reset();
        // Read before the lines go in, since their inserts move the connection's last row id.
        const std::int64_t entry_id = db.getLastInsertRowid();

        const auto pick = [&] {
            return account_ids[static_cast<size_t>(
                uniform(0, static_cast<std::int64_t>(account_ids.size()) - 1))];
        };
        lines.clear();
        const int count = static_cast<int>(uniform(2, 4));
        const bool uses_cash = uniform(0, 2) == 0;
        const std::int64_t a = uniform(1, 10000) * 100;
        const std::int64_t b = uniform(1, 10000) * 10;
        if (count == 2) {
            lines = {{pick(), "debit", a}, {pick(), "credit", a}};
        } else if (count == 3) {
            // With a = 1500 and b = 70 this is a debit of 1570 against credits of 1500 and 70.
            lines = {{pick(), "debit", a + b}, {pick(), "credit", a}, {pick(), "credit", b}};
        } else {
            lines = {{pick(), "debit", a},
                     {pick(), "debit", b},
                     {pick(), "credit", b},
                     {pick(), "credit", a}};
        }
        // Only the account changes, so the entry stays balanced. This must precede the quiet
        // replacement, or cash could overwrite a quiet line.
        if (uses_cash) lines[static_cast<size_t>(uniform(0, count - 1))].account = cash_id;
        // The quiet account gets the same hundred lines whatever the size of the book.
        const std::int64_t quiet_every =
            std::max<std::int64_t>(1, options.entries / QUIET_ACCOUNT_LINES);
        // With 250000 entries the step is 2500 and entries 1250, 3750 and so on up to 248750
        // match, 100 in all. With 250 the step is 2, and the second condition stops after the
        // first 100 of 125 matches.
        if (i % quiet_every == quiet_every / 2 && i / quiet_every < QUIET_ACCOUNT_LINES) {
            lines.back().account = quiet_id;
        }
        for (const auto& l : lines) {
            line.bind(1, entry_id);
            line.bind(2, l.account);
            line.bind(3, l.type);
            line.bind(4, l.amount);
            line.exec();
            line.reset();
        }
    }
    transaction.commit();
    return book;
}

QString generated_database(const QString& dir, std::int64_t entries, std::uint64_t seed) {
    QDir().mkpath(dir);
    const QString path =
        QDir(dir).filePath(QStringLiteral("book-v2-%1-%2.db").arg(entries).arg(seed));
    // The name carries only size and seed, so after a change to what generate_book writes, files
    // already cached under this name would still be returned.
    if (QFileInfo::exists(path)) return path;
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    const auto status = storage::try_initialize_database(partial);
    if (!status) throw std::runtime_error(status.failure().text.toStdString());
    GeneratorOptions options;
    options.entries = entries;
    options.seed = seed;
    generate_book(partial, options);
    // generate_book has closed its connection by now. QFile::rename does not overwrite, so a file
    // that appeared at path meanwhile ends in the exception.
    if (!QFile::rename(partial, path)) throw std::runtime_error("cannot move generated database");
    return path;
}

}  // namespace bench_support
