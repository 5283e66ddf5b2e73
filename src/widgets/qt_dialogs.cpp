/*
 * Carries out the program's dialogs with Qt widgets built on the stack, each run modally until the
 * user answers. Cancelling gives none or false, never an empty answer. The one state kept between
 * calls is the folder last saved to: read from the settings file at construction, used when a save
 * proposes a name, and updated after each accepted save.
 */
#include "widgets/qt_dialogs.h"

#include "widgets/busy_box.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <utility>

namespace {

// Builds the form Qt's file dialog parses: name "CSV" with pattern "*.csv" becomes "CSV (*.csv)".
QStringList name_filters(const QList<FileType>& types) {
    QStringList filters;
    for (const auto& type : types)
        filters << type.name + QStringLiteral(" (") + type.pattern + ')';
    return filters;
}

// Callers may write ".csv" or "csv"; both come out as "csv". Only one leading dot is removed.
QString without_dot(const QString& extension) {
    return extension.startsWith('.') ? extension.mid(1) : extension;
}

}  // namespace

void QtDialogs::message(QWidget* owner, MessageKind kind, const QString& title,
                        const QString& text) {
    const QMessageBox::Icon icon = kind == MessageKind::information ? QMessageBox::Information
                                   : kind == MessageKind::warning   ? QMessageBox::Warning
                                                                    : QMessageBox::Critical;
    QMessageBox box(icon, title, text, QMessageBox::Ok, owner);
    // Texts carry book, account and file names; markup in them is shown, never rendered.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtDialogs::ask_yes_no(QWidget* owner, const QString& title, const QString& text,
                           bool warning_icon) {
    QMessageBox box(warning_icon ? QMessageBox::Warning : QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    // Enter pressed at once answers No, so agreeing takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box counts as No, and the caller gets false.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {
// The slash makes "save" the group and "last_folder" the key in the INI file.
const QString LAST_SAVE_FOLDER = QStringLiteral("save/last_folder");
}

QtDialogs::QtDialogs(QString settings_path) : settings_path_(std::move(settings_path)) {
    // With no settings path nothing is read, and the folder starts empty; save_file treats that as
    // nothing saved yet.
    if (settings_path_.isEmpty()) return;
    last_save_folder_ =
        QSettings(settings_path_, QSettings::IniFormat).value(LAST_SAVE_FOLDER).toString();
}

std::optional<QString> QtDialogs::open_file(QWidget* owner, const QString& title,
                                            const QList<FileType>& types) {
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Only a file that already exists can be accepted, and only one.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(name_filters(types));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::save_file(QWidget* owner, const QString& title,
                                            const QList<FileType>& types,
                                            const QString& default_extension,
                                            const QString& proposed_name) {
    QFileDialog dialog(owner, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(name_filters(types));
    // Qt adds this suffix when the typed name has none, so "report" with "csv" is returned as
    // "report.csv".
    dialog.setDefaultSuffix(without_dot(default_extension));
    if (!proposed_name.isEmpty()) {
        // The user's documents until something has been saved.
        QString folder = last_save_folder_;
        // A remembered folder may have been deleted or sit on a drive no longer attached, so it is
        // checked at each save. The documents folder comes next, and the home folder if that is
        // missing too.
        if (folder.isEmpty() || !QDir(folder).exists())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
        dialog.setDirectory(folder);
        dialog.selectFile(QDir(folder).filePath(proposed_name));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    // Updated only after acceptance, so a cancelled dialog leaves the remembered folder alone.
    // Saves made without a proposed name update it as well.
    last_save_folder_ = QFileInfo(chosen).absolutePath();
    if (!settings_path_.isEmpty()) {
        // A folder not kept only means the documents folder is offered at the next start.
        QSettings settings(settings_path_, QSettings::IniFormat);
        settings.setValue(LAST_SAVE_FOLDER, last_save_folder_);
        // Writes the file now and not at some later point, so the next start finds the folder.
        settings.sync();
    }
    return chosen;
}

std::optional<QString> QtDialogs::get_text(QWidget* owner, const QString& title,
                                           const QString& prompt, const QString& initial_text) {
    QInputDialog dialog(owner);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    // Prompts carry template and book names; markup in them is shown, never rendered.
    for (auto* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog.setTextValue(initial_text);
    // Typing replaces the name offered; an arrow key keeps it to change a part.
    if (auto* field = dialog.findChild<QLineEdit*>()) field->selectAll();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Accepting an emptied field returns an empty string, which differs from none for cancel;
    // callers that need a name must check for it.
    return dialog.textValue();
}

// Flushed at once, so a line reaches a pipe even when the program ends right after it.
void QtDialogs::diagnostic(const QString& line) {
    // UTF-8 whatever the system's code page, so a reader of the output must decode it as such.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

// Work runs synchronously on the calling thread, and the box lives on this stack frame. It is gone
// when work returns or throws, so work must not keep the reference it receives.
void QtDialogs::run_busy(QWidget* owner, const QString& label, Stoppable stoppable,
                         const std::function<void(BusyProgress&)>& work) {
    BusyBox box(owner, label, stoppable == Stoppable::yes);
    work(box);
}
