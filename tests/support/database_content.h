#pragma once

#include "storage/database.h"

#include <QString>
#include <QStringList>

#include <string>

namespace testing_support {

struct ContentOptions {
    // created_at is a clock reading: leave it out to compare two runs of the same action.
    bool with_created_at = true;
    // Read-write rolls back a hot journal left by a failed write first, as the next start would.
    bool read_write = false;
};

// Every row of every table in rowid order, as text, for comparing a database before and after.
inline QString database_content(const QString& path, ContentOptions options = {}) {
    SQLite::Database db(storage::utf8(path),
                        options.read_write ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY);
    QStringList out;
    SQLite::Statement tables(db,
                             "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        out << QString::fromStdString("## " + table);
        SQLite::Statement rows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid");
        while (rows.executeStep()) {
            QStringList cells;
            for (int i = 0; i < rows.getColumnCount(); ++i) {
                if (!options.with_created_at &&
                    std::string(rows.getColumnName(i)) == "created_at") {
                    continue;
                }
                const auto column = rows.getColumn(i);
                cells << (column.isNull() ? QStringLiteral("NULL")
                                          : QString::fromStdString(column.getString()));
            }
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

}  // namespace testing_support
