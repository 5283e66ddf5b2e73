#include "importing/text_decoding.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace importing {

namespace {

const QString IMPORT_ERROR = QStringLiteral("インポートエラー");

// ICU's windows-31j: ①, ㈱, ～ (U+FF5E) and the NEC and IBM extensions as Windows maps them.
// ICU's plain Shift_JIS happens to be the same table here, but other builds map 0x8160 to 〜.
constexpr const char* CP932_CODEC = "windows-31j";

enum class Bom { none, utf8, utf16le, utf16be };

Bom bom_of(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return Bom::utf8;
    if (bytes.startsWith("\xFF\xFE")) return Bom::utf16le;
    if (bytes.startsWith("\xFE\xFF")) return Bom::utf16be;
    return Bom::none;
}

// The text, or none when a byte sequence is invalid or cut off. Stateless, so a multi-byte
// character cut off at the end of the file counts as invalid.
std::optional<QString> strict_decode(QStringDecoder& decoder, QByteArrayView bytes) {
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QStringDecoder decoder_for(TextEncoding encoding) {
    if (encoding == TextEncoding::cp932)
        return QStringDecoder(CP932_CODEC, QStringDecoder::Flag::Stateless);
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
}

// The file line (1-based) holding the first byte the encoding cannot read. Line feeds are never
// part of a multi-byte character in UTF-8 or CP932, so lines are decoded alone.
int first_bad_line(const QByteArray& bytes, TextEncoding encoding) {
    int line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        QStringDecoder decoder = decoder_for(encoding);
        if (!strict_decode(decoder, QByteArrayView(bytes).sliced(start, end - start))) return line;
        start = end + 1;
        ++line;
    }
    return line;
}

int line_of(const QString& text, qsizetype position) {
    return static_cast<int>(QStringView(text).first(position).count(u'\n')) + 1;
}

bookkeeping::Failure unreadable(const QByteArray& bytes, TextEncoding encoding) {
    return bookkeeping::warning(
        IMPORT_ERROR, QStringLiteral("%1行目に、文字コード %2 として読めない文字があります。")
                          .arg(first_bad_line(bytes, encoding))
                          .arg(encoding_name(encoding)));
}

// Whether bytes are valid UTF-8, with at least one multi-byte character, up to a character cut
// off at their very end: a UTF-8 file that was not saved whole, not a CP932 one.
bool utf8_cut_at_end(QByteArrayView bytes) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    qsizetype lead = bytes.size() - 1;
    int continuations = 0;
    while (lead >= 0 && continuations < 3 && (byte(lead) & 0xC0) == 0x80) {
        --lead;
        ++continuations;
    }
    if (lead < 0) return false;
    const unsigned char b = byte(lead);
    const int needed =
        b >= 0xF0 && b <= 0xF4 ? 3 : (b >= 0xE0 && b < 0xF0 ? 2 : (b >= 0xC2 && b < 0xE0 ? 1 : 0));
    if (continuations >= needed) return false;
    const QByteArrayView before = bytes.first(lead);
    if (std::none_of(before.begin(), before.end(), [](char c) { return (c & 0x80) != 0; }))
        return false;
    QStringDecoder utf8 = decoder_for(TextEncoding::utf8);
    return strict_decode(utf8, before).has_value();
}

bookkeeping::Result<DecodedText> checked(DecodedText decoded) {
    const qsizetype zero = decoded.text.indexOf(QChar(u'\0'));
    if (zero >= 0) {
        return bookkeeping::warning(
            IMPORT_ERROR,
            QStringLiteral(
                "%1行目に文字ではないデータがあります。CSVかテキストのファイルを選んでください。")
                .arg(line_of(decoded.text, zero)));
    }
    if (decoded.text.trimmed().isEmpty())
        return bookkeeping::warning(IMPORT_ERROR, QStringLiteral("ファイルが空です。"));
    return decoded;
}

bookkeeping::Failure too_large() {
    return bookkeeping::warning(
        IMPORT_ERROR, QStringLiteral("ファイルが大きすぎます（取り込めるのは64MBまでです）。"));
}

}  // namespace

QString encoding_name(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::automatic:
            return QStringLiteral("自動判定");
        case TextEncoding::utf8:
            return QStringLiteral("UTF-8");
        case TextEncoding::cp932:
            return QStringLiteral("Shift_JIS (CP932)");
    }
    return {};
}

bookkeeping::Result<DecodedText> decode_text(const QByteArray& bytes, TextEncoding encoding) {
    if (bytes.size() > MAX_FILE_BYTES) return too_large();
    const Bom bom = bom_of(bytes);
    if (bom == Bom::utf16le || bom == Bom::utf16be) {
        QStringDecoder decoder(
            bom == Bom::utf16le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
            QStringDecoder::Flag::Stateless);
        auto text = strict_decode(decoder, QByteArrayView(bytes).sliced(2));
        // Qt's UTF-16 decoder lets an odd last byte and unpaired surrogates through.
        if (text && (bytes.size() % 2 != 0 || !text->isValidUtf16())) text.reset();
        if (!text) {
            return bookkeeping::warning(
                IMPORT_ERROR, QStringLiteral("文字コード UTF-16 として読めない文字があります。"));
        }
        return checked({*text, TextEncoding::utf8});
    }
    const QByteArrayView body =
        bom == Bom::utf8 ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    if (encoding == TextEncoding::automatic) {
        QStringDecoder utf8 = decoder_for(TextEncoding::utf8);
        if (auto text = strict_decode(utf8, body)) return checked({*text, TextEncoding::utf8});
        if (bom != Bom::utf8 && utf8_cut_at_end(body)) {
            return bookkeeping::warning(
                IMPORT_ERROR, QStringLiteral("%1行目に、文字コード %2 として読めない文字があります"
                                             "（ファイルの終わりで文字が途中で切れています）。")
                                  .arg(first_bad_line(body.toByteArray(), TextEncoding::utf8))
                                  .arg(encoding_name(TextEncoding::utf8)));
        }
        // A byte-order mark says UTF-8; a damaged UTF-8 file is not CP932.
        encoding = bom == Bom::utf8 ? TextEncoding::utf8 : TextEncoding::cp932;
    }
    QStringDecoder decoder = decoder_for(encoding);
    auto text = strict_decode(decoder, body);
    if (!text) return unreadable(body.toByteArray(), encoding);
    return checked({*text, encoding});
}

bookkeeping::Result<QByteArray> read_file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return bookkeeping::warning(
            IMPORT_ERROR, QStringLiteral("ファイルを開けませんでした: ") + file.errorString());
    }
    // One byte past the limit tells a file that grew meanwhile from one that fits.
    QByteArray bytes = file.read(MAX_FILE_BYTES + 1);
    if (file.error() != QFileDevice::NoError) {
        return bookkeeping::warning(
            IMPORT_ERROR, QStringLiteral("ファイルを読めませんでした: ") + file.errorString());
    }
    if (bytes.size() > MAX_FILE_BYTES) return too_large();
    return bytes;
}

bookkeeping::Result<DecodedText> read_text_file(const QString& path, TextEncoding encoding) {
    auto bytes = read_file_bytes(path);
    if (!bytes) return bytes.failure();
    return decode_text(*bytes, encoding);
}

}  // namespace importing
