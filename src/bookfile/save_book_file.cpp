#include "bookfile/book_file.h"

#include "storage/database.h"
#include "storage/owned_files.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace bookfile {

namespace {

bookkeeping::Failure save_failure(const QString& error) {
    return bookkeeping::error(QStringLiteral("エクスポートエラー"),
                              QStringLiteral("データベースファイルの作成に失敗しました: ") + error);
}

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

void run(SQLite::Database& file, const char* sql, std::int64_t book) {
    SQLite::Statement statement(file, sql);
    if (statement.getBindParameterCount() > 0) statement.bind(1, book);
    statement.exec();
}

// Copies the book from the attached application database into the book file: accounts in code
// order, entries and their lines in stored order, with the file's ids 1, 2, 3, ... in that order
// and every line pointing at the new ids. Lines of accounts outside the book find no new id and
// are dropped. Plain INSERT ... SELECT: a statement per row costs twice as much.
void copy_book(SQLite::Database& file, BookId book, const QString& book_name) {
    SQLite::Statement insert_book(file, "INSERT INTO main.books (id, name) VALUES (1, ?)");
    insert_book.bind(1, storage::utf8(book_name));
    insert_book.exec();
    const std::int64_t id = raw(book);
    file.exec(
        "CREATE TEMP TABLE account_ids (old INTEGER PRIMARY KEY, new INTEGER NOT NULL);"
        "CREATE TEMP TABLE entry_ids (old INTEGER PRIMARY KEY, new INTEGER NOT NULL);");
    run(file,
        "INSERT INTO temp.account_ids (old, new) "
        "SELECT id, ROW_NUMBER() OVER (ORDER BY code ASC) FROM app.accounts WHERE book_id = ?",
        id);
    run(file,
        "INSERT INTO main.accounts (id, book_id, code, name, category, subcategory) "
        "SELECT m.new, 1, a.code, a.name, a.category, a.subcategory "
        "FROM temp.account_ids AS m JOIN app.accounts AS a ON a.id = m.old ORDER BY m.new ASC",
        id);
    run(file,
        "INSERT INTO temp.entry_ids (old, new) "
        "SELECT id, ROW_NUMBER() OVER (ORDER BY id ASC) FROM app.journal_entries "
        "WHERE book_id = ?",
        id);
    run(file,
        "INSERT INTO main.journal_entries (id, book_id, entry_date, description) "
        "SELECT m.new, 1, e.entry_date, e.description "
        "FROM temp.entry_ids AS m JOIN app.journal_entries AS e ON e.id = m.old "
        "ORDER BY m.new ASC",
        id);
    // CROSS JOIN keeps the entries driving, so lines come through the entry index in order.
    run(file,
        "INSERT INTO main.journal_details (entry_id, account_id, type, amount) "
        "SELECT e.new, a.new, d.type, d.amount FROM temp.entry_ids AS e "
        "CROSS JOIN app.journal_details AS d ON d.entry_id = e.old "
        "JOIN temp.account_ids AS a ON a.old = d.account_id ORDER BY e.new ASC, d.id ASC",
        id);
    file.exec("DROP TABLE temp.account_ids; DROP TABLE temp.entry_ids;");
}

int report_progress(void* progress) {
    (*static_cast<const Progress*>(progress))(0, 0);
    return 0;
}

}  // namespace

Status save_book(const QString& db_path, BookId book, const QString& book_name,
                 const QString& file_path, const Progress& progress) {
    if (progress) progress(0, 0);
    // A link names the file the user means; that file is replaced, not the link.
    const storage::ExportTarget checked = storage::export_target(file_path, db_path);
    const QString& target = checked.path;
    const QFileInfo target_info(target);
    if (target_info.isDir()) {
        return save_failure(QStringLiteral("「%1」はフォルダーです").arg(target));
    }
    if (!checked.refusal.isEmpty()) return save_failure(checked.refusal);

    // Attaching would create a missing application database; only start-up may do that.
    if (!QFileInfo(db_path).isFile()) {
        return save_failure(QStringLiteral("unable to open database file"));
    }

    // The book is written into a new file beside the target, which keeps the target as it was
    // until the complete file takes its place.
    QTemporaryFile temporary(
        target_info.dir().filePath(target_info.fileName() + QStringLiteral(".XXXXXX")));
    if (!temporary.open()) return save_failure(temporary.errorString());
    temporary.close();
    const QString temporary_path = temporary.fileName();
    const QString temporary_journal = temporary_path + QStringLiteral("-journal");

    try {
        {
            SQLite::Database file(storage::utf8(temporary_path), SQLite::OPEN_READWRITE,
                                  storage::BUSY_TIMEOUT_MS);
            file.exec("PRAGMA foreign_keys = ON;");
            // Only read through this name; the file is the connection's main database.
            SQLite::Statement attach(file, "ATTACH ? AS app");
            attach.bind(1, storage::utf8(db_path));
            attach.exec();
            if (progress) {
                sqlite3_progress_handler(file.getHandle(), 200000, report_progress,
                                         const_cast<Progress*>(&progress));
            }
            SQLite::Transaction write(file);
            file.exec(storage::book_tables_sql(storage::AccountKeyOnLines::plain));
            copy_book(file, book, book_name);
            write.commit();
            sqlite3_progress_handler(file.getHandle(), 0, nullptr, nullptr);
        }
        // A temporary file is private to its owner; a book file gets the usual permissions.
        const auto permissions = target_info.exists()
                                     ? QFile::permissions(target)
                                     : (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
        QFile::setPermissions(temporary_path, permissions);

        std::error_code error;
        std::filesystem::rename(native_path(temporary_path), native_path(target), error);
        if (error) {
            QFile::remove(temporary_journal);
            return save_failure(QString::fromLocal8Bit(error.message()));
        }
        temporary.setAutoRemove(false);
        if (progress) progress(1, 1);
        return bookkeeping::Done{};
    } catch (const std::exception& e) {
        QFile::remove(temporary_journal);
        return save_failure(storage::engine_message(e));
    }
}

}  // namespace bookfile
