#include "bookfile/book_file.h"

#include "storage/database.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bookfile {

namespace {

using Clock = std::chrono::steady_clock;

// Generous for any book a person keeps, short enough that a hostile file cannot hang the program.
constexpr std::chrono::seconds SOURCE_TIME_BUDGET{30};
constexpr int MAX_VALUE_BYTES = 1'000'000;
constexpr std::int64_t PROGRESS_EVERY = 4096;

// A book file the application cannot take as it is; its text is the {error} the user sees.
struct BadSource {
    QString text;
};

bookkeeping::Failure import_failure(const QString& error) {
    return bookkeeping::error(QStringLiteral("インポートエラー"),
                              QStringLiteral("データのインポートに失敗しました: ") + error);
}

// Reads the whole file into memory. Only a regular file is read, so a named pipe cannot block
// and a directory or device cannot be mistaken for a book. A "-journal" or "-wal" beside it means
// a writer died or still holds the file, and the main file alone may hold uncommitted pages.
QByteArray read_snapshot(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) throw BadSource{QStringLiteral("ファイルが見つかりません")};
    if (!info.isFile()) throw BadSource{QStringLiteral("通常のファイルではありません")};
    for (const auto* suffix : {"-journal", "-wal"}) {
        const QString beside = path + QLatin1String(suffix);
        if (QFileInfo::exists(beside)) {
            throw BadSource{
                QStringLiteral(
                    "「%1」が残っています。書き込み中か、書き込みが中断されたファイルです")
                    .arg(QFileInfo(beside).fileName())};
        }
    }
    const auto too_large = [] {
        return BadSource{QStringLiteral("ファイルが大きすぎます（上限 %1 MiB）")
                             .arg(MAX_BOOK_FILE_BYTES / (qint64{1024} * 1024))};
    };
    if (info.size() > MAX_BOOK_FILE_BYTES) throw too_large();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential()) {
        throw BadSource{file.errorString()};
    }
    // Read in pieces: asking QFile for the limit at once allocates the whole limit every time.
    QByteArray bytes;
    bytes.reserve(info.size());
    char piece[64 * 1024];
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0) throw BadSource{file.errorString()};
        if (got == 0) break;
        bytes.append(piece, got);
        if (bytes.size() > MAX_BOOK_FILE_BYTES) throw too_large();
    }
    // A file last written in WAL mode and cleanly closed holds everything in its main file; read
    // it as a rollback-journal file, since the snapshot has no WAL beside it.
    if (bytes.size() >= 100 && std::memcmp(bytes.constData(), "SQLite format 3", 16) == 0 &&
        bytes[18] == 2 && bytes[19] == 2) {
        bytes[18] = 1;
        bytes[19] = 1;
    }
    return bytes;
}

int check_deadline(void* deadline) {
    return Clock::now() > *static_cast<Clock::time_point*>(deadline) ? 1 : 0;
}

// The snapshot's connection runs no view or trigger from the file, trusts no function in its
// schema, attaches nothing and gives up once its time is spent.
void harden(sqlite3* handle, Clock::time_point* deadline) {
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, MAX_VALUE_BYTES);
    sqlite3_progress_handler(handle, 1000, check_deadline, deadline);
}

bool valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        const std::uint32_t smallest = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

// Reads the columns of one row, refusing any value the application's column could not hold as
// it is. Rows are counted from 1 in reading order, to point the user at the bad one.
class RowReader {
  public:
    RowReader(const char* table, SQLite::Database& source, const char* sql) : table_(table) {
        sqlite3_stmt* prepared = nullptr;
        const int rc = sqlite3_prepare_v2(source.getHandle(), sql, -1, &prepared, nullptr);
        handle_.reset(prepared);
        if (rc != SQLITE_OK) throw SQLite::Exception(source.getHandle(), rc);
    }

