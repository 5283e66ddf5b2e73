#pragma once

#include <QString>
#include <QStringList>

namespace bookkeeping {

// The name a save dialog proposes for a report of a book: the book's name and the report's parts
// joined with "_", then the extension ("帳簿_総勘定元帳_101.pdf"). Each part is made safe for
// every file system the program runs on: characters a file name cannot hold (\ / : * ? " < > |
// and control characters) become "_", a leading dot or trailing dots and blanks are dropped, and
// a long book name is cut. Empty parts are left out.
QString report_file_name(const QString& book_name, const QStringList& report_parts,
                         const QString& extension);

}  // namespace bookkeeping
