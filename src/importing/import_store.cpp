/*
 * Keeps what the import remembers for each book in a SQLite side file and fits a remembered layout
 * to new statement records. Each operation that takes a BookKey hands a lambda to run, which
 * passes it with the description in IMPORTS_FILE to storage::run_for_book. A layout goes into its
 * row as JSON text and is checked again on the way out, while rules are plain columns. Row ids
 * carry meaning: layouts are read newest id first and rules oldest first. layout_for touches no
 * file; it searches the list that list_layouts gave, so that order decides which layout wins.
 */
#include "importing/import_store.h"

#include "storage/database.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace importing {

using bookkeeping::warning;
using storage::utf8;

// Only builds the path and opens nothing: for /data/books.db the result is /data/imports.db.
QString import_settings_path(const QString& db_path) {
    return QFileInfo(db_path).dir().filePath(QStringLiteral("imports.db"));
}

namespace {

// Marks the file as this program's import settings, so that any other file at the path is told
// apart from a new one.
constexpr int APPLICATION_ID = 0x506C7649;
// Version 2 keeps the book each id's rows belong to (import_books).
constexpr int SCHEMA_VERSION = 2;

// The UNIQUE pairs are needed by the writes: save_rule's ON CONFLICT (book_id, text) cannot be
// prepared without one on the same columns. AUTOINCREMENT keeps the id of a deleted row from being
// given out again, so a newly inserted row sorts after all earlier ones.
const char* const SCHEMA_SQL =
    "CREATE TABLE import_layouts (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    book_id INTEGER NOT NULL,\n"
    "    header TEXT NOT NULL,\n"
    "    layout TEXT NOT NULL,\n"
    "    UNIQUE (book_id, header)\n"
    ");\n"
    "CREATE TABLE import_rules (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    book_id INTEGER NOT NULL,\n"
    "    text TEXT NOT NULL,\n"
    "    account TEXT NOT NULL,\n"
    "    UNIQUE (book_id, text)\n"
    ");\n";

// The two DELETE statements at the end each take one book id and between them cover both tables of
// SCHEMA_SQL. A further table with rows per book needs a statement there too, or its rows would
// outlive the book.
const storage::SideFile IMPORTS_FILE{
    APPLICATION_ID,
    SCHEMA_VERSION,
    [](SQLite::Database& db) { db.exec(SCHEMA_SQL); },
    [](SQLite::Database& db, int version) {
        // Version 1 is the only older form with a step here; false says that this function cannot
        // bring the file up to date.
        if (version != 1) return false;
        // A first-version file says only which id its rows were kept under, and a restore can
        // have given that id to another book since: nothing proves whose they are, so they go
        // rather than lend one book another's rules and layouts.
        db.exec("DELETE FROM import_layouts; DELETE FROM import_rules;");
        return true;
    },
    {"SELECT id, book_id, header, layout FROM import_layouts",
     "SELECT id, book_id, text, account FROM import_rules"},
    QStringLiteral("取り込みの設定のファイルを新しく作れませんでした:\n"),
    QStringLiteral("取り込みの設定のファイルが壊れていて、別の名前に移せませんでした:\n"),
    QStringLiteral("取り込みの設定のファイルが壊れていたため、空のファイルで始めます。"
                   "元のファイルは次の名前で残しました:\n"),
    {"import_books",
     {"DELETE FROM import_layouts WHERE book_id = ?",
      "DELETE FROM import_rules WHERE book_id = ?"}},
};

// Runs work for the book in one transaction on the import settings file (see
// storage::run_for_book).
template <class T>
bookkeeping::Result<T> run(const QString& path, const BookKey& book, const QString& failure_prefix,
                           const DamageNotice& notice,
                           const std::function<bookkeeping::Result<T>(SQLite::Database&)>& work) {
    // Callers have to write T out, because a lambda is not a std::function and the compiler cannot
    // deduce T from it.
    return storage::run_for_book<T>(path, IMPORTS_FILE, book, failure_prefix, notice, work);
}

// The keys have to match those from_json reads. The amount arrangement is written as its enum
// number, so renumbering AmountColumns would change the meaning of layouts already saved. The
// layout's last_row is left out on purpose; rows_left_at_end stands in for it.
QJsonObject to_json(const RememberedLayout& r) {
    const StatementLayout& l = r.layout;
    QJsonArray description;
    for (const int c : l.description_columns)
        description.append(c);
    return {{QStringLiteral("first_row"), l.first_row},
            {QStringLiteral("rows_left_at_end"), r.rows_left_at_end},
            {QStringLiteral("date"), l.date_column},
            {QStringLiteral("description"), description},
            {QStringLiteral("amounts"), static_cast<int>(l.amount_columns)},
            {QStringLiteral("in"), l.in_column},
            {QStringLiteral("out"), l.out_column},
            {QStringLiteral("amount"), l.amount_column},
            {QStringLiteral("direction"), l.direction_column},
            {QStringLiteral("in_text"), l.in_text},
            {QStringLiteral("out_text"), l.out_text},
            {QStringLiteral("positive_is_in"), l.positive_is_in},
            {QStringLiteral("account"), r.statement_account}};
}

// A stored layout, or none when the text is not one (a file edited by hand): the user then maps
// the columns again.
std::optional<RememberedLayout> from_json(const QByteArray& text) {
    // Text that does not parse gives a null document, which is not an object either, so this one
    // test refuses both broken JSON and JSON of another kind.
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    // A key that is missing or not a whole number becomes -1, which the check below refuses. So
    // every column key must be present, even one the chosen amount arrangement does not use.
    const auto column = [&](const char* key) { return o.value(QLatin1String(key)).toInt(-1); };
    RememberedLayout r;
    StatementLayout& l = r.layout;
    l.first_row = o.value(QStringLiteral("first_row")).toInt(0);
    r.rows_left_at_end = o.value(QStringLiteral("rows_left_at_end")).toInt(-1);
    l.date_column = column("date");
    // Cleared so that the result holds the stored columns alone, whatever a fresh StatementLayout
    // starts with.
    l.description_columns.clear();
    for (const auto v : o.value(QStringLiteral("description")).toArray())
        l.description_columns.push_back(v.toInt(-1));
    // Held as a plain int until its range is checked; the cast to AmountColumns comes only after
    // that.
    const int amounts = o.value(QStringLiteral("amounts")).toInt(-1);
    l.in_column = column("in");
    l.out_column = column("out");
    l.amount_column = column("amount");
    l.direction_column = column("direction");
    l.in_text = o.value(QStringLiteral("in_text")).toString();
    l.out_text = o.value(QStringLiteral("out_text")).toString();
    // The texts and this flag have usable fallbacks, empty and true, so a missing one does not
    // cost the user the whole layout.
    l.positive_is_in = o.value(QStringLiteral("positive_is_in")).toBool(true);
    r.statement_account = o.value(QStringLiteral("account")).toString();
    // first_row counts from 1 and the columns from 0, hence the different lower bounds. An empty
    // description list passes, as all_of holds for no elements. An arrangement numbered above 2
    // would need the upper bound raised, or its layouts would be dropped on every read.
    const bool sane = l.first_row >= 1 && r.rows_left_at_end >= 0 && l.date_column >= 0 &&
                      amounts >= 0 && amounts <= 2 && l.in_column >= 0 && l.out_column >= 0 &&
                      l.amount_column >= 0 && l.direction_column >= 0 &&
                      std::all_of(l.description_columns.begin(), l.description_columns.end(),
                                  [](int c) { return c >= 0 && c < MAX_FIELDS; });
    if (!sane) return std::nullopt;
    l.amount_columns = static_cast<AmountColumns>(amounts);
    return r;
}

}  // namespace

