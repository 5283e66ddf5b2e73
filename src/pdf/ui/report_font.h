#pragma once

#include <QString>

namespace pdf {

// The family the reports are printed in: the first Japanese font the platform has (Noto Sans CJK
// JP, Yu Gothic, Meiryo, ...), loaded once more under a family of its own whose character map
// leaves out the radicals that share their glyphs with ideographs, so that text taken from the
// file reads as it was written. The system's font itself where that cannot be done.
QString report_font_family();

}  // namespace pdf
