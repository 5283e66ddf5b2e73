/*
 * Runs the creation and deletion of a book under injected faults, and the creation also under
 * kills of the process. The databases hold another book beside the one concerned, so damage to a
 * neighbour would count as well.
 */
#include "books/books.h"
#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

using testing_support::TempDatabase;

namespace {

TEST(BookFaults, CreatingABookIsAllOrNothingUnderEveryFault) {
    TempDatabase db;
    db.create_book(QStringLiteral("既存"));
    const auto sweep = fault_vfs::sweep(
        db.path(),
        [](const QString& path) -> bookkeeping::Status {
            auto created = books::create_book(path, QStringLiteral("新しい帳簿"));
            if (!created) return created.failure();
            return bookkeeping::Done{};
        },
        QStringLiteral("帳簿の作成に失敗しました: "));
    EXPECT_GT(sweep.faults_injected, 10);
}

TEST(BookFaults, DeletingABookIsAllOrNothingUnderEveryFault) {
    TempDatabase db;
    const BookId doomed = db.create_book(QStringLiteral("消す帳簿"));
    db.create_book(QStringLiteral("残す帳簿"));
    // With a balanced entry in the book, the deletion has journal rows to deal with as well as the
    // book and its accounts, which gives a fault more places to strike.
    db.post(doomed, QStringLiteral("2024-04-01"), QStringLiteral("売上"),
            {{"debit", 101, 1000}, {"credit", 401, 1000}});
    const auto sweep = fault_vfs::sweep(
        db.path(), [doomed](const QString& path) { return books::delete_book(path, doomed); },
        QStringLiteral("帳簿の削除に失敗しました: "));
    EXPECT_GT(sweep.faults_injected, 10);
}

}  // namespace

namespace {

TEST(BookCrashes, AKilledBookCreationLeavesTheBookWhollyThereOrWhollyAbsent) {
    TempDatabase db;
    db.create_book(QStringLiteral("既存"));
    // No message prefix is passed, since a killed process reports no error; only the state of the
    // database can be judged.
    const int kills =
        fault_vfs::crash_sweep(db.path(), [](const QString& path) -> bookkeeping::Status {
            auto created = books::create_book(path, QStringLiteral("新しい帳簿"));
            if (!created) return created.failure();
            return bookkeeping::Done{};
        });
    EXPECT_GT(kills, 3);
}

}  // namespace
