/*
 * Takes a snapshot for the before_import reason and follows that reason through the file name's
 * ending, the listing and the label shown to the user.
 */
#include "backup/snapshots.h"

#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportSnapshot, IsListedWithItsReasonForTheRestoreWindow) {
    testing_support::TempDatabase db;
    const auto taken = backup::take_snapshot(db.path(), backup::Reason::before_import,
                                             QDateTime(QDate(2026, 12, 17), QTime(9, 15)));
    ASSERT_TRUE(taken.ok()) << taken.failure().text.toStdString();
    EXPECT_TRUE(taken->endsWith(QStringLiteral("-import.db"))) << taken->toStdString();
    const auto listed = backup::list_snapshots(db.path());
    // Has to hold before listed[0] is read, and shows that one call leaves one entry.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].reason, backup::Reason::before_import);
    EXPECT_EQ(backup::reason_text(listed[0].reason), QStringLiteral("取込前"));
}

}  // namespace
