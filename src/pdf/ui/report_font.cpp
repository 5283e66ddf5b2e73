#include "pdf/ui/report_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace pdf {

namespace {

// Characters left out of the printed font's character map. A PDF maps each embedded glyph back
// to one character, and Qt picks the lowest that the map gives for it, so text copied or taken
// from the file would come out as these instead: control characters that share the space's
// glyph (a tab for every space), and the radicals that CJK fonts draw with the very glyphs of
// the ideographs they look like (⽤ and 用, ⻑ and 長). A radical actually typed is drawn by a
// fallback font.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range LEFT_OUT[] = {{0x0000, 0x001F}, {0x007F, 0x009F}, {0x2E80, 0x2FDF}};

// The font's own tables, but for GSUB: its substitutions reach glyphs that no character maps to
// (the digits it draws after Latin letters), which the PDF's map back to text cannot name, so
// those characters would be lost to anything reading the file. Without it every glyph drawn is
// one the character map gives, and a character measured alone is as wide as it is drawn.
const char* const TABLES[] = {"BASE", "CFF ", "GDEF", "GPOS", "OS/2", "VORG", "cmap",
                              "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx",
                              "loca", "maxp", "name", "post", "prep", "vhea", "vmtx"};

quint32 read32(const QByteArray& data, qsizetype at) {
    return qFromBigEndian<quint32>(data.constData() + at);
}
quint16 read16(const QByteArray& data, qsizetype at) {
    return qFromBigEndian<quint16>(data.constData() + at);
}
void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}
void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

struct Group {
    quint32 first;
    quint32 last;
    quint32 glyph;
};

// Appends what of the group lies outside the characters left out.
void keep_outside_left_out(const Group& group, std::vector<Group>& kept) {
    std::vector<Group> pieces{group};
    for (const Range& range : LEFT_OUT) {
        std::vector<Group> rest;
        for (const Group& piece : pieces) {
            if (piece.last < range.first || piece.first > range.last) {
                rest.push_back(piece);
                continue;
            }
            if (piece.first < range.first)
                rest.push_back({piece.first, range.first - 1, piece.glyph});
            if (piece.last > range.last)
                rest.push_back(
                    {range.last + 1, piece.last, piece.glyph + (range.last + 1 - piece.first)});
        }
        pieces = std::move(rest);
    }
    kept.insert(kept.end(), pieces.begin(), pieces.end());
}

// The font's Unicode map (format 12) without the characters left out, as its only map; empty
// when the font has no such map or it is damaged.
QByteArray cmap_without_left_out(const QByteArray& cmap) {
    if (cmap.size() < 4) return {};
    const quint16 count = read16(cmap, 2);
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = 4 + 8 * i;
        if (record + 8 > cmap.size()) return {};
        const quint32 offset = read32(cmap, record + 4);
        if (offset + 16 > static_cast<quint64>(cmap.size()) || read16(cmap, offset) != 12) continue;
        const quint32 groups = read32(cmap, offset + 12);
        if (offset + 16 + 12ULL * groups > static_cast<quint64>(cmap.size())) return {};
        std::vector<Group> kept;
        for (quint32 g = 0; g < groups; ++g) {
            const qsizetype at = offset + 16 + 12 * static_cast<qsizetype>(g);
            keep_outside_left_out({read32(cmap, at), read32(cmap, at + 4), read32(cmap, at + 8)},
                                  kept);
        }
        QByteArray out;
        // Listed as a Unicode platform map as well as a Windows one: for an OpenType CFF font
        // with neither that nor a Windows BMP map, FreeType makes up a map of its own.
        put16(out, 0);  // version
        put16(out, 2);
        put16(out, 0);  // Unicode
        put16(out, 4);  // full repertoire
        put32(out, 20);
        put16(out, 3);   // Windows
        put16(out, 10);  // full Unicode
        put32(out, 20);
        put16(out, 12);  // format
        put16(out, 0);
        put32(out, static_cast<quint32>(16 + 12 * kept.size()));
        put32(out, 0);  // language
        put32(out, static_cast<quint32>(kept.size()));
        for (const Group& group : kept) {
            put32(out, group.first);
            put32(out, group.last);
            put32(out, group.glyph);
        }
        return out;
    }
    return {};
}

