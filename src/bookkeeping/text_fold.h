#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

namespace bookkeeping {

// The form in which texts are compared: compatibility forms unified (half-width kana, full-width
// letters and digits) and case folded, so "ｶﾞｽ" and "ガス", "ＡＢＣ" and "abc" compare equal.
QString fold(const QString& text);

// Whether text, stored UTF-8, contains folded_needle (a fold() result as UTF-8) once folded.
// Texts made only of characters that folding leaves alone, as most descriptions are, are searched
// as they are (ASCII capitals lowered); only the others are decoded and folded.
bool folded_contains(std::string_view text, std::string_view folded_needle);

// Whether folding leaves every character of the UTF-8 text as it is, judged by ranges known to
// be unchanged by folding and untouched by their neighbours; false means "maybe not".
bool fold_is_identity(std::string_view text);

}  // namespace bookkeeping
