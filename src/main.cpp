#include "app/ui/app.h"
#include "storage/database.h"
#include "storage/paths.h"
#include "widgets/qt_dialogs.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTranslator>

#include <cstdio>
#include <memory>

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

// A database made elsewhere may lack our indexes; building them on a large book takes a while,
// so a box says so once it has taken more than half a second. No window exists yet, so
// processing events here cannot reach the database.
void ensure_indexes_with_progress(const QString& db_path) {
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProgressDialog> box;
    const auto progress = [&] {
        if (!box) {
            if (clock.elapsed() < 500) return;
            box = std::make_unique<QProgressDialog>(
                QStringLiteral("データベースの索引を作成しています。しばらくお待ちください。"),
                QString(), 0, 0);
            box->setWindowTitle(QStringLiteral("Plovane"));
            box->setMinimumDuration(0);
            box->show();
        }
        QCoreApplication::processEvents();
    };
    const auto status = storage::ensure_indexes(db_path, progress);
    if (!status) storage::print_line(status.failure().text);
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
    // The program reads no arguments, and Qt's own (-reverse, -stylesheet, ...) would change it.
    static char fallback_name[] = "plovane";
    char* qt_argv[] = {argc > 0 && argv[0] ? argv[0] : fallback_name, nullptr};
    int qt_argc = 1;
    QApplication application(qt_argc, qt_argv);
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
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Plovane"), text, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return 1;
    }
    storage::initialize_database(paths.DB_PATH);

    theme::apply_theme(application);
    ensure_indexes_with_progress(paths.DB_PATH);
    QtDialogs dialogs;
    App app(ViewContext{paths.DB_PATH, &dialogs, true});
    app.show();
    return QApplication::exec();
}
