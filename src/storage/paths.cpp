#include "storage/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace storage {

AppPaths compute_app_paths() {
    QString root = qEnvironmentVariable("APPDATA");
    if (root.isEmpty()) {
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    AppPaths paths;
    paths.APP_DATA_DIR = QDir(root).filePath(QString::fromLatin1(APP_NAME));
    paths.DB_PATH = QDir(paths.APP_DATA_DIR).filePath(QStringLiteral("accounting.db"));
    return paths;
}

bool ensure_data_dir(const QString& dir) {
    return QDir().mkpath(dir) && QFileInfo(dir).isDir();
}

namespace {

bool same_file(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::path(a.toStdU16String()),
                                       std::filesystem::path(b.toStdU16String()), error) &&
           !error;
}

}  // namespace

// Saving a book file or a PDF moves a new file onto the target, so a target that is the application
// database (under any spelling: letter case, a short name, a link) or its journal would replace
// every book. File identity catches the spellings of an existing file; a name like the database's
// in its folder, in any letter case, is refused as well, since a file system may ignore case in
// ways the comparison cannot see.
bool is_application_database(const QString& target, const QString& db_path) {
    if (same_file(target, db_path)) return true;
    const QFileInfo target_info(target);
    const QFileInfo db_info(db_path);
    if (!same_file(target_info.absolutePath(), db_info.absolutePath())) return false;
    const QString name = target_info.fileName();
    const QString db_name = db_info.fileName();
    for (const auto* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (name.compare(db_name + QLatin1String(suffix), Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

}  // namespace storage
