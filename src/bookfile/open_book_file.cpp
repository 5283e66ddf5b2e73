#include "bookfile/book_file.h"

#include "bookkeeping/utf8.h"
#include "storage/database.h"
#include "storage/outside_file.h"
#include "storage/temporary_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bookfile {

namespace {

constexpr int MAX_VALUE_BYTES = 1'000'000;
constexpr qint64 COPY_PIECE_BYTES = qint64{1024} * 1024;
constexpr int SOURCE_STEPS_PER_CHECK = 1000;
constexpr int WRITE_STEPS_PER_CHECK = 50000;

// A book file the application cannot take as it is; its text is the {error} the user sees.
struct BadSource {
    QString text;
};

// Thrown where the caller asked to stop; what was begun is undone on the way out.
struct Stopped {};

bookkeeping::Failure import_failure(const QString& error) {
    return bookkeeping::error(QStringLiteral("インポートエラー"),
                              QStringLiteral("データのインポートに失敗しました: ") + error);
}

// Passes progress on to the caller and remembers that it asked to stop, so that the engine's
// "interrupted" can be told apart from a failure.
class Stopper {
  public:
    explicit Stopper(const Progress& progress) : progress_(progress) {}

    bool keep_going() {
        if (!stopped_ && progress_ && !progress_(0, 0)) stopped_ = true;
        return !stopped_;
    }
    void check() {
        if (!keep_going()) throw Stopped{};
    }
    bool stopped() const { return stopped_; }
    void finished() {
        if (progress_) progress_(1, 1);
    }

    // Watches a connection: a statement that runs while the caller asks to stop is interrupted.
    void watch(sqlite3* handle, int steps) {
        if (progress_) sqlite3_progress_handler(handle, steps, &Stopper::on_steps, this);
    }

  private:
    static int on_steps(void* self) { return static_cast<Stopper*>(self)->keep_going() ? 0 : 1; }

    const Progress& progress_;
    bool stopped_ = false;
};

const QString COPY_NAME = QStringLiteral("book.accbook");
const QString SCRATCH_NAME = QStringLiteral("converted.db");

// A folder among the user's temporary files, owned by this running copy of the program for the
// object's life, so that a start after a crash can tell it from another copy's work.
class PrivateFolder {
  public:
    PrivateFolder() {
        for (int attempt = 0; attempt < 100 && !owner_; ++attempt) {
            path_ = QDir(QDir::tempPath())
                        .filePath(QStringLiteral("plovane-open-%1")
                                      .arg(QRandomGenerator::global()->generate64() >> 16, 12, 16,
                                           QLatin1Char('0')));
            try {
                owner_.emplace(path_);
            } catch (const std::runtime_error&) {
                continue;
            }
            // A dead copy's left-over under the same name is for the start-up to remove.
            if (QFileInfo::exists(path_)) owner_.reset();
        }
        // Only the user may read the copy, as with the file it came from in a private folder.
        if (!owner_ ||
            !QDir().mkdir(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            owner_.reset();
            throw BadSource{QStringLiteral("一時フォルダを作成できません: %1").arg(path_)};
        }
    }
    ~PrivateFolder() { QDir(path_).removeRecursively(); }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    QString file_path(const QString& name) const { return QDir(path_).filePath(name); }

  private:
    QString path_;
    std::optional<storage::TemporaryOwner> owner_;
};

// A copy of the chosen file in a private folder that nothing else writes, so that what is
// checked is what is read and copied. It lives on disk, since a book file may be larger than the
// memory at hand; the folder goes with the object.
class PrivateCopy {
  public:
    PrivateCopy(const QString& path, Stopper& stopper) { copy_from(path, stopper); }

    QString path() const { return folder_.file_path(COPY_NAME); }
    QString scratch_path() const { return folder_.file_path(SCRATCH_NAME); }

