#pragma once

#include <QString>

namespace storage {

inline constexpr char APP_NAME[] = "Plovane";

struct AppPaths {
    QString APP_DATA_DIR;
    QString DB_PATH;
};

// APPDATA joined with the program's name; where APPDATA is unset or empty, the platform's
// per-user data location (XDG_DATA_HOME or ~/.local/share on Linux) instead.
AppPaths compute_app_paths();

// Creates the data directory with its parents; false when it cannot be made.
bool ensure_data_dir(const QString& dir);

// The folder beside the application database that holds its snapshots.
inline constexpr char BACKUPS_FOLDER[] = "backups";

}  // namespace storage
