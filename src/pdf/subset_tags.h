#pragma once

#include <QByteArray>

namespace pdf {

// The end of a PDF file, from base (its offset in the file) through the trailer, with each font
// dictionary's BaseFont given the subset tag its descriptor's FontName has ("/ABCDEF+Name"), and
// the cross-reference offsets and startxref moved to match. Qt tags only the descriptor, so
// readers would take the embedded subset for a whole font. The tail comes back as it was when it
// is not laid out as expected (or has nothing to mend): it must hold the whole cross-reference
// table, and every object it names at or after base.
QByteArray tag_subset_fonts(const QByteArray& tail, qint64 base);

}  // namespace pdf
