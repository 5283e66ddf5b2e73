/*
 * Runs saving, editing and deleting an account through the fault sweep, which gets a database, an
 * action to run on a path, and the prefix that the error message must carry. Each action turns its
 * result into a plain Status first.
 */
#include "accounts/accounts.h"
#include "support/core_fault_sweep.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

using testing_support::BookTest;

namespace {

class AccountFaults : public BookTest {};

// The sweep takes actions that return a Status, so the value of a successful result is dropped and
// only a failure is passed on.
template <class T>
bookkeeping::Status status_of(const bookkeeping::Result<T>& result) {
    if (!result) return result.failure();
    return bookkeeping::Done{};
}

TEST_F(AccountFaults, SavingANewAccountIsAllOrNothingUnderEveryFault) {
    // Copied to a local so that the lambda holds the id itself and not the fixture.
    const BookId id = book;
    const auto sweep = fault_vfs::sweep(
        db.path(),
        [id](const QString& path) {
            return status_of(
                accounts::save_account(path, id, std::nullopt,
                                       {QStringLiteral("120"), QStringLiteral("前払金"),
                                        QStringLiteral("資産"), QString()}));
        },
        QStringLiteral("保存に失敗しました: "));
    // A sweep that injected nothing would pass without testing anything, so a minimum is required.
    EXPECT_GT(sweep.faults_injected, 5);
}

TEST_F(AccountFaults, EditingAnAccountIsAllOrNothingUnderEveryFault) {
    const BookId id = book;
    // Passing an account id makes the save an edit; the test above passes nullopt for a new
    // account.
    const AccountId cash = db.account_id(book, 101);
    const auto sweep = fault_vfs::sweep(
        db.path(),
        [id, cash](const QString& path) {
            return status_of(
                accounts::save_account(path, id, cash,
                                       {QStringLiteral("100"), QStringLiteral("小口現金"),
                                        QStringLiteral("資産"), QStringLiteral("流動資産")}));
        },
        QStringLiteral("保存に失敗しました: "));
    EXPECT_GT(sweep.faults_injected, 5);
}

TEST_F(AccountFaults, DeletingAnAccountIsAllOrNothingUnderEveryFault) {
    // No journal line is posted to 102 here, and the callback agrees to whatever the deletion
    // asks.
    const AccountId unused = db.account_id(book, 102);
    const auto sweep = fault_vfs::sweep(
        db.path(),
        [unused](const QString& path) {
            return status_of(accounts::delete_account(
                path, unused, [](const accounts::Message&) { return true; }));
        },
        QStringLiteral("削除に失敗しました: "));
    EXPECT_GT(sweep.faults_injected, 5);
}

}  // namespace
