/*
 * Checks, through one table of cases, how report_file_name makes a file name from a book name,
 * report parts and an extension, including names that are blank, too long or look like a path.
 */
#include "bookkeeping/file_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportFileName, JoinsTheBookAndTheReportIntoANameEveryFileSystemTakes) {
    const struct {
        // The book name is cut at 80 UTF-16 units. After 79 letters the first emoji would be split
        // by that limit, so it is dropped whole and 79 units remain.
        QString book;
        QStringList report;
        const char* extension;
        // For ../../etc/passwd the slashes become underscores, giving .._.._etc_passwd, and then
        // the leading dots go, which leaves _.._etc_passwd. A blank book name also takes its
        // joining underscore with it.
        QString expected;
        const char* why;
    } cases[] = {
        {QStringLiteral("青色申告 2024"),
         {QStringLiteral("仕訳帳")},
         ".pdf",
         QStringLiteral("青色申告 2024_仕訳帳.pdf"),
         "a plain name is kept"},
        {QStringLiteral("本店"),
         {QStringLiteral("総勘定元帳"), QStringLiteral("現金")},
         ".pdf",
         QStringLiteral("本店_総勘定元帳_現金.pdf"),
         "several report parts"},
        {QStringLiteral("A/B\\C:D*E?F\"G<H>I|J"),
         {QStringLiteral("試算表")},
         ".pdf",
         QStringLiteral("A_B_C_D_E_F_G_H_I_J_試算表.pdf"),
         "every forbidden character"},
        {QStringLiteral("行1\n行2\t"),
         {QStringLiteral("検索結果")},
         ".csv",
         QStringLiteral("行1_行2_検索結果.csv"),
         "control characters"},
        {QStringLiteral("..隠し."),
         {QStringLiteral("仕訳帳")},
         ".pdf",
         QStringLiteral("隠し_仕訳帳.pdf"),
         "no leading or trailing dots"},
        {QStringLiteral(" 　"),
         {QStringLiteral("検索結果")},
         ".csv",
         QStringLiteral("検索結果.csv"),
         "a blank book name is left out"},
        {QStringLiteral("../../etc/passwd"),
         {QStringLiteral("仕訳帳")},
         ".pdf",
         QStringLiteral("_.._etc_passwd_仕訳帳.pdf"),
         "never a path"},
        {QString(80, QChar(0x5E33)) + QStringLiteral("余り"),
         {QStringLiteral("仕訳帳")},
         ".pdf",
         QString(80, QChar(0x5E33)) + QStringLiteral("_仕訳帳.pdf"),
         "a long name is cut"},
        {QString(79, QLatin1Char('a')) + QStringLiteral("😀😀"),
         {QStringLiteral("仕訳帳")},
         ".pdf",
         QString(79, QLatin1Char('a')) + QStringLiteral("_仕訳帳.pdf"),
         "never within a surrogate pair"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The extension brings its own dot; nothing in the expected names adds another.
        EXPECT_EQ(bookkeeping::report_file_name(c.book, c.report, QString::fromLatin1(c.extension)),
                  c.expected);
    }
}

}  // namespace