bookkeeping::Result<std::vector<KnownLayout>> list_layouts(const QString& path, const BookKey& book,
                                                           const DamageNotice& notice) {
    return run<std::vector<KnownLayout>>(
        path, book, QStringLiteral("取り込みの設定の読み込みに失敗しました: "), notice,
        [&book](SQLite::Database& db) -> bookkeeping::Result<std::vector<KnownLayout>> {
            // Newest first matters to layout_for, which returns the first layout that fits.
            SQLite::Statement query(db,
                                    "SELECT header, layout FROM import_layouts WHERE book_id = ? "
                                    "ORDER BY id DESC");
            query.bind(1, raw(book.id));
            std::vector<KnownLayout> known;
            while (query.executeStep()) {
                const auto remembered =
                    from_json(QByteArray::fromStdString(query.getColumn(1).getString()));
                // One unreadable row is passed over rather than failing the whole list. It stays
                // in the table until a layout is saved under the same header or the book's rows
                // are removed.
                if (!remembered) continue;
                known.push_back({storage::text_or_empty(query.getColumn(0)), *remembered});
            }
            return known;
        });
}

// The header must be the record's fields joined by tabs, since layout_for compares against exactly
// that; any other form would be stored but never found.
bookkeeping::Status save_layout(const QString& path, const BookKey& book, const QString& header,
                                const RememberedLayout& remembered, const DamageNotice& notice) {
    if (header.isEmpty()) {
        return warning(QStringLiteral("入力エラー"),
                       QStringLiteral("見出しの行がないため、列の割り当てを覚えられません。"));
    }
    return run<bookkeeping::Done>(
        path, book, QStringLiteral("取り込みの設定の保存に失敗しました: "), notice,
        [&](SQLite::Database& db) -> bookkeeping::Status {
            // A layout used again moves to the front: delete, then insert under a new id.
            SQLite::Statement remove(db,
                                     "DELETE FROM import_layouts WHERE book_id = ? AND header = ?");
            remove.bind(1, raw(book.id));
            remove.bind(2, utf8(header));
            remove.exec();
            // The delete above keeps the UNIQUE pair from refusing this row. Both run in one
            // transaction, so a failed insert does not lose the earlier layout.
            SQLite::Statement insert(
                db, "INSERT INTO import_layouts (book_id, header, layout) VALUES (?, ?, ?)");
            insert.bind(1, raw(book.id));
            insert.bind(2, utf8(header));
            insert.bind(
                3, QJsonDocument(to_json(remembered)).toJson(QJsonDocument::Compact).toStdString());
            insert.exec();
            return bookkeeping::Done{};
        });
}

