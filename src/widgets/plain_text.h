#pragma once

#include <QString>

// Qt guesses whether a tooltip is rich text; names from the user or a book file must never be
// read as markup (an <img> tag would even make Qt load a local file), so tooltips built from
// them go through here.
inline QString plain_tooltip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}
