#include "app/ui/app.h"
#include "backup/snapshots.h"
#include "backup/ui/daily_snapshot.h"
#include "bookfile/book_file.h"
#include "reports/month_sums.h"
#include "search/text_index.h"
#include "storage/database.h"
#include "storage/kept_caches.h"
#include "storage/paths.h"
#include "widgets/qt_dialogs.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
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

// A database made elsewhere may lack our indexes; building them on a large book takes a while.
// No window exists yet, so nothing can reach the database while the box is up.
void ensure_indexes(Dialogs& dialogs, const QString& db_path) {
    const auto built =
        run_busy_for(dialogs, nullptr,
                     QStringLiteral("データベースの索引を作成しています。しばらくお待ちください。"),
                     Stoppable::no, [&](const bookkeeping::Progress& progress) {
                         return storage::ensure_indexes(db_path, progress);
                     });
    if (built && !*built) dialogs.diagnostic(built->failure().text);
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
    QtDialogs dialogs(QDir(paths.APP_DATA_DIR).filePath(QStringLiteral("settings.ini")));
    const auto initialized = storage::try_initialize_database(paths.DB_PATH);
    if (!initialized) dialogs.diagnostic(initialized.failure().text);

    theme::apply_theme(application);
    // What a crash left halfway; another running copy's work in progress is left alone.
    backup::remove_abandoned_temporaries(paths.DB_PATH);
    bookfile::remove_abandoned_copies(QDir::tempPath());
    ensure_indexes(dialogs, paths.DB_PATH);
    // The first start of each day keeps a snapshot, unless the database is as the newest one
    // holds it; it is taken once the window is up, and failing to is no reason not to start.
    DailySnapshot daily_snapshot(paths.DB_PATH, dialogs);
    App app(ViewContext{paths.DB_PATH, &dialogs});
    daily_snapshot.start_after_paint(&app);
    app.show();
    // The month sums behind every report, then the text index, are read on the kept caches'
    // worker once the window is up; it stops when the program quits.
    auto& caches = storage::KeptCaches::instance();
    caches.set_background(true);
    reports::MonthSumsCache::instance().prepare(paths.DB_PATH);
    search::TextIndex::instance().prepare(paths.DB_PATH);
    const int status = QApplication::exec();
    caches.set_background(false);
    return status;
}