  private:
    // Only a regular file is read, so a named pipe cannot block and a directory or device cannot
    // be mistaken for a book. A "-journal" or "-wal" beside it means a writer died or still holds
    // the file, and the main file alone may hold uncommitted pages.
    void copy_from(const QString& path, Stopper& stopper) {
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
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly) || source.isSequential()) {
            throw BadSource{source.errorString()};
        }
        QFile copy(this->path());
        if (!copy.open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
            throw BadSource{copy.errorString()};
        }
        std::vector<char> piece(COPY_PIECE_BYTES);
        for (;;) {
            const qint64 got = source.read(piece.data(), COPY_PIECE_BYTES);
            if (got < 0) throw BadSource{source.errorString()};
            if (got == 0) break;
            if (copy.write(piece.data(), got) != got) throw BadSource{copy.errorString()};
            stopper.check();
        }
        read_as_rollback_file(copy);
        if (!copy.flush()) throw BadSource{copy.errorString()};
    }

    // A file last written in WAL mode and cleanly closed holds everything in its main file; read
    // it as a rollback-journal file, since the copy has no WAL beside it.
    static void read_as_rollback_file(QFile& copy) {
        if (copy.size() < 100 || !copy.seek(0)) return;
        const QByteArray header = copy.read(20);
        if (header.size() == 20 && std::memcmp(header.constData(), "SQLite format 3", 16) == 0 &&
            header[18] == 2 && header[19] == 2) {
            if (!copy.seek(18) || copy.write("\x01\x01", 2) != 2) {
                throw BadSource{copy.errorString()};
            }
        }
    }

    PrivateFolder folder_;
};

// The connection to the copy distrusts it and stops when the caller asks it to.
void harden(SQLite::Database& connection, Stopper& stopper) {
    storage::distrust_outside_file(connection, storage::OutsideFile::alone, MAX_VALUE_BYTES);
    stopper.watch(connection.getHandle(), SOURCE_STEPS_PER_CHECK);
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
        if (!bookkeeping::valid_utf8(value)) {
            throw bad(index, QStringLiteral("UTF-8 として正しくありません"));
        }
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

BadSource not_a_plain_table(const std::string& table) {
    return BadSource{
        QStringLiteral("%1 が通常の表ではありません").arg(QString::fromStdString(table))};
}

// The four tables are read as ordinary rowid tables: a view or virtual table would run code from
// the file, and a table without rowid cannot be looked up by id once its primary key index is
// set aside, which would make the copy quadratic. A missing table is left to the engine's
// message.
void check_table_kind(SQLite::Database& source, const char* table) {
    SQLite::Statement kind(source,
                           "SELECT type, wr FROM pragma_table_list(?) WHERE schema = 'main'");
    kind.bind(1, table);
    if (!kind.executeStep()) return;
    if (kind.getColumn(0).getString() != "table" || kind.getColumn(1).getInt() != 0) {
        throw not_a_plain_table(table);
    }
}

// Nothing the file defines may run while it is checked or read, in any of its tables: no virtual
// table (a newer engine's integrity check runs the module's own), no generated column and no
// index over an expression or with a WHERE clause (the check computes them). Then the whole file
// is checked, every index against its table, with the file's CHECK constraints left unrun.
void check_whole_file(SQLite::Database& source) {
    for (const char* table : {"books", "accounts", "journal_entries", "journal_details"}) {
        check_table_kind(source, table);
    }
    SQLite::Statement virtual_table(
        source, "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual'");
    if (virtual_table.executeStep())
        throw not_a_plain_table(virtual_table.getColumn(0).getString());

    SQLite::Statement column(source,
                             "SELECT t.name, c.name FROM pragma_table_list AS t, "
                             "pragma_table_xinfo(t.name, 'main') AS c "
                             "WHERE t.schema = 'main' AND t.type IN ('table', 'shadow') "
                             "AND c.hidden <> 0");
    if (column.executeStep()) {
        throw BadSource{QStringLiteral("%1 に通常でない列 %2 があります")
                            .arg(QString::fromStdString(column.getColumn(0).getString()),
                                 QString::fromStdString(column.getColumn(1).getString()))};
    }
    SQLite::Statement index(source,
                            "SELECT t.name, i.name FROM pragma_table_list AS t, "
                            "pragma_index_list(t.name, 'main') AS i "
                            "WHERE t.schema = 'main' AND t.type IN ('table', 'shadow') "
                            "AND (i.partial <> 0 OR EXISTS (SELECT 1 FROM "
                            "pragma_index_xinfo(i.name, 'main') WHERE cid = -2))");
    if (index.executeStep()) {
        throw BadSource{QStringLiteral("%1 に通常でない索引 %2 があります")
                            .arg(QString::fromStdString(index.getColumn(0).getString()),
                                 QString::fromStdString(index.getColumn(1).getString()))};
    }

    source.exec("PRAGMA ignore_check_constraints = ON;");
    SQLite::Statement check(source, "PRAGMA main.integrity_check(1)");
    if (check.executeStep()) {
        std::string verdict = check.getColumn(0).getString();
        if (verdict != "ok") {
            const std::string_view header = "*** in database main ***\n";
            if (verdict.starts_with(header)) verdict.erase(0, header.size());
            throw BadSource{QStringLiteral("ファイルが壊れています（%1）")
                                .arg(QString::fromStdString(verdict))};
        }
    }
}

void check_unique_ids(std::vector<std::int64_t>& ids, const RowReader& reader) {
    if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
    const auto twin = std::adjacent_find(ids.begin(), ids.end());
    if (twin != ids.end()) throw reader.duplicate_id(*twin);
}

// The first book's name, or none when the file has no book. Every table is read without its
// indexes: the copy reads them so too, and the order is the program's.
std::optional<std::string> first_book_name(SQLite::Database& source) {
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
void check_rest(SQLite::Database& source) {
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
    }
    check_unique_ids(ids, account_reader);

    ids.clear();
    RowReader entry_reader("journal_entries", source,
                           "SELECT id, entry_date, description FROM journal_entries NOT INDEXED");
    while (entry_reader.next()) {
        ids.push_back(entry_reader.integer(0));
        entry_reader.text(1);
        entry_reader.optional_text(2);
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
    }
    check_unique_ids(ids, line_reader);
}

// The columns the import reads from each table of the file.
struct SourceTable {
    const char* name;
    const char* columns;
    int count;
};
constexpr SourceTable SOURCE_TABLES[] = {
    {"books", "id, name", 2},
    {"accounts", "id, code, name, category, subcategory", 5},
    {"journal_entries", "id, entry_date, description", 3},
    {"journal_details", "id, entry_id, account_id, type, amount", 5},
};

struct Statement {
    Statement(sqlite3* db, const std::string& sql) {
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr);
        if (rc != SQLITE_OK) throw SQLite::Exception(db, rc);
    }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* handle = nullptr;
};

