/*
 * Copies the subset tag from each font descriptor into the font dictionaries of the same font name
 * at the end of a PDF. It first finds the cross-reference table through startxref, then reads the
 * objects that table lists, collects the insertions, and last rebuilds the tail with every offset
 * moved. All checks come before the first change, so an unexpected layout returns the input as it
 * was.
 */
#include "pdf/subset_tags.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace pdf {

namespace {

constexpr int XREF_ENTRY = 20;  // "0000000015 00000 n \n"

struct Entry {
    qsizetype at;   // of its offset's digits in the tail
    qint64 offset;  // in the file
};

// Gives nothing when the range runs past the text or does not parse, an empty range included, so
// callers need no bounds check of their own.
std::optional<qint64> number_at(const QByteArray& text, qsizetype at, qsizetype digits) {
    if (at < 0 || at + digits > text.size()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.mid(at, digits).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A name token: up to the first white space or delimiter.
QByteArray name_at(const QByteArray& text, qsizetype at) {
    qsizetype end = at;
    constexpr std::string_view ENDS = " \t\r\n/<>[]()%";
    while (end < text.size() && ENDS.find(text[end]) == std::string_view::npos)
        ++end;
    return text.mid(at, end - at);
}

bool is_tagged(const QByteArray& name) {
    // Eight characters are the least a tagged name can have: six capitals, the plus and one
    // character of the name proper.
    if (name.size() < 8 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The dictionary that opens the object at this place in the tail, as far as it must be read.
QByteArray object_head(const QByteArray& tail, qsizetype at) {
    const qsizetype opened = tail.indexOf("obj\n", at);
    // The object's own "obj" follows its offset closely, at 5 for "12 0 obj"; one found further on
    // would belong to another object.
    if (opened < 0 || opened - at > 24) return {};
    return tail.mid(opened + 4, 256);
}

}  // namespace

QByteArray tag_subset_fonts(const QByteArray& tail, qint64 base) {
    const qsizetype start_xref = tail.lastIndexOf("startxref\n");
    if (start_xref < 0) return tail;
    const qsizetype xref_digits = start_xref + 10;
    qsizetype xref_end = xref_digits;
    while (xref_end < tail.size() && tail[xref_end] >= '0' && tail[xref_end] <= '9')
        ++xref_end;
    const auto xref = number_at(tail, xref_digits, xref_end - xref_digits);
    if (!xref || *xref < base) return tail;
    const qsizetype table = *xref - base;
    if (!tail.mid(table).startsWith("xref\n")) return tail;
    const qsizetype counts_end = tail.indexOf('\n', table + 5);
    const QList<QByteArray> counts = tail.mid(table + 5, counts_end - table - 5).split(' ');
    if (counts_end < 0 || counts.size() != 2) return tail;
    const auto objects = number_at(counts[1], 0, counts[1].size());
    if (!objects) return tail;
    std::vector<Entry> entries;
    for (qint64 i = 0; i < *objects; ++i) {
        const qsizetype at = counts_end + 1 + i * XREF_ENTRY;
        const auto offset = number_at(tail, at, 10);
        if (!offset || at + XREF_ENTRY > tail.size()) return tail;
        // The type letter follows ten digits, a space, five digits and a space, so it is at 10 + 1
        // + 5 + 1 = 17. Entries not marked n have no object to move.
        if (tail[at + 17] == 'n') entries.push_back({at, *offset});
    }

    // Each descriptor's tag by its font's name, then where each font's BaseFont takes it.
    QHash<QByteArray, QByteArray> tags;
    std::vector<std::pair<qsizetype, QByteArray>> heads;
    for (const Entry& entry : entries) {
        if (entry.offset < base || entry.offset >= *xref) continue;
        const qsizetype at = entry.offset - base;
        QByteArray head = object_head(tail, at);
        if (head.startsWith("<< /Type /FontDescriptor\n/FontName /")) {
            const QByteArray name = name_at(head, 36);
            // "ABCDEF+Name" is stored as "ABCDEF+" under "Name", the form in which an untagged
            // BaseFont looks it up.
            if (is_tagged(name)) tags.insert(name.mid(7), name.left(7));
        } else if (head.startsWith("<< /Type /Font\n")) {
            heads.emplace_back(tail.indexOf("obj\n", at) + 4, std::move(head));
        }
    }
    std::map<qsizetype, QByteArray> insertions;  // at, text
    for (const auto& [at, head] : heads) {
        const qsizetype key = head.indexOf("\n/BaseFont /");
        if (key < 0) continue;
        const QByteArray name = name_at(head, key + 12);
        const auto tag = tags.constFind(name);
        // The place lies just after the slash, 12 being the length of the searched key, so the tag
        // goes directly before the name.
        if (tag != tags.constEnd()) insertions.emplace(at + key + 12, *tag);
    }
    if (insertions.empty()) return tail;

    // How far a place in the old tail shifts: the length of all text inserted before it. Two
    // 7-byte tags ahead of an object move it by 14.
    const auto moved = [&insertions](qsizetype at) {
        qint64 shift = 0;
        for (const auto& [place, text] : insertions) {
            if (place < at) shift += text.size();
        }
        return shift;
    };
    QByteArray out;
    out.reserve(tail.size() + 64);
    qsizetype from = 0;
    for (const auto& [place, text] : insertions) {
        out += tail.mid(from, place - from);
        out += text;
        from = place;
    }
    out += tail.mid(from, xref_digits - from);
    // Written anew rather than patched in place, since the larger offset may have one digit more.
    out += QByteArray::number(*xref + moved(table));
    out += tail.mid(xref_end);
    // The table itself lies after every insertion, so its entries keep their places.
    const qint64 table_shift = moved(table);
    for (const Entry& entry : entries) {
        if (entry.offset < base || entry.offset >= *xref) continue;
        const qint64 offset = entry.offset + moved(entry.offset - base);
        // Padding to ten digits replaces exactly as many bytes as were there, which keeps every
        // later entry at its computed place.
        out.replace(entry.at + table_shift, 10, QByteArray::number(offset).rightJustified(10, '0'));
    }
    return out;
}

}  // namespace pdf