    bool next() {
        const int rc = sqlite3_step(handle_.get());
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) throw SQLite::Exception(sqlite3_db_handle(handle_.get()), rc);
        ++row_;
        return true;
    }
    std::int64_t row() const { return row_; }

    // Values are looked at where SQLite holds them: a million lines are read here.
    std::int64_t integer(int index) {
        const int type = sqlite3_column_type(handle_.get(), index);
        if (type == SQLITE_NULL) throw null_value(index);
        if (type != SQLITE_INTEGER) throw bad(index, QStringLiteral("整数ではありません"));
        return sqlite3_column_int64(handle_.get(), index);
    }

    std::string_view text(int index) {
        if (sqlite3_column_type(handle_.get(), index) == SQLITE_NULL) throw null_value(index);
        return checked_text(index);
    }

    void optional_text(int index) {
        if (sqlite3_column_type(handle_.get(), index) != SQLITE_NULL) checked_text(index);
    }

    BadSource duplicate_id(std::int64_t id) const {
        return BadSource{QStringLiteral("%1.id の値 %2 が重複しています")
                             .arg(QLatin1String(table_), QString::number(id))};
    }

  private:
    std::string_view checked_text(int index) {
        if (sqlite3_column_type(handle_.get(), index) != SQLITE_TEXT) {
            throw bad(index, QStringLiteral("文字列ではありません"));
        }
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(handle_.get(), index));
        const std::string_view value(
            data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), index)));
        if (value.find('\0') != std::string_view::npos) {
            throw bad(index, QStringLiteral("ゼロ文字を含んでいます"));
        }
        if (!valid_utf8(value)) throw bad(index, QStringLiteral("UTF-8 として正しくありません"));
        return value;
    }

    BadSource null_value(int index) const { return bad(index, QStringLiteral("空 (NULL) です")); }

    BadSource bad(int index, const QString& what) const {
        return BadSource{QStringLiteral("%1.%2 の %3 行目: %4")
                             .arg(QLatin1String(table_),
                                  QString::fromUtf8(sqlite3_column_name(handle_.get(), index)),
                                  QString::number(row_), what)};
    }

    struct Finalize {
        void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
    };

    const char* table_;
    std::unique_ptr<sqlite3_stmt, Finalize> handle_;
    std::int64_t row_ = 0;
};

// Only an ordinary rowid table with ordinary columns and indexes is read: a view, a virtual
// table, a generated column or an index over an expression would run code from the file. Its
// pages are checked only after that, since the check itself computes such columns and indexes;
// tables the import does not read are never checked. A missing table is left to the engine's
// message.
void check_table(SQLite::Database& source, const char* table) {
    SQLite::Statement kind(source,
                           "SELECT type, sql FROM sqlite_schema "
                           "WHERE name = ? COLLATE NOCASE AND type IN ('table', 'view')");
    kind.bind(1, table);
    if (!kind.executeStep()) return;
    const std::string sql =
        kind.getColumn(1).isNull() ? std::string() : kind.getColumn(1).getString();
    const bool is_virtual = QString::fromUtf8(sql.c_str())
                                .simplified()
                                .startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive);
    if (kind.getColumn(0).getString() != "table" || is_virtual) {
        throw BadSource{QStringLiteral("%1 が通常の表ではありません").arg(QLatin1String(table))};
    }
    // A table without rowid cannot be looked up by id once its primary key index is set aside,
    // which would make the copy quadratic.
    SQLite::Statement rowid(source, "SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'");
    rowid.bind(1, table);
    if (rowid.executeStep() && rowid.getColumn(0).getInt() != 0) {
        throw BadSource{QStringLiteral("%1 が通常の表ではありません").arg(QLatin1String(table))};
    }
    SQLite::Statement columns(source, "SELECT name FROM pragma_table_xinfo(?) WHERE hidden <> 0");
    columns.bind(1, table);
    if (columns.executeStep()) {
        throw BadSource{QStringLiteral("%1 に通常でない列 %2 があります")
                            .arg(QLatin1String(table),
                                 QString::fromUtf8(columns.getColumn(0).getString().c_str()))};
    }
    SQLite::Statement indexes(
        source,
        "SELECT l.name FROM pragma_index_list(?) AS l WHERE l.partial <> 0 "
        "OR EXISTS (SELECT 1 FROM pragma_index_xinfo(l.name) WHERE cid = -2)");
    indexes.bind(1, table);
    if (indexes.executeStep()) {
        throw BadSource{QStringLiteral("%1 に通常でない索引 %2 があります")
                            .arg(QLatin1String(table),
                                 QString::fromUtf8(indexes.getColumn(0).getString().c_str()))};
    }
    // Compares every index with its table as well, which a quick check does not.
    SQLite::Statement check(source, std::string("PRAGMA main.integrity_check(\"") + table + "\")");
    if (check.executeStep()) {
        const std::string verdict = check.getColumn(0).getString();
        if (verdict != "ok") {
            throw BadSource{QStringLiteral("ファイルが壊れています（%1）")
                                .arg(QString::fromUtf8(verdict.c_str()))};
        }
    }
}

void check_unique_ids(std::vector<std::int64_t>& ids, const RowReader& reader) {
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    const auto twin = std::adjacent_find(ids.begin(), ids.end());
    if (twin != ids.end()) throw reader.duplicate_id(*twin);
}

// The first book's name, or none when the file has no book. Every table is read without its
// indexes: an index in a file from elsewhere may not match its table.
std::optional<std::string> first_book_name(SQLite::Database& source) {
    check_table(source, "books");
    RowReader reader("books", source, "SELECT id, name FROM books NOT INDEXED");
    std::optional<std::int64_t> first_id;
    std::optional<std::string> first_name;
    std::vector<std::int64_t> ids;
    while (reader.next()) {
        const std::int64_t id = reader.integer(0);
        const std::string_view name = reader.text(1);
        ids.push_back(id);
        if (!first_id || id < *first_id) {
            first_id = id;
            first_name = std::string(name);
        }
    }
    check_unique_ids(ids, reader);
    return first_name;
}

