#pragma once

#include <QString>

namespace storage {

// Where an export may write, as export_target found it.
struct ExportTarget {
    // The file the writer is to write: the chosen path with its links followed, so that what was
    // checked is what gets written.
    QString path;
    // Why the target may not be written (a file the program owns), without the writer's own
    // prefix; empty when it may.
    QString refusal;
};

// Follows the links at target and refuses every file the program owns in the data folder of the
// application database at db_path: that database and its journals (under any spelling, letter
// case or link), every database beside it and its journals, the copies set aside as damaged and
// the files written before they take a database's place, and everything under backups/. Every
// side file is a ".db" in that folder, so a new one is refused without being named here. Exports
// write through a file made beside the target that then replaces it, which would replace any of
// these.
ExportTarget export_target(const QString& target, const QString& db_path);

}  // namespace storage
