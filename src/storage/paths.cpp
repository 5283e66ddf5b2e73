/*
 * Builds the application's data paths as plain strings; making the folder on disk is left to
 * ensure_data_dir.
 */
#include "storage/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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
    // mkpath also succeeds for a folder that already exists, so repeated calls do no harm.
    return QDir().mkpath(dir) && QFileInfo(dir).isDir();
}

}  // namespace storage
