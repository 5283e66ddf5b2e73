#pragma once

#include <QString>

namespace pdf {

// The family the reports are printed in: the first Japanese font the platform has (Noto Sans CJK
// JP, Yu Gothic, Meiryo, ...), loaded once more under a family of its own without glyph
// substitutions and with a character map that leaves out the characters sharing a glyph with
// another (control characters, radicals), so that every glyph drawn maps back to the character
// written and text taken from the file reads as it was written. The system's font itself where
// that cannot be done.
QString report_font_family();

}  // namespace pdf
