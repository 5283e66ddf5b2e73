#include "bookkeeping/file_name.h"

namespace bookkeeping {

namespace {

// Enough of a book's name to know it by, well inside every file system's limit on a name.
constexpr qsizetype MAX_PART = 80;

bool forbidden(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("\\/:*?\"<>|").contains(c);
}

QString safe_part(const QString& text) {
    QString part = text.trimmed();
    for (QChar& c : part) {
        if (forbidden(c)) c = QLatin1Char('_');
    }
    if (part.size() > MAX_PART) {
        // Never between the halves of a surrogate pair.
        qsizetype cut = MAX_PART;
        if (part[cut - 1].isHighSurrogate()) --cut;
        part.truncate(cut);
    }
    while (part.startsWith(QLatin1Char('.')))
        part.remove(0, 1);
    while (!part.isEmpty() && (part.endsWith(QLatin1Char('.')) || part.back().isSpace()))
        part.chop(1);
    return part;
}

}  // namespace

QString report_file_name(const QString& book_name, const QStringList& report_parts,
                         const QString& extension) {
    QStringList parts;
    for (const QString& text : QStringList{book_name} + report_parts) {
        const QString part = safe_part(text);
        if (!part.isEmpty()) parts << part;
    }
    return parts.join(QLatin1Char('_')) + extension;
}

}  // namespace bookkeeping
