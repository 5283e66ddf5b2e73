#include "bookkeeping/text_fold.h"

#include <cstdint>
#include <string>

namespace bookkeeping {

QString fold(const QString& text) {
    return text.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

namespace {

// Ranges whose characters have no compatibility or case mapping, combine with nothing before or
// after them, and are what descriptions are mostly written in. Anything else takes the full fold.
bool stable_code_point(char32_t c) {
    if (c < 0x80) return !(c >= U'A' && c <= U'Z');
    return (c >= 0x3041 && c <= 0x3096)      // hiragana, without the combining sound marks
           || (c >= 0x30A1 && c <= 0x30FA)   // katakana
           || c == 0x30FC                    // the long-vowel mark
           || (c >= 0x3001 && c <= 0x3002)   // 、。
           || c == 0x3005                    // 々
           || (c >= 0x300C && c <= 0x3011)   // 「」『』【】
           || (c >= 0x3400 && c <= 0x4DBF)   // CJK ideographs, extension A
           || (c >= 0x4E00 && c <= 0x9FFF);  // CJK unified ideographs
}

enum class Quick { identity, ascii_case, none };

// How a UTF-8 text folds when it needs no decoding: unchanged, or with only ASCII capitals
// lowered; none when any other character may change.
Quick quick_fold(std::string_view text) {
    Quick quick = Quick::identity;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z') quick = Quick::ascii_case;
            ++p;
            continue;
        }
        // Every stable character above ASCII lies in U+3001..U+9FFF: three bytes, lead E3..E9.
        if (b < 0xE3 || b > 0xE9 || end - p < 3) return Quick::none;
        const unsigned char b1 = p[1];
        const unsigned char b2 = p[2];
        if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return Quick::none;
        const char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(b1 & 0x3F) << 6) | (b2 & 0x3F);
        if (!stable_code_point(c)) return Quick::none;
        p += 3;
    }
    return quick;
}

}  // namespace

bool fold_is_identity(std::string_view text) {
    return quick_fold(text) == Quick::identity;
}

bool folded_contains(std::string_view text, std::string_view folded_needle) {
    if (folded_needle.empty()) return true;
    switch (quick_fold(text)) {
        case Quick::identity:
            return text.find(folded_needle) != std::string_view::npos;
        case Quick::ascii_case: {
            // Descriptions are short: lowered on the stack, not the heap.
            char buffer[512];
            std::string heap;
            char* lowered = buffer;
            if (text.size() > sizeof buffer) {
                heap.resize(text.size());
                lowered = heap.data();
            }
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            }
            return std::string_view(lowered, text.size()).find(folded_needle) !=
                   std::string_view::npos;
        }
        case Quick::none:
            break;
    }
    const QByteArray folded =
        fold(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).toUtf8();
    return std::string_view(folded.constData(), static_cast<std::size_t>(folded.size()))
               .find(folded_needle) != std::string_view::npos;
}

}  // namespace bookkeeping
