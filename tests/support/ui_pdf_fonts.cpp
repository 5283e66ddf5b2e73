/*
 * Runs the pdffonts tool on a PDF and checks three columns of its table for every font row.
 */
#include "support/ui_pdf_fonts.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <vector>

namespace testing_support {

namespace {

QString pdffonts(const QString& path) {
    QProcess process;
    process.start(QStringLiteral("pdffonts"), {path});
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

void expect_every_font_embedded(const QString& path) {
    const QStringList lines = pdffonts(path).split(QLatin1Char('\n'));
    // A table without fonts also splits into three pieces, the last one empty, so the rows are
    // counted separately below.
    ASSERT_GE(lines.size(), 3);
    // The dashes under the header mark the columns: name, type, encoding, emb, sub, uni, ...
    const QStringList dashes = lines[1].split(QLatin1Char(' '));
    // Six columns are needed because index 5 is read below.
    ASSERT_GE(dashes.size(), 6);
    qsizetype at = 0;
    std::vector<qsizetype> starts;
    for (const QString& dash : dashes) {
        // Each column starts one space after the dashes before it: runs of 4 and 3 dashes put the
        // first three starts at 0, 5 and 9.
        starts.push_back(at);
        at += dash.size() + 1;
    }
    int fonts = 0;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty()) continue;
        ++fonts;
        for (const std::size_t column : {3U, 4U, 5U})
            EXPECT_EQ(lines[i].mid(starts[column], 3), QStringLiteral("yes"))
                << dashes.size() << " " << lines[i].toStdString();
    }
    EXPECT_GE(fonts, 1);
}

}  // namespace testing_support
