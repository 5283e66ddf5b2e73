#pragma once

#include "bookkeeping/result.h"

#include <QByteArray>
#include <QString>

// Reading statements and journals exported by other programs (banks, card companies) and by this
// one, and turning them into entries of a book.
namespace importing {

enum class TextEncoding { automatic, utf8, cp932 };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::utf8;  // what the text was read as
};

inline constexpr qsizetype MAX_FILE_BYTES = qsizetype{64} * 1024 * 1024;

// The file's text. Automatic takes UTF-8 when every byte is valid UTF-8 (a byte-order mark is
// dropped), UTF-16 when it starts with a UTF-16 byte-order mark, and CP932 (Windows' Shift_JIS)
// otherwise; a file that reads as UTF-8 up to a character cut off at its end is refused as a
// UTF-8 file cut short. Failures ("インポートエラー"): an empty file, one over MAX_FILE_BYTES,
// bytes the encoding cannot read (naming the encoding and the file line), a zero character.
bookkeeping::Result<DecodedText> decode_text(const QByteArray& bytes, TextEncoding encoding);

// The file's bytes, refused ("インポートエラー") when it cannot be read or is over MAX_FILE_BYTES.
bookkeeping::Result<QByteArray> read_file_bytes(const QString& path);

// Reads the whole file at path through decode_text. Failure: "インポートエラー" also when the
// file cannot be read.
bookkeeping::Result<DecodedText> read_text_file(const QString& path, TextEncoding encoding);

QString encoding_name(TextEncoding encoding);

}  // namespace importing
