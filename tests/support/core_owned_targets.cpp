/*
 * Sets up the files a program keeps beside its database and lists export paths together with the
 * refusal each one should meet. owned_file_targets() creates the files and links and returns the
 * cases; files_under() then records a folder's content, so a test can call it before and after an
 * export and compare the two maps. The list has 25 cases, or 26 where the file system ignores
 * letter case.
 */
#include "support/core_owned_targets.h"

#include "importing/import_store.h"
#include "search/text_index.h"
#include "statements/statement_settings.h"
#include "templates/template_store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace testing_support {

namespace {

const QString SIDE_FILE = QStringLiteral("アプリのデータファイルには保存できません");
const QString SNAPSHOT = QStringLiteral("スナップショットのフォルダーには保存できません");

// Opening for writing empties a file that is already there. If the file cannot be opened, nothing
// is reported.
void make(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write("owned by the program");
}

}  // namespace

std::vector<ExportTargetCase> owned_file_targets(const QString& db_path) {
    const QDir dir = QFileInfo(db_path).dir();
    // Needed before the snapshot is made, because QFile does not create missing folders.
    dir.mkpath(QStringLiteral("backups"));
    const QString snapshot =
        dir.filePath(QStringLiteral("backups/000001-20261216-091500-123-daily.db"));
    const QString damaged = dir.filePath(QStringLiteral("templates.db.damaged-20261216-091500"));
    std::vector<ExportTargetCase> cases;
    // Adds three cases for one file: the file itself, its journal, which is listed without being
    // created, and a link. The link to later-side-file.db is called
    // link-to-later-side-file.db.csv, so its own name looks like an ordinary export and only its
    // target shows what it is.
    const auto side = [&](const QString& path, const char* name) {
        make(path);
        cases.push_back({path, SIDE_FILE, name});
        cases.push_back({path + QStringLiteral("-journal"), SIDE_FILE,
                         std::string(name) + "'s journal, not there now"});
        const QString link =
            dir.filePath(QStringLiteral("link-to-%1.csv").arg(QFileInfo(path).fileName()));
        QFile::link(path, link);
        cases.push_back({link, SIDE_FILE, std::string("a link to ") + name});
    };
    side(templates::templates_path(db_path), "templates");
    side(importing::import_settings_path(db_path), "import settings");
    side(statements::settings_path(db_path), "statement settings");
    side(search::text_index_path(db_path), "the text index");
    side(dir.filePath(QStringLiteral("later-side-file.db")), "a side file added later");
    make(damaged);
    cases.push_back({damaged, SIDE_FILE, "a damaged copy set aside"});
    // This path and the next are listed but not created, so the refusal has to come from the name.
    cases.push_back({dir.filePath(QStringLiteral("TEMPLATES.DB")), SIDE_FILE,
                     "a side file in another letter case"});
    cases.push_back({dir.filePath(QStringLiteral("search-index.db.tmp")), SIDE_FILE,
                     "the text index while it is rebuilt"});

    make(snapshot);
    cases.push_back({snapshot, SNAPSHOT, "a snapshot"});
    // The file does not exist; being inside the folder is reason enough for refusal.
    cases.push_back({dir.filePath(QStringLiteral("backups/new.csv")), SNAPSHOT,
                     "a new file in the snapshots' folder"});
    const QString snapshot_link = dir.filePath(QStringLiteral("link-to-snapshot.pdf"));
    QFile::link(snapshot, snapshot_link);
    cases.push_back({snapshot_link, SNAPSHOT, "a link to a snapshot"});
    const QString folder_link = dir.filePath(QStringLiteral("link-to-backups"));
    QFile::link(dir.filePath(QStringLiteral("backups")), folder_link);
    // Here neither the folder's name nor the file's gives the snapshots away; the link has to be
    // resolved first.
    cases.push_back({folder_link + QStringLiteral("/new.csv"), SNAPSHOT,
                     "a file through a link to the snapshots' folder"});
    // Where the file system ignores letter case, BACKUPS is the same folder.
    if (QFileInfo::exists(dir.filePath(QStringLiteral("BACKUPS")))) {
        cases.push_back({dir.filePath(QStringLiteral("BACKUPS/new.csv")), SNAPSHOT,
                         "the snapshots' folder in another letter case"});
    }

    // These names contain an owned name but end differently, and their empty refusal means the
    // export must go through.
    for (const char* name : {"templates.db.csv", "backups.csv", "notes.db.txt"}) {
        cases.push_back({dir.filePath(QLatin1String(name)), QString(),
                         std::string(name) + " only resembles a file of the program's"});
    }
    return cases;
}

QMap<QString, QByteArray> files_under(const QString& dir) {
    QMap<QString, QByteArray> files;
    // Links to folders are not followed, so files in backups are not listed a second time through
    // link-to-backups.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are relative to dir, so maps of two folders can be compared as well. A file that
        // cannot be opened, such as a link whose target is gone, is still recorded, with a fixed
        // marker as its content.
        files.insert(QDir(dir).relativeFilePath(path),
                     file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(link)"));
    }
    return files;
}

}  // namespace testing_support
