#pragma once

// Shared by the book file targets: a fresh application database per run, copied from one made
// once, and the checks every import must pass whatever the file holds.

#include "bookfile/book_file.h"
#include "books/books.h"
#include "storage/database.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/database_content.h"

namespace fuzz_bookfile {

// Every row of every table, the same way the tests compare databases.
inline QString snapshot(const QString& path) {
    return testing_support::database_content(path);
}

[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "%s %s\n", what, detail.toStdString().c_str());
    std::abort();
}

struct Setup {
    QString dir;
    QString app;
    QString book;
    QByteArray template_bytes;
    QString template_snapshot;

    Setup() {
        char pattern[] = "/tmp/plovane-fuzz-XXXXXX";
        if (!mkdtemp(pattern)) fail("mkdtemp failed");
        dir = QString::fromUtf8(pattern);
        app = dir + QStringLiteral("/accounting.db");
        book = dir + QStringLiteral("/book.accbook");
        const QString made = dir + QStringLiteral("/template.db");
        if (!storage::try_initialize_database(made))
            fail("could not make the application database");
        // A book of the name the seed files use, so that replacing one is reached as well.
        if (!books::create_book(made, QStringLiteral("テスト帳簿"))) fail("could not make a book");
        QFile f(made);
        if (!f.open(QIODevice::ReadOnly)) fail("could not read the template");
        template_bytes = f.readAll();
        template_snapshot = snapshot(made);
    }
    ~Setup() { QDir(dir).removeRecursively(); }
    Setup(const Setup&) = delete;
    Setup& operator=(const Setup&) = delete;
};

inline const Setup& setup() {
    static const Setup once;
    return once;
}

inline void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        fail("could not write", path);
    }
}

// Opens the bytes as a book file into a fresh copy of the application database.
inline void import_and_check(const QByteArray& file_bytes) {
    const Setup& s = setup();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile::remove(s.app + QLatin1String(suffix));
        QFile::remove(s.book + QLatin1String(suffix));
    }
    write_file(s.app, s.template_bytes);
    write_file(s.book, file_bytes);

    const auto opened =
        bookfile::open_book_file(s.app, s.book, [](const QString&) { return true; });

    QFile book(s.book);
    if (!book.open(QIODevice::ReadOnly) || book.readAll() != file_bytes) fail("book file changed");
    const QStringList left = QDir(s.dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (left != QStringList{"accounting.db", "book.accbook", "template.db"}) {
        fail("files left beside:", left.join(QLatin1Char(' ')));
    }
    if (!opened) {
        if (opened.failure().title != QStringLiteral("インポートエラー")) {
            fail("wrong title:", opened.failure().title);
        }
        const QString& text = opened.failure().text;
        if (!text.startsWith(QStringLiteral("データのインポートに失敗しました: ")) &&
            text != QStringLiteral("インポート対象のファイルに帳簿データが見つかりません。")) {
            fail("wrong message:", text);
        }
        if (snapshot(s.app) != s.template_snapshot) fail("application database changed:", text);
        return;
    }
    // What was let in must keep the application database sound.
    SQLite::Database db(storage::utf8(s.app), SQLite::OPEN_READONLY);
    SQLite::Statement check(db, "PRAGMA integrity_check");
    if (!check.executeStep() || check.getColumn(0).getString() != "ok") fail("integrity check");
    SQLite::Statement keys(db, "PRAGMA foreign_key_check");
    if (keys.executeStep())
        fail("foreign key violated in", QString::fromStdString(keys.getColumn(0).getString()));
}

}  // namespace fuzz_bookfile
