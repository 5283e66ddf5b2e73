/*
 * Carries out the open and the save of a book file, from the file dialog to the closing message.
 * Each picks a path, runs the bookfile call through run_busy_for, and then unwraps the result
 * layer by layer, since a run can end with no result, with a failure or with a value. The open
 * hands the imported book back for the caller to make current; the save returns nothing.
 */
#include "app/ui/book_file_actions.h"

#include "backup/ui/snapshot_before.h"
#include "bookfile/book_file.h"
#include "widgets/dialogs.h"

#include <utility>

namespace {

QList<FileType> book_file_types() {
    return {{QStringLiteral("会計帳簿ファイル"), QStringLiteral("*.accbook")},
            {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}};
}

}  // namespace

BookFileActions::BookFileActions(QWidget* owner, ViewContext ctx)
    : owner_(owner), ctx_(std::move(ctx)) {}

std::optional<books::Book> BookFileActions::open_book_file() {
    Dialogs& dialogs = *ctx_.dialogs;
    const auto path = dialogs.open_file(owner_, QStringLiteral("開く"), book_file_types());
    if (!path) {
        dialogs.diagnostic(QStringLiteral("ファイル選択がキャンセルされました。"));
        return std::nullopt;
    }
    const auto opened = run_busy_for(
        dialogs, owner_, QStringLiteral("帳簿ファイルを読み込んでいます..."), Stoppable::yes,
        [&](BusyProgress& busy) {
            // Runs in the middle of the import, so the question goes through ask_aside of the
            // running progress. The snapshot is tried only after a yes, and a false from it
            // refuses the overwrite just as a no does: the book is never replaced without that
            // step having succeeded.
            const auto confirm = [&](const QString& book_name) {
                return busy.ask_aside([&] {
                    const bool yes = dialogs.ask_yes_no(
                        owner_, QStringLiteral("上書き確認"),
                        QStringLiteral("アプリ内に同じ名前の帳簿「%1」が既に存在します。ファイル"
                                       "の内容で上書きしますか？この操作は元に戻せません。")
                            .arg(book_name),
                        true);
                    // The book about to be replaced is kept first, so a mistaken はい can be
                    // undone.
                    return yes && snapshot_before(owner_, ctx_, backup::Reason::before_replace);
                });
            };
            // The answer of advance is passed back to the import, which is how a stop asked for
            // during this stoppable run can reach it.
            return bookfile::open_book_file(ctx_.db_path, *path, confirm,
                                            [&busy](std::int64_t done, std::int64_t total) {
                                                return busy.advance(done, total);
                                            });
        });
    // Three layers, to be checked in this order because each is dereferenced to reach the next. An
    // empty opened means the run gave no result and ends quietly; a failed *opened is reported
    // here; an empty **opened means no book was brought in. Only past all three are the id and
    // name there to read.
    if (!opened) return std::nullopt;
    if (!*opened) {
        report(dialogs, owner_, opened->failure());
        return std::nullopt;
    }
    if (!**opened) return std::nullopt;
    const books::Book book{(**opened)->id, (**opened)->name};
    dialogs.message(owner_, MessageKind::information, QStringLiteral("成功"),
                    QStringLiteral("帳簿「%1」を正常にインポートしました。").arg(book.name));
    return book;
}

// Its messages have no owner window, unlike every other action's.
void BookFileActions::save_book_file(OptionalBookId book, const QString& name) {
    Dialogs& dialogs = *ctx_.dialogs;
    // A book file always holds a book; with none there is nothing to write.
    if (!book) {
        dialogs.message(nullptr, MessageKind::warning, QStringLiteral("エラー"),
                        QStringLiteral("保存対象の帳簿がありません。"));
        return;
    }
    const auto path = dialogs.save_file(owner_, QStringLiteral("名前を付けて保存"),
                                        book_file_types(), QStringLiteral(".accbook"));
    if (!path) {
        dialogs.diagnostic(QStringLiteral("保存がキャンセルされました。"));
        return;
    }
    // Only two layers here, as a save yields no value: an empty saved ends quietly, a failed
    // *saved is reported. The run is not stoppable, and its progress goes to save_book unchanged.
    const auto saved =
        run_busy_for(dialogs, owner_, QStringLiteral("帳簿ファイルを保存しています..."),
                     Stoppable::no, [&](const bookkeeping::Progress& progress) {
                         return bookfile::save_book(ctx_.db_path, *book, name, *path, progress);
                     });
    if (!saved) return;
    if (!*saved) {
        report(dialogs, nullptr, saved->failure());
        return;
    }
    dialogs.message(nullptr, MessageKind::information, QStringLiteral("成功"),
                    QStringLiteral("帳簿「%1」が正常に保存されました。").arg(name));
}
