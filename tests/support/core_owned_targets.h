#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <string>
#include <vector>

namespace testing_support {

// A path an export is aimed at, and why it must be refused (empty: it may be written).
struct ExportTargetCase {
    QString path;
    QString refusal;
    std::string why;
};

// Makes, beside the application database at db_path, every side file, a damaged copy set aside,
// a snapshot in backups/ and links to them, and lists the targets every export must handle:
// each of these, a journal, a link to each, another letter case, and names that only resemble
// them, which may be written.
std::vector<ExportTargetCase> owned_file_targets(const QString& db_path);

// Every file under dir with its bytes (a link as what it points to), so that a test sees any file
// made, changed or replaced.
QMap<QString, QByteArray> files_under(const QString& dir);

}  // namespace testing_support
