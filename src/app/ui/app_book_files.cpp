/*
 * Opens and saves book files from the main window. An open asks for a path, imports under a busy
 * box with a confirm callback that can refuse an overwrite, then refreshes the selector, switches
 * to the imported book and updates the creation widgets. A save writes the current book to a
 * chosen path and changes nothing in the window. Both return early when no path is picked, and
 * both keep the BusyBox in an inner block so it is gone before the success message.
 */
#include "app/ui/app.h"

#include "bookfile/book_file.h"
#include "widgets/busy_box.h"
#include "widgets/dialogs.h"

namespace {

QList<FileType> book_file_types() {
    return {{QStringLiteral("会計帳簿ファイル"), QStringLiteral("*.accbook")},
            {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}};
}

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
        // Called from inside open_book_file. The busy box is hidden so it does not cover the
        // question, and comes back only when the import goes on; a false answer leaves it hidden.
        const auto confirm = [this, &busy](const QString& book_name) {
            busy.hide();
            const bool yes = ctx_.dialogs->ask_yes_no(
                this, QStringLiteral("上書き確認"),
                QStringLiteral("アプリ内に同じ名前の帳簿「%1」が既に存在します。ファイルの内容で"
                               "上書きしますか？この操作は元に戻せません。")
                    .arg(book_name),
                true);
            // The book about to be replaced is kept first, so a mistaken はい can be undone.
            if (!yes || !snapshot_before(backup::Reason::before_replace)) return false;
            busy.show();
            return true;
        };
        const auto opened = bookfile::open_book_file(ctx_.db_path, *path, confirm, busy.callback());
        busy.hide();
        if (!opened) {
            report(*ctx_.dialogs, this, opened.failure());
            return;
        }
        // A result without a failure can still hold no book. The selector and the current book
        // then stay as they are.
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
    // One copy serves both the file and the closing message, so the two name the same book even if
    // current_book_name changes in between.
    const QString name = current_book_name;
    bookkeeping::Status saved = bookkeeping::Done{};
    {
        BusyBox busy(this, QStringLiteral("帳簿ファイルを保存しています..."), false);
        const auto progress = busy.callback();
        // The wrapper returns nothing, so whatever progress answers does not reach save_book.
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
