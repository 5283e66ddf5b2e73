/*
 * Passes failures on to the dialogs and supplies the file types for CSV files.
 */
#include "widgets/dialogs.h"

// Warnings and errors open a message over owner; a diagnostic hands on its text alone, without
// title or owner.
void report(Dialogs& dialogs, QWidget* owner, const bookkeeping::Failure& failure) {
    switch (failure.kind) {
        case bookkeeping::FailureKind::warning:
            dialogs.message(owner, MessageKind::warning, failure.title, failure.text);
            break;
        case bookkeeping::FailureKind::error:
            dialogs.message(owner, MessageKind::error, failure.title, failure.text);
            break;
        case bookkeeping::FailureKind::diagnostic:
            dialogs.diagnostic(failure.text);
            break;
    }
}

QList<FileType> csv_file_types() {
    return {{QStringLiteral("CSVファイル"), QStringLiteral("*.csv")},
            {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}};
}