// Reads every row the copy will take and refuses the file at the first value the application
// could not hold as it is, so that the copy itself needs no check.
void check_rest(SQLite::Database& source, const Progress& progress) {
    for (const char* table : {"accounts", "journal_entries", "journal_details"}) {
        check_table(source, table);
    }
    const auto tick = [&](const RowReader& reader) {
        if (progress && reader.row() % PROGRESS_EVERY == 0) progress(0, 0);
    };
    std::vector<std::int64_t> ids;

    RowReader account_reader(
        "accounts", source,
        "SELECT id, code, name, category, subcategory FROM accounts NOT INDEXED");
    while (account_reader.next()) {
        ids.push_back(account_reader.integer(0));
        account_reader.integer(1);
        account_reader.text(2);
        account_reader.text(3);
        account_reader.optional_text(4);
        tick(account_reader);
    }
    check_unique_ids(ids, account_reader);

    ids.clear();
    RowReader entry_reader("journal_entries", source,
                           "SELECT id, entry_date, description FROM journal_entries NOT INDEXED");
    while (entry_reader.next()) {
        ids.push_back(entry_reader.integer(0));
        entry_reader.text(1);
        entry_reader.optional_text(2);
        tick(entry_reader);
    }
    check_unique_ids(ids, entry_reader);

    ids.clear();
    RowReader line_reader(
        "journal_details", source,
        "SELECT id, entry_id, account_id, type, amount FROM journal_details NOT INDEXED");
    while (line_reader.next()) {
        ids.push_back(line_reader.integer(0));
        line_reader.integer(1);
        line_reader.integer(2);
        line_reader.text(3);
        line_reader.integer(4);
        tick(line_reader);
    }
    check_unique_ids(ids, line_reader);
}

struct SourceRead {
    QByteArray bytes;  // the snapshot, checked
    std::optional<std::string> name;
};

