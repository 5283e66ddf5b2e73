#include "storage/owned_files.h"

#include "storage/paths.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace storage {

namespace {

// As the system itself gives up on a chain of links.
constexpr int MOST_LINKS = 40;

std::filesystem::path native(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

bool same_file(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(native(a), native(b), error) && !error;
}

// The path with every link at its end followed, then its folder's links: a dangling link names
// the file that writing through it would make.
QString followed(const QString& path) {
    QFileInfo info(QFileInfo(path).absoluteFilePath());
    for (int depth = 0; depth < MOST_LINKS && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty()) return info.absoluteFilePath();
    return QDir(folder).filePath(info.fileName());
}

// The name as it is before the endings of the files that go with a database: its journals, its
// lock, and the name it has while it is written.
QString without_companion_endings(QString name) {
    for (const auto* ending : {"-journal", "-wal", "-shm", ".lock"}) {
        if (name.endsWith(QLatin1String(ending))) {
            name.chop(static_cast<qsizetype>(qstrlen(ending)));
            break;
        }
    }
    if (name.endsWith(QLatin1String(".tmp"))) name.chop(4);
    return name;
}

bool is_database_name(const QString& name, const QString& db_name) {
    const QString base = without_companion_endings(name.toLower());
    return base == db_name.toLower() || base.endsWith(QLatin1String(".db")) ||
           base.contains(QLatin1String(".db.damaged-"));
}

bool under_folder(const QString& path, const QString& folder) {
    for (QFileInfo at(QFileInfo(path).absolutePath());;) {
        if (same_file(at.absoluteFilePath(), folder) ||
            at.absoluteFilePath().compare(folder, Qt::CaseInsensitive) == 0) {
            return true;
        }
        if (at.isRoot()) return false;
        const QString up = at.absolutePath();
        if (up == at.absoluteFilePath()) return false;
        at.setFile(up);
    }
}

}  // namespace

ExportTarget export_target(const QString& target, const QString& db_path) {
    const QString path = followed(target);
    const QFileInfo db_info(db_path);
    const QString data_folder = db_info.absolutePath();
    const QFileInfo info(path);
    const bool in_data_folder = same_file(info.absolutePath(), data_folder);
    if (same_file(path, db_path) || same_file(target, db_path) ||
        (in_data_folder &&
         without_companion_endings(info.fileName().toLower()) == db_info.fileName().toLower())) {
        return {path, QStringLiteral("アプリのデータベースには保存できません")};
    }
    if (in_data_folder && is_database_name(info.fileName(), db_info.fileName()))
        return {path, QStringLiteral("アプリのデータファイルには保存できません")};
    if (under_folder(path, QDir(data_folder).filePath(QLatin1String(BACKUPS_FOLDER))))
        return {path, QStringLiteral("スナップショットのフォルダーには保存できません")};
    return {path, {}};
}

}  // namespace storage
