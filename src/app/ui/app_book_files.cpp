#include "app/ui/app.h"

#include "bookfile/book_file.h"
#include "widgets/dialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProgressDialog>

namespace {

QList<FileType> book_file_types() {
    return {{QStringLiteral("会計帳簿ファイル"), QStringLiteral("*.accbook")},
            {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}};
}

// A progress box that stays up while the work it shows runs; the work commits as a whole or not
// at all, and while the box is up the main window takes no input, so no second action can start
// halfway through. Work that can be stopped gets a 中止 button, which (like Esc and the close
// box) stops it at its next check; other work cannot be closed.
class BusyBox : public QProgressDialog {
  public:
    BusyBox(QWidget* owner, const QString& label, bool stoppable) : QProgressDialog(owner) {
        setObjectName(QStringLiteral("busy_box"));
        setWindowTitle(QStringLiteral("Plovane"));
        setLabelText(label);
        if (stoppable) {
            setCancelButtonText(QStringLiteral("中止"));
        } else {
            setCancelButton(nullptr);
        }
        stoppable_ = stoppable;
        setWindowModality(Qt::ApplicationModal);
        setMinimumDuration(400);
        setAutoReset(false);
        setAutoClose(false);
        setRange(0, 0);
    }

    // Updates the box now and then and lets the windows repaint; false once 中止 was pressed.
    bookfile::StoppableProgress callback() {
        return [this](std::int64_t done, std::int64_t total) {
            if (clock_.isValid() && clock_.elapsed() < 50 && !(total > 0 && done >= total)) {
                return !wasCanceled();
            }
            clock_.start();
            if (total > 0) {
                setRange(0, 1000);
                setValue(static_cast<int>(done * 1000 / total));
            } else {
                setRange(0, 0);
                setValue(0);
            }
            // Until the box is up it blocks nothing, so input waits for the work to end.
            QCoreApplication::processEvents(isVisible() ? QEventLoop::AllEvents
                                                        : QEventLoop::ExcludeUserInputEvents);
            return !wasCanceled();
        };
    }

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (stoppable_) {
            QProgressDialog::closeEvent(event);
        } else {
            event->ignore();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            if (stoppable_) cancel();
            return;
        }
        QProgressDialog::keyPressEvent(event);
    }

  private:
    bool stoppable_ = false;
    QElapsedTimer clock_;
};

}  // namespace

void App::_on_open() {
    const auto path = ctx_.dialogs->open_file(this, QStringLiteral("開く"), book_file_types());
    if (!path) {
        ctx_.dialogs->diagnostic(QStringLiteral("ファイル選択がキャンセルされました。"));
        return;
    }
    QString name;
    {
        BusyBox busy(this, QStringLiteral("帳簿ファイルを読み込んでいます..."), true);
        const auto confirm = [this, &busy](const QString& book_name) {
            busy.hide();
            const bool yes = ctx_.dialogs->ask_yes_no(
                this, QStringLiteral("上書き確認"),
                QStringLiteral("アプリ内に同じ名前の帳簿「%1」が既に存在します。ファイルの内容で"
                               "上書きしますか？この操作は元に戻せません。")
                    .arg(book_name),
                true);
            if (yes) busy.show();
            return yes;
        };
        const auto opened = bookfile::open_book_file(ctx_.db_path, *path, confirm, busy.callback());
        busy.hide();
        if (!opened) {
            report(*ctx_.dialogs, this, opened.failure());
            return;
        }
        if (!*opened) return;
        name = (*opened)->name;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("帳簿「%1」を正常にインポートしました。").arg(name));
    reload_book_selector(name);
    switch_book(name);
    update_book_creation_widgets();
}

void App::_on_save_as() {
    // A book file always holds a book; with none there is nothing to write.
    if (!current_book_id) {
        ctx_.dialogs->message(nullptr, MessageKind::warning, QStringLiteral("エラー"),
                              QStringLiteral("保存対象の帳簿がありません。"));
        return;
    }
    const auto path = ctx_.dialogs->save_file(this, QStringLiteral("名前を付けて保存"),
                                              book_file_types(), QStringLiteral(".accbook"));
    if (!path) {
        ctx_.dialogs->diagnostic(QStringLiteral("保存がキャンセルされました。"));
        return;
    }
    const QString name = current_book_name;
    bookkeeping::Status saved = bookkeeping::Done{};
    {
        BusyBox busy(this, QStringLiteral("帳簿ファイルを保存しています..."), false);
        const auto progress = busy.callback();
        saved = bookfile::save_book(
            ctx_.db_path, *current_book_id, name, *path,
            [&progress](std::int64_t done, std::int64_t total) { progress(done, total); });
    }
    if (!saved) {
        report(*ctx_.dialogs, nullptr, saved.failure());
        return;
    }
    ctx_.dialogs->message(nullptr, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("帳簿「%1」が正常に保存されました。").arg(name));
}
