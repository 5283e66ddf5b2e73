#include "bookfile/book_file.h"

#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace bookfile {

namespace {

constexpr std::int64_t PROGRESS_EVERY = 2048;

bookkeeping::Failure save_failure(const QString& error) {
    return bookkeeping::error(QStringLiteral("エクスポートエラー"),
                              QStringLiteral("データベースファイルの作成に失敗しました: ") + error);
}

std::filesystem::path native_path(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// A symbolic link names the file the user means; replace that file, not the link.
QString resolved_target(const QString& file_path) {
    const QFileInfo info(file_path);
    if (info.isSymLink()) return info.symLinkTarget();
    return info.absoluteFilePath();
}

void bind_optional_text(SQLite::Statement& statement, int index, const SQLite::Column& column) {
    if (column.isNull()) {
        statement.bind(index);
    } else {
        statement.bind(index, column.getString());
    }
}

// Copies the book into the open book file: accounts in code order, entries and their lines in
// stored order, each line pointing at the new ids. Lines of accounts outside the book are dropped.
void copy_book(SQLite::Database& file, SQLite::Database& app, OptionalBookId book,
               const QString& book_name, const Progress& progress) {
    SQLite::Statement insert_book(file, "INSERT INTO books (id, name) VALUES (1, ?)");
    insert_book.bind(1, storage::utf8(book_name));
    insert_book.exec();
    if (!book) return;

    std::unordered_map<std::int64_t, std::int64_t> new_account_ids;
    SQLite::Statement accounts(app,
                               "SELECT id, code, name, category, subcategory FROM accounts "
                               "WHERE book_id = ? ORDER BY code ASC");
    accounts.bind(1, raw(*book));
    SQLite::Statement insert_account(file,
                                     "INSERT INTO accounts (book_id, code, name, category, "
                                     "subcategory) VALUES (1, ?, ?, ?, ?)");
    while (accounts.executeStep()) {
        insert_account.bind(1, accounts.getColumn(1).getInt64());
        insert_account.bind(2, accounts.getColumn(2).getString());
        insert_account.bind(3, accounts.getColumn(3).getString());
        bind_optional_text(insert_account, 4, accounts.getColumn(4));
        insert_account.exec();
        insert_account.reset();
        new_account_ids.emplace(accounts.getColumn(0).getInt64(), file.getLastInsertRowid());
    }

    SQLite::Statement count(app, "SELECT COUNT(*) FROM journal_entries WHERE book_id = ?");
    count.bind(1, raw(*book));
    count.executeStep();
    const std::int64_t total = count.getColumn(0).getInt64();

    // Entries and all their lines in two cursors over the same entry order, merged here: one
    // query per entry would be quadratic wherever lines lack an index on their entry.
    SQLite::Statement entries(app,
                              "SELECT id, entry_date, description FROM journal_entries "
                              "WHERE book_id = ? ORDER BY id ASC");
    entries.bind(1, raw(*book));
    SQLite::Statement lines(app,
                            "SELECT d.entry_id, d.account_id, d.type, d.amount "
                            "FROM journal_entries AS e CROSS JOIN journal_details AS d "
                            "ON d.entry_id = e.id WHERE e.book_id = ? ORDER BY e.id ASC, d.id ASC");
    lines.bind(1, raw(*book));
    SQLite::Statement insert_entry(
        file, "INSERT INTO journal_entries (book_id, entry_date, description) VALUES (1, ?, ?)");
    SQLite::Statement insert_line(file,
                                  "INSERT INTO journal_details (entry_id, account_id, type, "
                                  "amount) VALUES (?, ?, ?, ?)");

    bool line_ready = lines.executeStep();
    std::int64_t done = 0;
    while (entries.executeStep()) {
        const std::int64_t old_entry = entries.getColumn(0).getInt64();
        insert_entry.bind(1, entries.getColumn(1).getString());
        bind_optional_text(insert_entry, 2, entries.getColumn(2));
        insert_entry.exec();
        insert_entry.reset();
        const std::int64_t new_entry = file.getLastInsertRowid();
        for (; line_ready && lines.getColumn(0).getInt64() == old_entry;
             line_ready = lines.executeStep()) {
            const auto account = new_account_ids.find(lines.getColumn(1).getInt64());
            if (account == new_account_ids.end()) continue;
            insert_line.bind(1, new_entry);
            insert_line.bind(2, account->second);
            insert_line.bind(3, lines.getColumn(2).getString());
            insert_line.bind(4, lines.getColumn(3).getInt64());
            insert_line.exec();
            insert_line.reset();
        }
        if (++done % PROGRESS_EVERY == 0 && progress) progress(done, total);
    }
}

}  // namespace

Status save_book(const QString& db_path, OptionalBookId book, const QString& book_name,
                 const QString& file_path, const Progress& progress) {
    if (progress) progress(0, 0);
    const QString target = resolved_target(file_path);
    const QFileInfo target_info(target);
    if (target_info.isDir()) {
        return save_failure(QStringLiteral("「%1」はフォルダーです").arg(target));
    }
    // Moving a book file onto the application database would replace every book in it.
    if (target_info.exists() &&
        target_info.canonicalFilePath() == QFileInfo(db_path).canonicalFilePath()) {
        return save_failure(QStringLiteral("アプリのデータベースには保存できません"));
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
            SQLite::Database app(storage::utf8(db_path), SQLite::OPEN_READONLY,
                                 storage::BUSY_TIMEOUT_MS);
            SQLite::Transaction write(file);
            file.exec(storage::book_tables_sql(storage::AccountKeyOnLines::plain));
            {
                // One read transaction, so accounts and entries come from the same state.
                SQLite::Transaction read(app);
                copy_book(file, app, book, book_name, progress);
            }
            write.commit();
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