SourceRead read_source(const QString& file_path, const Progress& progress) {
    SourceRead read{read_snapshot(file_path), std::nullopt};
    Clock::time_point deadline = Clock::now() + SOURCE_TIME_BUDGET;
    try {
        SQLite::Database source(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        sqlite3* handle = source.getHandle();
        harden(handle, &deadline);
        auto* data = reinterpret_cast<unsigned char*>(read.bytes.data());
        const int rc = sqlite3_deserialize(handle, "main", data, read.bytes.size(),
                                           read.bytes.size(), SQLITE_DESERIALIZE_READONLY);
        if (rc != SQLITE_OK) throw SQLite::Exception(handle, rc);
        // CHECK constraints are only ever run by the integrity check, and the file's are not
        // ours to run.
        source.exec("PRAGMA cell_size_check = ON; PRAGMA ignore_check_constraints = ON;");

        read.name = first_book_name(source);
        if (read.name) check_rest(source, progress);
        return read;
    } catch (const SQLite::Exception& e) {
        if (Clock::now() > deadline) {
            throw BadSource{
                QStringLiteral("ファイルの読み込みに時間がかかりすぎるため中断しました")};
        }
        throw;
    }
}

int report_progress(void* progress) {
    (*static_cast<const Progress*>(progress))(0, 0);
    return 0;
}

// The next id AUTOINCREMENT would hand out in a table of the application database, less one.
std::int64_t last_used_id(SQLite::Database& app, const char* table, const char* max_id_sql) {
    SQLite::Statement sequence(app, "SELECT seq FROM main.sqlite_sequence WHERE name = ?");
    sequence.bind(1, table);
    std::int64_t last = sequence.executeStep() ? sequence.getColumn(0).getInt64() : 0;
    SQLite::Statement max_id(app, max_id_sql);
    if (max_id.executeStep() && !max_id.getColumn(0).isNull()) {
        last = std::max(last, max_id.getColumn(0).getInt64());
    }
    return last;
}

void run(SQLite::Database& app, const char* sql, std::int64_t first, std::int64_t second = 0) {
    SQLite::Statement statement(app, sql);
    statement.bind(1, first);
    if (statement.getBindParameterCount() > 1) statement.bind(2, second);
    statement.exec();
}

// Copies the checked snapshot into the application database under a new book id, replacing the
// book of the same name if asked to, in one transaction. The snapshot is attached read-only with
// the same distrust as when it was checked; its tables are read without their indexes. New ids
// follow every id ever used, in the file's stored order, so no deleted book's id comes back.
ImportedBook write_book(SQLite::Database& app, SourceRead& source, bool replace,
                        const Progress& progress) {
    sqlite3* handle = app.getHandle();
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, MAX_VALUE_BYTES);
    app.exec("PRAGMA temp_store = MEMORY;");
    app.exec("ATTACH ':memory:' AS src");
    auto* data = reinterpret_cast<unsigned char*>(source.bytes.data());
    const int rc = sqlite3_deserialize(handle, "src", data, source.bytes.size(),
                                       source.bytes.size(), SQLITE_DESERIALIZE_READONLY);
    if (rc != SQLITE_OK) throw SQLite::Exception(handle, rc);
    if (progress)
        sqlite3_progress_handler(handle, 200000, report_progress, const_cast<Progress*>(&progress));

    // Deferred: an immediate transaction would try to lock the read-only snapshot for writing.
    SQLite::Transaction transaction(app);
    if (replace) {
        SQLite::Statement remove(app, "DELETE FROM main.books WHERE name = ?");
        remove.bind(1, *source.name);
        remove.exec();
    }
    SQLite::Statement insert_book(app, "INSERT INTO main.books (name) VALUES (?)");
    insert_book.bind(1, *source.name);
    insert_book.exec();
    const std::int64_t book_id = app.getLastInsertRowid();

    app.exec(
        "CREATE TEMP TABLE account_ids (old INTEGER PRIMARY KEY, new INTEGER NOT NULL);"
        "CREATE TEMP TABLE entry_ids (old INTEGER PRIMARY KEY, new INTEGER NOT NULL);");
    run(app,
        "INSERT INTO temp.account_ids (old, new) "
        "SELECT id, ? + ROW_NUMBER() OVER (ORDER BY id ASC) FROM src.accounts NOT INDEXED",
        last_used_id(app, "accounts", "SELECT MAX(id) FROM main.accounts"));
    run(app,
        "INSERT INTO main.accounts (id, book_id, code, name, category, subcategory) "
        "SELECT m.new, ?, a.code, a.name, a.category, a.subcategory "
        "FROM src.accounts AS a NOT INDEXED JOIN temp.account_ids AS m ON m.old = a.id "
        "ORDER BY m.new ASC",
        book_id);
    run(app,
        "INSERT INTO temp.entry_ids (old, new) "
        "SELECT id, ? + ROW_NUMBER() OVER (ORDER BY id ASC) FROM src.journal_entries NOT INDEXED",
        last_used_id(app, "journal_entries", "SELECT MAX(id) FROM main.journal_entries"));
    run(app,
        "INSERT INTO main.journal_entries (id, book_id, entry_date, description) "
        "SELECT m.new, ?, e.entry_date, e.description "
        "FROM src.journal_entries AS e NOT INDEXED JOIN temp.entry_ids AS m ON m.old = e.id "
        "ORDER BY m.new ASC",
        book_id);
    // Lines of an account or entry the file does not have find no new id and are left out.
    app.exec(
        "INSERT INTO main.journal_details (entry_id, account_id, type, amount) "
        "SELECT e.new, a.new, d.type, d.amount FROM src.journal_details AS d NOT INDEXED "
        "JOIN temp.entry_ids AS e ON e.old = d.entry_id "
        "JOIN temp.account_ids AS a ON a.old = d.account_id "
        "ORDER BY e.new ASC, d.id ASC");
    app.exec("DROP TABLE temp.account_ids; DROP TABLE temp.entry_ids;");
    transaction.commit();
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return ImportedBook{BookId{book_id}, QString::fromStdString(*source.name)};
}

}  // namespace

Result<std::optional<ImportedBook>> open_book_file(const QString& db_path, const QString& file_path,
                                                   const ConfirmReplace& confirm_replace,
                                                   const Progress& progress) {
    try {
        if (progress) progress(0, 0);
        SourceRead source = read_source(file_path, progress);
        if (!source.name) {
            return bookkeeping::error(
                QStringLiteral("インポートエラー"),
                QStringLiteral("インポート対象のファイルに帳簿データが見つかりません。"));
        }
        const QString name = QString::fromStdString(*source.name);

        SQLite::Database app = storage::open_database(db_path);
        app.exec("PRAGMA foreign_keys = ON;");
        bool replace = false;
        {
            SQLite::Statement same(app, "SELECT id FROM books WHERE name = ?");
            same.bind(1, *source.name);
            replace = same.executeStep();
        }
        if (replace && !(confirm_replace && confirm_replace(name))) {
            return std::optional<ImportedBook>{};
        }
        ImportedBook imported = write_book(app, source, replace, progress);
        if (progress) progress(1, 1);
        return std::optional<ImportedBook>{std::move(imported)};
    } catch (const BadSource& bad) {
        return import_failure(bad.text);
    } catch (const std::exception& e) {
        return import_failure(storage::engine_message(e));
    }
}

}  // namespace bookfile
