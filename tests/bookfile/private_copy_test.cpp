/*
 * Checks which plovane-* entries remove_abandoned_copies leaves in a folder. One test fills a
 * temporary folder by hand, points TMPDIR at it and runs the clean-up from the callback of
 * open_book_file, while the copy being opened still exists. The listing taken there must hold that
 * copy with its lock file, and the listing after opening just the folders that stay.
 */
#include "bookfile/book_file.h"

#include "support/core_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testing_support::TempDatabase;

QStringList entries(const QString& dir) {
    // Sorted by name with capitals before small letters, so a list can be compared with a literal
    // one.
    return QDir(dir).entryList({QStringLiteral("plovane-*")},
                               QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A failing ASSERT_TRUE returns from this helper alone: the test is marked as failed but goes on.
void make_file(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("partial");
}

// The start-up tidying of the temporary files: private copies no running copy owns go, other
// programs' folders, copies made before they had owners and another running copy's import stay.
TEST(PrivateCopies, OnlyAbandonedOnesAreRemoved) {
    QTemporaryDir temporary;
    const QDir dir(temporary.path());
    for (const char* name :
         {"plovane-open-0123456789ab", "plovane-AbC123", "plovane-bench", "plovane-XyZ789"}) {
        ASSERT_TRUE(dir.mkdir(QLatin1String(name)));
    }
    make_file(dir.filePath(QStringLiteral("plovane-open-0123456789ab/book.accbook")));
    make_file(dir.filePath(QStringLiteral("plovane-open-0123456789ab/converted.db-journal")));
    make_file(dir.filePath(QStringLiteral("plovane-AbC123/book.accbook")));
    make_file(dir.filePath(QStringLiteral("plovane-bench/book.accbook")));
    make_file(dir.filePath(QStringLiteral("plovane-XyZ789/notes.txt")));

    // Another running copy is opening a book file meanwhile: its copy is in the same folder.
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // On Unix QDir::tempPath() reads TMPDIR, so default temporary folders land in this one until
    // the variable is put back.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    TempDatabase source;
    const BookId book = source.create_book(QStringLiteral("取引先帳簿"));
    QTemporaryDir files;
    const QString book_file = files.filePath(QStringLiteral("book.accbook"));
    ASSERT_TRUE(
        bookfile::save_book(source.path(), book, QStringLiteral("取引先帳簿"), book_file).ok());
    TempDatabase app;
    app.create_book(QStringLiteral("取引先帳簿"));
    QStringList during;
    const auto opened = bookfile::open_book_file(app.path(), book_file, [&](const QString&) {
        bookfile::remove_abandoned_copies(temporary.path());
        during = entries(temporary.path());
        return true;
    });
    // Put back before the assertions, as a failing one returns from the test at once.
    qputenv("TMPDIR", tmpdir);
    ASSERT_TRUE(opened.ok()) << opened.failure().text.toStdString();
    ASSERT_TRUE(opened->has_value());

    // The directory sorts before its own name with .lock added. A surviving
    // plovane-open-0123456789ab would make three.
    const QStringList own = during.filter(QStringLiteral("plovane-open-"));
    ASSERT_EQ(own.size(), 2) << during.join(' ').toStdString();
    EXPECT_EQ(own[0] + QStringLiteral(".lock"), own[1]);
    const QStringList others = {"plovane-AbC123", "plovane-XyZ789", "plovane-bench"};
    EXPECT_EQ(during.size(), 2 + others.size()) << during.join(' ').toStdString();
    for (const QString& other : others)
        EXPECT_TRUE(during.contains(other)) << other.toStdString();
    EXPECT_EQ(entries(temporary.path()), others);
}

}  // namespace
