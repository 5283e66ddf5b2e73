#pragma once

#include <QString>

namespace testing_support {

// Every font pdffonts lists for the file is embedded as a subset (its name tagged) and maps its
// glyphs back to text.
void expect_every_font_embedded(const QString& path);

}  // namespace testing_support
