/*
 * Writes a CSV export into a temporary file that takes the target's place on commit, once
 * export_target has resolved the path and not refused it. Both functions ask export_target afresh,
 * since the path may lead elsewhere by the time a long export starts writing.
 */
#include "storage/csv_file.h"

#include "storage/owned_files.h"

#include <QSaveFile>

namespace storage {

namespace {

bookkeeping::Failure export_failure(const QString& reason) {
    return bookkeeping::error(
        QStringLiteral("エクスポートエラー"),
        QStringLiteral("ファイルの書き込み中にエラーが発生しました: ") + reason);
}

}  // namespace

bookkeeping::Status check_csv_target(const QString& db_path, const QString& path) {
    const ExportTarget target = export_target(path, db_path);
    if (!target.refusal.isEmpty()) return export_failure(target.refusal);
    return bookkeeping::Done{};
}

bookkeeping::Status write_csv_file(
    const QString& db_path, const QString& path,
    const std::function<void(bookkeeping::CsvWriter&)>& write_records) {
    const ExportTarget target = export_target(path, db_path);
    if (!target.refusal.isEmpty()) return export_failure(target.refusal);
    // No direct-write fallback: a file written in place is left half written when the export
    // fails.
    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly)) return export_failure(file.errorString());
    switch (bookkeeping::write_csv(file, write_records)) {
        case bookkeeping::CsvWritten::done:
            break;
        // Abandoning is the callback's own choice and not an error, so the result is Done although
        // no file was made.
        case bookkeeping::CsvWritten::abandoned:
            file.cancelWriting();
            return bookkeeping::Done{};
        case bookkeeping::CsvWritten::failed: {
            const QString reason = file.errorString();
            file.cancelWriting();
            return export_failure(reason);
        }
    }
    // Buffered bytes are flushed and the rename happens here, so a full disk may show up no
    // earlier than this.
    if (!file.commit()) return export_failure(file.errorString());
    return bookkeeping::Done{};
}

}  // namespace storage
