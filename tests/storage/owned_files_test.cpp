/*
 * Checks which paths storage::export_target refuses as export destinations for a given database
 * path, and that a link is resolved to the file it leads to.
 */
#include "storage/owned_files.h"

#include "support/core_owned_targets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ExportTarget, RefusesEveryFileTheProgramOwnsAndFollowsLinksToWhatIsWritten) {
    QTemporaryDir dir;
    const QString db_path = QDir(dir.path()).filePath(QStringLiteral("accounting.db"));
    // Leaves an empty file behind, so the database path exists when the targets are built.
    QFile(db_path).open(QIODevice::WriteOnly);
    for (const auto& c : testing_support::owned_file_targets(db_path)) {
        SCOPED_TRACE(c.why);
        const storage::ExportTarget target = storage::export_target(c.path, db_path);
        EXPECT_EQ(target.refusal, c.refusal);
        const QFileInfo chosen(c.path);
        // The expected path has its remaining links resolved too, because the write lands there.
        if (chosen.isSymLink()) {
            EXPECT_EQ(target.path, QFileInfo(chosen.symLinkTarget()).canonicalFilePath());
        }
    }
    // The application database keeps its own reason, whatever its name.
    const QString named = QDir(dir.path()).filePath(QStringLiteral("books.sqlite"));
    // named is not created on disk; the refusal follows from the path alone.
    EXPECT_EQ(storage::export_target(named + QStringLiteral("-wal"), named).refusal,
              QStringLiteral("アプリのデータベースには保存できません"));
    EXPECT_EQ(storage::export_target(dir.path() + QStringLiteral("/out.csv"), named).refusal,
              QString());
}

}  // namespace
