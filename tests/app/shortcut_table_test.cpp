#include "app/shortcuts.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QString cell(QString text) {
    return text.replace(QLatin1Char('|'), QStringLiteral("\\|"));
}

QString readme_row(const app::ShortcutHelp& row) {
    return QStringLiteral("| %1 | %2 | %3 |")
        .arg(cell(row.keys), cell(row.place), cell(row.action));
}

// The rows of the table under the README's shortcut heading, each cell trimmed, the header and its
// rule left out.
QStringList readme_rows() {
    QFile file(QStringLiteral(PLOVANE_SOURCE_DIR "/README.md"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const auto heading =
        lines.indexOf(QStringLiteral("## Keyboard shortcuts and right-click menus"));
    if (heading < 0) return {};
    static const QRegularExpression unescaped_bar(QStringLiteral("(?<!\\\\)\\|"));
    QStringList rows;
    for (qsizetype i = heading + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("## "));
         ++i) {
        const QString line = lines[i].trimmed();
        if (!line.startsWith(QLatin1Char('|'))) continue;
        QStringList cells = line.split(unescaped_bar);
        // The bars at either end leave an empty piece before and after the cells.
        if (cells.size() < 3) continue;
        cells = cells.mid(1, cells.size() - 2);
        for (QString& c : cells)
            c = c.trimmed();
        if (cells.constFirst().startsWith(QLatin1String("---")) ||
            cells.constFirst() == QStringLiteral("キー・操作"))
            continue;
        rows << QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    }
    return rows;
}

// The README's table of shortcuts is the F1 window's list: same rows, same texts, same order. On
// a difference the message holds the table to paste into the README.
TEST(ShortcutTable, TheReadmeListsEveryRowOfTheF1Window) {
    QStringList expected;
    for (const auto& row : app::shortcut_help())
        expected << readme_row(row);
    const QStringList listed = readme_rows();
    ASSERT_FALSE(listed.isEmpty()) << "README.md has no shortcut table under its heading";
    EXPECT_EQ(listed, expected)
        << "README.md's shortcut table should read:\n| キー・操作 | 場所 | 動作 |\n|---|---|---|\n"
        << expected.join(QLatin1Char('\n')).toStdString();
}

TEST(ShortcutTable, EveryRowIsFilledAndNoneIsListedTwice) {
    QStringList seen;
    for (const auto& row : app::shortcut_help()) {
        const QString line = readme_row(row);
        SCOPED_TRACE(line.toStdString());
        EXPECT_FALSE(row.keys.trimmed().isEmpty() || row.place.trimmed().isEmpty() ||
                     row.action.trimmed().isEmpty());
        EXPECT_FALSE(seen.contains(line));
        seen << line;
    }
}

}  // namespace
