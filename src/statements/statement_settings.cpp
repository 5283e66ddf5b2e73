#include "statements/statement_settings.h"

#include "storage/database.h"

#include <QDir>
#include <QFileInfo>

namespace statements {

using bookkeeping::Result;
using bookkeeping::Status;

QString settings_path(const QString& db_path) {
    return QFileInfo(db_path).dir().filePath(QStringLiteral("statements.db"));
}

namespace {

// Marks the file as this program's statements settings, so that any other file found at the path
// is told apart from a new one.
constexpr int APPLICATION_ID = 0x506C7653;
// Version 2 keeps the book each id's month belongs to (statement_books).
constexpr int SCHEMA_VERSION = 2;

const char* const SCHEMA_SQL =
    "CREATE TABLE fiscal_years (\n"
    "    book_id INTEGER PRIMARY KEY,\n"
    "    first_month INTEGER NOT NULL CHECK (first_month BETWEEN 1 AND 12)\n"
    ");\n";

const storage::SideFile SETTINGS_FILE{
    APPLICATION_ID,
    SCHEMA_VERSION,
    [](SQLite::Database& db) { db.exec(SCHEMA_SQL); },
    [](SQLite::Database& db, int version) {
        if (version != 1) return false;
        // A first-version file says only which id a month was kept under, and a restore can have
        // given that id to another book since: nothing proves whose it is, so every book starts
        // again from the default rather than from another book's year.
        db.exec("DELETE FROM fiscal_years");
        return true;
    },
    {"SELECT book_id, first_month FROM fiscal_years"},
    QStringLiteral("決算書の設定ファイルを新しく作れませんでした:\n"),
    QStringLiteral("決算書の設定ファイルが壊れていて、別の名前に移せませんでした:\n"),
    QStringLiteral("決算書の設定ファイルが壊れていたため、新しいファイルで始めます。"
                   "元のファイルは次の名前で残しました:\n"),
    {"statement_books", {"DELETE FROM fiscal_years WHERE book_id = ?"}},
};

// Runs work for the book in one transaction on the settings file (see storage::run_for_book).
template <class T>
Result<T> run(const QString& path, const BookKey& book, const QString& failure_prefix,
              const DamageNotice& notice, const std::function<Result<T>(SQLite::Database&)>& work) {
    return storage::run_for_book<T>(path, SETTINGS_FILE, book, failure_prefix, notice, work);
}

}  // namespace

Result<int> read_first_month(const QString& path, const BookKey& book, const DamageNotice& notice) {
    if (!QFileInfo::exists(path)) return DEFAULT_FIRST_MONTH;
    return run<int>(path, book, QStringLiteral("決算書の設定の読み込みに失敗しました: "), notice,
                    [&book](SQLite::Database& db) -> Result<int> {
                        SQLite::Statement query(
                            db, "SELECT first_month FROM fiscal_years WHERE book_id = ?");
                        query.bind(1, raw(book.id));
                        if (!query.executeStep()) return DEFAULT_FIRST_MONTH;
                        const int month = query.getColumn(0).getInt();
                        // The CHECK keeps the program's own writes in range; a file edited by
                        // hand may not be.
                        if (month < 1 || month > 12)
                            throw storage::SideFileDamaged("month out of range");
                        return month;
                    });
}

Status save_first_month(const QString& path, const BookKey& book, int first_month,
                        const DamageNotice& notice) {
    if (first_month < 1 || first_month > 12)
        return bookkeeping::warning(QStringLiteral("入力エラー"),
                                    QStringLiteral("期首月は1から12の月で指定してください。"));
    return run<bookkeeping::Done>(
        path, book, QStringLiteral("決算書の設定の保存に失敗しました: "), notice,
        [&book, first_month](SQLite::Database& db) -> Status {
            SQLite::Statement upsert(
                db,
                "INSERT INTO fiscal_years (book_id, first_month) VALUES (?, ?)"
                " ON CONFLICT (book_id) DO UPDATE SET first_month = excluded.first_month");
            upsert.bind(1, raw(book.id));
            upsert.bind(2, first_month);
            upsert.exec();
            return bookkeeping::Done{};
        });
}

Status forget_book(const QString& path, BookId book, const DamageNotice& notice) {
    return storage::forget_book(path, SETTINGS_FILE, book,
                                QStringLiteral("決算書の設定の削除に失敗しました: "), notice);
}

}  // namespace statements