bookkeeping::Result<std::vector<ImportRule>> list_rules(const QString& path, const BookKey& book,
                                                        const DamageNotice& notice) {
    return run<std::vector<ImportRule>>(
        path, book, QStringLiteral("取り込みの設定の読み込みに失敗しました: "), notice,
        [&book](SQLite::Database& db) -> bookkeeping::Result<std::vector<ImportRule>> {
            // Oldest first. A rule given a new account keeps its place, because save_rule updates
            // the row without changing its id.
            SQLite::Statement query(
                db, "SELECT text, account FROM import_rules WHERE book_id = ? ORDER BY id");
            query.bind(1, raw(book.id));
            std::vector<ImportRule> rules;
            while (query.executeStep()) {
                rules.push_back({storage::text_or_empty(query.getColumn(0)),
                                 storage::text_or_empty(query.getColumn(1))});
            }
            return rules;
        });
}

bookkeeping::Status save_rule(const QString& path, const BookKey& book, const ImportRule& rule,
                              const DamageNotice& notice) {
    // Trimming comes before both the check and the write, so blanks alone count as empty and " ABC
    // " updates the rule for "ABC" instead of adding a second one.
    const ImportRule trimmed{rule.text.trimmed(), rule.account.trimmed()};
    if (trimmed.text.isEmpty() || trimmed.account.isEmpty()) {
        return warning(QStringLiteral("入力エラー"),
                       QStringLiteral("ルールにする摘要と相手勘定を入れてください。"));
    }
    return run<bookkeeping::Done>(
        path, book, QStringLiteral("取り込みの設定の保存に失敗しました: "), notice,
        [&](SQLite::Database& db) -> bookkeeping::Status {
            // Unlike save_layout this updates in place, which keeps the id and so the rule's
            // position. In the statement, excluded is the row that could not be inserted.
            SQLite::Statement upsert(
                db,
                "INSERT INTO import_rules (book_id, text, account) VALUES (?, ?, ?) "
                "ON CONFLICT (book_id, text) DO UPDATE SET account = excluded.account");
            upsert.bind(1, raw(book.id));
            upsert.bind(2, utf8(trimmed.text));
            upsert.bind(3, utf8(trimmed.account));
            upsert.exec();
            return bookkeeping::Done{};
        });
}

bookkeeping::Status forget_book(const QString& path, BookId book, const DamageNotice& notice) {
    return storage::forget_book(path, IMPORTS_FILE, book,
                                QStringLiteral("取り込みの設定の削除に失敗しました: "), notice);
}

std::optional<std::pair<StatementLayout, QString>> layout_for(
    const std::vector<KnownLayout>& known, const std::vector<CsvRecord>& records) {
    // Statements put a few lines of their own before the header; look a little way in.
    const int look = std::min<int>(static_cast<int>(records.size()), 30);
    // Layouts are the outer loop, so a newer layout whose header is at record 20 is preferred to
    // an older one whose header is at record 1.
    for (const KnownLayout& k : known) {
        for (int r = 0; r < look; ++r) {
            // The whole record has to match, field for field and without trimming; one extra
            // column makes it another header.
            if (records[static_cast<std::size_t>(r)].fields.join(u'\t') != k.header) continue;
            StatementLayout layout = k.remembered.layout;
            // r counts from 0 and first_row from 1: a header at index 3 is record 4, so the data
            // starts at record 5. A header that is the last record gives a first_row one past the
            // end.
            layout.first_row = r + 2;
            const int count = static_cast<int>(records.size());
            // Zero means that no rows are left out at the end. With 50 records and 2 left out,
            // last_row is 48; with 2 records and 3 left out, the bound of 1 keeps the result from
            // falling to zero or below and losing its meaning as a row.
            layout.last_row = k.remembered.rows_left_at_end > 0
                                  ? std::max(count - k.remembered.rows_left_at_end, 1)
                                  : 0;
            return std::make_pair(layout, k.remembered.statement_account);
        }
    }
    return std::nullopt;
}

}  // namespace importing
