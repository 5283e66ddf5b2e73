/*
 * Checks that storage::remove_if_abandoned deletes a temporary file or folder only when no live
 * storage::TemporaryOwner holds it. One test ends the ownership normally by destroying the owners;
 * the other lets a child process exit while it still holds the lock. The owner is created before
 * the thing it protects, so there is no moment when the path exists unowned.
 */
#include "storage/temporary_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace {

void make_file(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("partial");
}

TEST(TemporaryOwner, WhatARunningCopyOwnsStaysAndWhatNobodyOwnsGoes) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("work.db.tmp"));
    const QString journal = file + QStringLiteral("-journal");
    const QString folder = dir.filePath(QStringLiteral("work"));
    // Optional, so that ownership can be ended in the middle of the test by reset.
    std::optional<storage::TemporaryOwner> file_owner;
    std::optional<storage::TemporaryOwner> folder_owner;
    file_owner.emplace(file);
    folder_owner.emplace(folder);
    make_file(file);
    make_file(journal);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    make_file(folder + QStringLiteral("/inner/book.accbook"));

    EXPECT_FALSE(storage::remove_if_abandoned(file, {journal}));
    EXPECT_FALSE(storage::remove_if_abandoned(folder));
    // A second owner of the same path is refused even inside one process.
    EXPECT_THROW(storage::TemporaryOwner{file}, std::runtime_error);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/inner/book.accbook")));

    file_owner.reset();
    folder_owner.reset();
    EXPECT_TRUE(storage::remove_if_abandoned(file, {journal}));
    EXPECT_TRUE(storage::remove_if_abandoned(folder));
    // Hidden entries are listed too, so a leftover lock file would also fail this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(TemporaryOwner, TheLockOfACopyThatDiedIsNoOwner) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("work.db.tmp"));
    // Empties the output buffers, so the child does not inherit pending text that could be printed
    // twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Dies holding the lock, without a destructor running, as a crash would.
        const auto* owner = new storage::TemporaryOwner(file);
        QFile partial(file);
        const bool made = partial.open(QIODevice::WriteOnly) && partial.write("x") == 1;
        partial.close();
        // _exit skips destructors and exit handlers, so the lock file stays. Code 3 tells the
        // parent that the setup failed.
        _exit(owner && made ? 0 : 3);
    }
    int status = 0;
    // Waiting also reaps the child, so its process id no longer belongs to a zombie when the lock
    // is examined.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFileInfo::exists(file + QStringLiteral(".lock")));
    EXPECT_TRUE(storage::remove_if_abandoned(file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".lock")));
}

}  // namespace
