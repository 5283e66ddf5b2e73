#include "app/ui/app.h"
#include "backup/snapshots.h"
#include "storage/database.h"
#include "storage/paths.h"
#include "widgets/qt_dialogs.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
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

// Start-up work that can take a while on a large database shows a box once it has taken more
// than half a second. No window exists yet, so processing events here cannot reach the database.
class StartupProgress {
  public:
    explicit StartupProgress(QString label) : label_(std::move(label)) { clock_.start(); }

    void operator()() {
        if (!box_) {
            if (clock_.elapsed() < 500) return;
            box_ = std::make_unique<QProgressDialog>(label_, QString(), 0, 0);
            box_->setWindowTitle(QStringLiteral("Plovane"));
            box_->setMinimumDuration(0);
            box_->show();
        }
        QCoreApplication::processEvents();
    }

  private:
    QString label_;
    QElapsedTimer clock_;
    std::unique_ptr<QProgressDialog> box_;
};

// A database made elsewhere may lack our indexes; building them on a large book takes a while.
void ensure_indexes(const QString& db_path) {
    StartupProgress progress(
        QStringLiteral("データベースの索引を作成しています。しばらくお待ちください。"));
    const auto status = storage::ensure_indexes(db_path, [&] { progress(); });
    if (!status) storage::print_line(status.failure().text);
}

// The first start of each day keeps a snapshot; failing to is no reason not to start.
void take_daily_snapshot(const QString& db_path) {
    const QDateTime now = QDateTime::currentDateTime();
    if (!QFileInfo::exists(db_path) || backup::has_daily_snapshot(db_path, now.date())) return;
    StartupProgress progress(QStringLiteral("バックアップを作成しています..."));
    const auto taken = backup::take_snapshot(db_path, backup::Reason::daily, now,
                                             [&](std::int64_t, std::int64_t) { progress(); });
    if (!taken) storage::print_line(QStringLiteral("DBエラー: ") + taken.failure().text);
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
    ensure_indexes(paths.DB_PATH);
    take_daily_snapshot(paths.DB_PATH);
    QtDialogs dialogs;
    App app(ViewContext{paths.DB_PATH, &dialogs});
    app.show();
    return QApplication::exec();
}
