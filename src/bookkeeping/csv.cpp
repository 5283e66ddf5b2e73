/*
 * Encodes fields as CSV, gathers records in a buffer and writes them to a file that replaces the
 * target only when complete. write_csv_file refuses the application database, opens a QSaveFile,
 * writes the byte order mark and lets the callback fill a CsvWriter, then flushes and commits. A
 * failed or abandoned export cancels the save, so an existing target stays as it was.
 */
#include "bookkeeping/csv.h"

#include "bookkeeping/utf8.h"
#include "storage/paths.h"

#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>

namespace bookkeeping {

namespace {

constexpr qsizetype FLUSH_AT = 1 << 20;

// Spreadsheet programs may run a cell beginning with one of these as a formula.
bool formula_start(char16_t c) {
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

}  // namespace

QByteArray csv_quote(const QString& field) {
    QByteArray utf8 = field.toUtf8();
    const bool needs_quotes =
        utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    if (!needs_quotes) return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        // Inner quotes are doubled: 5" pipe becomes "5"" pipe".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void append_quoted_utf8(QByteArray& out, QByteArrayView utf8) {
    // Malformed bytes go through QString, which puts replacement characters in their place, so the
    // output stays valid UTF-8.
    if (!valid_utf8(utf8)) {
        out += csv_quote(QString::fromUtf8(utf8));
        return;
    }
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (std::none_of(utf8.begin(), utf8.end(), special)) {
        out.append(utf8);
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

bool starts_like_formula(QByteArrayView utf8) {
    // One byte is enough, since the formula characters are all ASCII and a multi-byte UTF-8
    // character starts with a byte above that range.
    return !utf8.isEmpty() && formula_start(static_cast<unsigned char>(utf8.front()));
}

QString spreadsheet_safe(const QString& text) {
    if (text.isEmpty() || !formula_start(text.front().unicode())) return text;
    return QLatin1Char('\'') + text;
}

void append_quoted_text_utf8(QByteArray& out, QByteArrayView utf8) {
    if (!starts_like_formula(utf8)) {
        append_quoted_utf8(out, utf8);
        return;
    }
    QByteArray guarded;
    guarded.reserve(utf8.size() + 1);
    // The apostrophe goes in before quoting so that it lands inside the quotes: =A1,2 becomes
    // "'=A1,2".
    guarded += '\'';
    guarded += utf8;
    append_quoted_utf8(out, guarded);
}

CsvWriter::CsvWriter(QIODevice& device) : device_(device) {
    buffer_.reserve(FLUSH_AT + 4096);
}

CsvWriter::~CsvWriter() {
    // A failure here can't be reported, so callers who need the result call flush themselves
    // first.
    flush();
}

void CsvWriter::field(const CsvField& value, bool first) {
    if (!first) buffer_ += ',';
    // An unset value and an empty string both leave nothing between the commas.
    if (value) buffer_ += csv_quote(*value);
}

void CsvWriter::end_record() {
    buffer_ += "\r\n";
    if (buffer_.size() >= FLUSH_AT) flush();
}

void CsvWriter::record(std::initializer_list<CsvField> fields) {
    bool first = true;
    for (const auto& f : fields) {
        field(f, first);
        first = false;
    }
    end_record();
}

void CsvWriter::encoded_record(std::initializer_list<QByteArrayView> fields) {
    bool first = true;
    for (const auto& f : fields) {
        if (!first) buffer_ += ',';
        // Copied as it is: the caller must already have quoted the field.
        buffer_ += f;
        first = false;
    }
    end_record();
}

void CsvWriter::record(const std::vector<CsvField>& fields) {
    bool first = true;
    for (const auto& f : fields) {
        field(f, first);
        first = false;
    }
    end_record();
}

bool CsvWriter::flush() {
    // After a failure or abandonment, further records are dropped without touching the device.
    // Abandonment alone still returns true, so it has to be asked for separately.
    if (buffer_.isEmpty() || failed_ || abandoned_) {
        buffer_.clear();
        return !failed_;
    }
    if (device_.write(buffer_) != buffer_.size()) failed_ = true;
    buffer_.clear();
    return !failed_;
}

namespace {

Failure export_failure(const QString& reason) {
    return error(QStringLiteral("エクスポートエラー"),
                 QStringLiteral("ファイルの書き込み中にエラーが発生しました: ") + reason);
}

}  // namespace

Status check_csv_target(const QString& db_path, const QString& path) {
    // QSaveFile writes through links to the file they end at.
    QFileInfo info(path);
    // The limit ends the walk when links form a circle.
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    const QString target = info.filePath();
    if (storage::is_application_database(path, db_path) ||
        storage::is_application_database(target, db_path)) {
        return export_failure(QStringLiteral("アプリのデータベースには保存できません"));
    }
    return Done{};
}

Status write_csv_file(const QString& db_path, const QString& path,
                      const std::function<void(CsvWriter&)>& write_records) {
    if (auto target = check_csv_target(db_path, path); !target) return target;
    // No direct-write fallback: a file written in place is left half written when the export
    // fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return export_failure(file.errorString());
    {
        CsvWriter writer(file);
        // Goes straight to the device, so it must come before the records are written; it tells
        // spreadsheet programs that the text is UTF-8.
        if (file.write("\xEF\xBB\xBF", 3) != 3) {
            file.cancelWriting();
            return export_failure(file.errorString());
        }
        write_records(writer);
        // Tested before flush, whose true result would otherwise let a partial file be committed.
        // Stopping counts as done, not as an error.
        if (writer.abandoned()) {
            file.cancelWriting();
            return Done{};
        }
        if (!writer.flush()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return export_failure(reason);
        }
    }
    // Only this step puts the new file in the target's place, after the writer's block has ended
    // and its buffer is empty.
    if (!file.commit()) return export_failure(file.errorString());
    return Done{};
}

}  // namespace bookkeeping