// The engine attaches only a file of the application database's text encoding. The checked
// columns are copied, value by value and of the same kinds, into a new file in that encoding;
// the engine converts each text as it stores it, as it did when the text was checked.
void convert(SQLite::Database& source, const QString& path, const std::string& encoding,
             Stopper& stopper) {
    SQLite::Database target(storage::utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    sqlite3* handle = target.getHandle();
    stopper.watch(handle, WRITE_STEPS_PER_CHECK);
    target.exec("PRAGMA encoding = '" + encoding + "'; PRAGMA journal_mode = OFF;");
    SQLite::Transaction transaction(target);
    for (const SourceTable& table : SOURCE_TABLES) {
        target.exec(std::string("CREATE TABLE ") + table.name + " (" + table.columns + ")");
        Statement read(source.getHandle(), std::string("SELECT ") + table.columns + " FROM " +
                                               table.name + " NOT INDEXED");
        std::string marks = "?";
        for (int i = 1; i < table.count; ++i)
            marks += ", ?";
        Statement write(handle,
                        std::string("INSERT INTO ") + table.name + " VALUES (" + marks + ")");
        for (;;) {
            const int rc = sqlite3_step(read.handle);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw SQLite::Exception(source.getHandle(), rc);
            for (int i = 0; i < table.count; ++i) {
                sqlite3_bind_value(write.handle, i + 1, sqlite3_column_value(read.handle, i));
            }
            if (sqlite3_step(write.handle) != SQLITE_DONE) {
                throw SQLite::Exception(handle, sqlite3_errcode(handle));
            }
            sqlite3_reset(write.handle);
        }
    }
    transaction.commit();
}

// The private copy, checked, with the name of its first book if it has one.
struct SourceRead {
    SourceRead(const QString& file_path, Stopper& stopper)
        : copy(file_path, stopper), connection(storage::utf8(copy.path()), SQLite::OPEN_READONLY) {
        harden(connection, stopper);
        connection.exec("PRAGMA cell_size_check = ON;");
        check_whole_file(connection);
        name = first_book_name(connection);
        if (name) check_rest(connection);
        encoding = connection.execAndGet("PRAGMA encoding").getString();
    }

    PrivateCopy copy;
    SQLite::Database connection;
    std::optional<std::string> name;
    std::string encoding;
};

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

// Copies the checked copy into the application database under a new book id, replacing the
// book of the same name if asked to, in one transaction. The copy is attached with the same
// distrust as when it was checked; its tables are read without their indexes. New ids follow
// every id ever used, in the file's stored order, so no deleted book's id comes back.
ImportedBook write_book(SQLite::Database& app, SourceRead& source, bool replace, Stopper& stopper) {
    sqlite3* handle = app.getHandle();
    storage::distrust_outside_file(app, storage::OutsideFile::attached, MAX_VALUE_BYTES);
    stopper.watch(handle, WRITE_STEPS_PER_CHECK);

    QString attached = source.copy.path();
    const std::string encoding = app.execAndGet("PRAGMA main.encoding").getString();
    if (encoding != source.encoding) {
        attached = source.copy.scratch_path();
        convert(source.connection, attached, encoding, stopper);
    }
    SQLite::Statement attach(app, "ATTACH ? AS src");
    attach.bind(1, storage::utf8(attached));
    attach.exec();

    // Deferred: an immediate transaction would lock the attached copy for writing too.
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
    stopper.check();
    transaction.commit();
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
    return ImportedBook{BookId{book_id}, QString::fromStdString(*source.name)};
}

}  // namespace

