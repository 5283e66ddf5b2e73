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

// Whether a file written at target would replace the application database at db_path or one of
// its journal files: the same file under any spelling, or its name in its folder in any case.
bool is_application_database(const QString& target, const QString& db_path);

}  // namespace storage