// A name table naming the font family, so it never stands in for the system's own.
QByteArray name_table(const QString& family, bool bold) {
    const QString style = bold ? QStringLiteral("Bold") : QStringLiteral("Regular");
    QString postscript = family + QLatin1Char('-') + style;
    postscript.remove(QLatin1Char(' '));
    const std::pair<quint16, QString> names[] = {{1, family},
                                                 {2, style},
                                                 {3, postscript},
                                                 {4, family + QLatin1Char(' ') + style},
                                                 {6, postscript}};
    QByteArray strings;
    QByteArray out;
    put16(out, 0);
    put16(out, static_cast<quint16>(std::size(names)));
    put16(out, static_cast<quint16>(6 + 12 * std::size(names)));
    for (const auto& [id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text)
            put16(utf16, c.unicode());
        put16(out, 3);
        put16(out, 1);
        put16(out, 0x409);
        put16(out, id);
        put16(out, static_cast<quint16>(utf16.size()));
        put16(out, static_cast<quint16>(strings.size()));
        strings += utf16;
    }
    return out + strings;
}

quint32 checksum(const QByteArray& data) {
    quint32 sum = 0;
    qsizetype at = 0;
    for (; at + 4 <= data.size(); at += 4)
        sum += read32(data, at);
    if (at < data.size()) {
        char tail[4] = {0, 0, 0, 0};
        std::copy(data.constData() + at, data.constData() + data.size(), tail);
        sum += qFromBigEndian<quint32>(tail);
    }
    return sum;
}

// The system font rebuilt from its own tables with the character map and names above.
QByteArray rebuilt_font(const QFont& font, const QString& family) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid()) return {};
    std::vector<std::pair<QByteArray, QByteArray>> tables;
    for (const char* tag : TABLES) {
        QByteArray data = raw.fontTable(tag);
        if (data.isEmpty()) continue;
        const QByteArray name(tag);
        if (name == "cmap") data = cmap_without_left_out(data);
        if (name == "name") data = name_table(family, font.bold());
        if (name == "head" && data.size() >= 12) data.replace(8, 4, QByteArray(4, '\0'));
        if (data.isEmpty()) return {};
        tables.emplace_back(name, data);
    }
    const bool has = [&tables] {
        for (const auto& table : tables) {
            if (table.first == "cmap") return true;
        }
        return false;
    }();
    if (!has) return {};

    const auto count = static_cast<quint16>(tables.size());
    quint16 power = 1;
    quint16 log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    const bool cff = std::any_of(tables.begin(), tables.end(),
                                 [](const auto& table) { return table.first == "CFF "; });
    QByteArray out;
    put32(out, cff ? 0x4F54544F : 0x00010000);
    put16(out, count);
    put16(out, static_cast<quint16>(power * 16));
    put16(out, log);
    put16(out, static_cast<quint16>(count * 16 - power * 16));
    // The tables follow the directory, each at a multiple of four bytes; the font is a few
    // megabytes, so it is put together in place.
    qsizetype size = out.size() + qsizetype{16} * count;
    for (const auto& table : tables)
        size += (table.second.size() + 3) / 4 * 4;
    out.reserve(size);
    auto offset = static_cast<quint32>(out.size() + qsizetype{16} * count);
    qsizetype head_at = -1;
    for (const auto& [tag, data] : tables) {
        out += tag;
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, static_cast<quint32>(data.size()));
        if (tag == "head") head_at = offset;
        offset += static_cast<quint32>((data.size() + 3) / 4 * 4);
    }
    for (auto& table : tables) {
        out += table.second;
        out.append((4 - table.second.size() % 4) % 4, '\0');
        table.second = QByteArray();
    }
    if (head_at >= 0) {
        char adjustment[4];
        qToBigEndian<quint32>(0xB1B0AFBA - checksum(out), adjustment);
        out.replace(head_at + 8, 4, QByteArray(adjustment, 4));
    }
    return out;
}

QString system_family() {
    const QStringList families = QFontDatabase::families();
    for (const char* name : {"Noto Sans CJK JP", "Yu Gothic", "Meiryo", "Noto Sans JP",
                             "IPAexGothic", "IPAGothic", "MS Gothic"}) {
        QString candidate = QString::fromLatin1(name);
        if (families.contains(candidate, Qt::CaseInsensitive)) return candidate;
    }
    return QFont().family();
}

}  // namespace

QString report_font_family() {
    static const QString family = [] {
        QString system = system_family();
        const QString own = QStringLiteral("Plovane ") + system;
        QFont regular(system);
        QFont bold(system);
        bold.setBold(true);
        const QByteArray regular_font = rebuilt_font(regular, own);
        const QByteArray bold_font = rebuilt_font(bold, own);
        if (regular_font.isEmpty() || bold_font.isEmpty()) return system;
        if (QFontDatabase::addApplicationFontFromData(regular_font) < 0) return system;
        QFontDatabase::addApplicationFontFromData(bold_font);
        return QFontDatabase::families().contains(own) ? own : system;
    }();
    return family;
}

}  // namespace pdf