Result<std::optional<ImportedBook>> open_book_file(const QString& db_path, const QString& file_path,
                                                   const ConfirmReplace& confirm_replace,
                                                   const Progress& progress) {
    Stopper stopper(progress);
    try {
        stopper.check();
        SourceRead source(file_path, stopper);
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
        ImportedBook imported = write_book(app, source, replace, stopper);
        stopper.finished();
        return std::optional<ImportedBook>{std::move(imported)};
    } catch (const Stopped&) {
        return std::optional<ImportedBook>{};
    } catch (const BadSource& bad) {
        if (stopper.stopped()) return std::optional<ImportedBook>{};
        return import_failure(bad.text);
    } catch (const std::exception& e) {
        if (stopper.stopped()) return std::optional<ImportedBook>{};
        return import_failure(storage::engine_message(e));
    }
}

// Only folders that hold nothing but what a private copy holds are taken: a folder of the same
// look made by anything else is left alone. Copies made before they had owners cannot be told
// from a running copy's, and are left alone too.
void remove_abandoned_copies(const QString& temp_dir) {
    static const QRegularExpression folder_name(QStringLiteral("^plovane-open-[0-9a-f]{12}$"));
    const QStringList ours = {COPY_NAME, COPY_NAME + QStringLiteral("-journal"), SCRATCH_NAME,
                              SCRATCH_NAME + QStringLiteral("-journal")};
    const QDir dir(temp_dir);
    QStringList folders;
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString base = name.endsWith(QStringLiteral(".lock")) ? name.chopped(5) : name;
        if (folder_name.match(base).hasMatch() && !folders.contains(base)) folders << base;
    }
    for (const QString& name : folders) {
        const QFileInfo info(dir.filePath(name));
        if (info.exists() && (!info.isDir() || info.isSymLink())) continue;
        const QStringList held =
            QDir(info.filePath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        if (std::all_of(held.begin(), held.end(),
                        [&](const QString& f) { return ours.contains(f); }))
            storage::remove_if_abandoned(info.filePath());
    }
}

}  // namespace bookfile
