#include "app/ui/app.h"
#include "storage/database.h"
#include "storage/paths.h"
#include "widgets/qt_dialogs.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <cstdio>

namespace {

// Without a display Qt would abort with its own message; say it plainly instead.
bool display_available() {
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland")) {
        return true;
    }
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
#else
    return true;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!display_available()) {
        std::fputs(
            "Plovane: no display found (DISPLAY is not set); the program needs a graphical "
            "desktop to run.\n",
            stderr);
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(storage::APP_NAME));
    // Qt's own dialogs (file dialogs, the input dialog) speak Japanese like the rest of the
    // program.
    QTranslator qt_translator;
    if (qt_translator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                           QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_translator);
    }

    const storage::AppPaths paths = storage::compute_app_paths();
    if (!storage::ensure_data_dir(paths.APP_DATA_DIR)) {
        const QString text =
            QStringLiteral("データフォルダを作成できませんでした:\n%1").arg(paths.APP_DATA_DIR);
        std::fputs((text.toUtf8() + '\n').constData(), stderr);
        QMessageBox::critical(nullptr, QStringLiteral("Plovane"), text);
        return 1;
    }
    storage::initialize_database(paths.DB_PATH);

    theme::apply_theme(application);
    QtDialogs dialogs;
    App app(ViewContext{paths.DB_PATH, &dialogs, true});
    app.show();
    return QApplication::exec();
}
