/*
 * Takes a journal, a ledger or a trial balance from the window to a PDF file. An export checks
 * that there is something to print, gets the book's name, asks for a path, sets up a row source
 * and passes it to write_with_progress, whose outcome goes to tell_written. An empty optional
 * returned along the way means that the user cancelled or has already been told of the failure, so
 * the caller just returns. The entry point functions know nothing of reports and only connect a
 * view to the run they are given.
 */
#include "pdf/ui/pdf_export.h"

#include "bookkeeping/date_text.h"
#include "bookkeeping/file_name.h"
#include "pdf/report_rows.h"
#include "pdf/ui/pdf_document.h"
#include "reports/ledger.h"
#include "reports/trial_balance.h"
#include "storage/owned_files.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <QShortcut>

namespace pdf {

namespace {

QList<FileType> pdf_file_types() {
    return {{QStringLiteral("PDFファイル"), QStringLiteral("*.pdf")},
            {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}};
}

void nothing_to_print(QWidget* owner, const ViewContext& ctx, const QString& text) {
    ctx.dialogs->message(owner, MessageKind::warning, QStringLiteral("エクスポートエラー"), text);
}

// Writes the file with progress; a failure is told at once.
std::optional<Outcome> write_with_progress(QWidget* owner, const ViewContext& ctx,
                                           const QString& path, const ReportHeader& header,
                                           RowSource& rows) {
    // Taken once before the work, so an export that runs past midnight still carries a single
    // date.
    const QString today = bookkeeping::to_date_text(QDate::currentDate());
    bookkeeping::Result<Outcome> written = Outcome::stopped;
    // The work fills written and uses the parameters by reference, so it has to be over when
    // run_busy returns.
    ctx.dialogs->run_busy(
        owner, QStringLiteral("PDFを出力しています..."), Stoppable::yes, [&](BusyProgress& busy) {
            written = write_report_pdf(ctx.db_path, path, header, rows, today,
                                       [&busy](std::int64_t done, std::int64_t total) {
                                           // The answer goes back to the writer, which stops when
                                           // told to.
                                           return busy.advance(done, total);
                                       });
        });
    if (!written) {
        report(*ctx.dialogs, owner, written.failure());
        return std::nullopt;
    }
    return *written;
}

void tell_written(QWidget* owner, const ViewContext& ctx, std::optional<Outcome> outcome,
                  const QString& path, const QString& done_text) {
    // An empty optional compares unequal to written, so a failure, already reported, and a stop by
    // the user both end here without a message.
    if (outcome != Outcome::written) return;
    ctx.dialogs->message(owner, MessageKind::information, QStringLiteral("成功"),
                         done_text + QStringLiteral(":\n") + path);
}

// Having no book is not a failure and gives an empty name, so a ledger or trial balance can still
// be printed. None means that the name could not be read and the user knows.
std::optional<QString> book_name(QWidget* owner, const ViewContext& ctx, OptionalBookId book) {
    if (!book) return QString();
    auto name = read_book_name(ctx.db_path, *book);
    if (!name) {
        report(*ctx.dialogs, owner, name.failure());
        return std::nullopt;
    }
    return *name;
}

}  // namespace

std::optional<QString> ask_pdf_path(QWidget* owner, const ViewContext& ctx,
                                    const QString& dialog_title, const QString& proposed_name) {
    auto path = ctx.dialogs->save_file(owner, dialog_title, pdf_file_types(),
                                       QStringLiteral(".pdf"), proposed_name);
    if (!path) return std::nullopt;
    // The file takes the chosen name's place when complete, so a file the program owns is
    // refused before the long read; the writer asks again.
    const storage::ExportTarget target = storage::export_target(*path, ctx.db_path);
    if (!target.refusal.isEmpty()) {
        ctx.dialogs->message(
            owner, MessageKind::error, QStringLiteral("エクスポートエラー"),
            QStringLiteral("PDFファイルの書き込み中にエラーが発生しました: ") + target.refusal);
        return std::nullopt;
    }
    return path;
}

// Needs the book itself, not just its name, because the rows come from the database while the
// other two exports print a result already in memory.
void export_journal_pdf(QWidget* owner, const ViewContext& ctx, OptionalBookId book) {
    if (!book) {
        nothing_to_print(owner, ctx, QStringLiteral("エクスポートする帳簿が選択されていません。"));
        return;
    }
    const auto name = book_name(owner, ctx, book);
    if (!name) return;
    const auto path = ask_pdf_path(
        owner, ctx, QStringLiteral("仕訳帳をPDFに出力"),
        bookkeeping::report_file_name(*name, {QStringLiteral("仕訳帳")}, QStringLiteral(".pdf")));
    if (!path) return;
    // Opened only now: its snapshot keeps other copies of the program from writing meanwhile.
    auto rows = JournalRows::open(ctx.db_path, *book);
    if (!rows) {
        report(*ctx.dialogs, owner, rows.failure());
        return;
    }
    // One dereference reaches the pointer inside the result, two the row source it owns, which
    // must stay alive until the writer returns.
    const auto outcome = write_with_progress(owner, ctx, *path, (*rows)->header(), **rows);
    // The snapshot ends before the box waits for the user.
    rows->reset();
    tell_written(owner, ctx, outcome, *path, QStringLiteral("仕訳帳をPDFに出力しました"));
}

// Prints the ledger passed in without reading it anew. It is held by reference across the dialogs,
// so the caller must keep it alive and unchanged until this returns.
void export_ledger_pdf(QWidget* owner, const ViewContext& ctx, OptionalBookId book,
                       const std::optional<reports::Ledger>& shown) {
    if (!shown) {
        nothing_to_print(owner, ctx,
                         QStringLiteral("PDFに出力する元帳がありません。「表示」で元帳を表示して"
                                        "から出力してください。"));
        return;
    }
    const auto name = book_name(owner, ctx, book);
    if (!name) return;
    const auto path = ask_pdf_path(
        owner, ctx, QStringLiteral("%1 総勘定元帳をPDFに出力").arg(shown->account_name),
        bookkeeping::report_file_name(*name, {QStringLiteral("総勘定元帳"), shown->account_name},
                                      QStringLiteral(".pdf")));
    if (!path) return;
    LedgerRows rows(*shown);
    // The write is an argument here, so it finishes before tell_written starts; there is no
    // snapshot to end in between.
    tell_written(owner, ctx,
                 write_with_progress(owner, ctx, *path, ledger_header(*shown, *name), rows), *path,
                 QStringLiteral("総勘定元帳をPDFに出力しました"));
}

// Works as the ledger export does: book supplies only the name, the figures come from made.
void export_trial_balance_pdf(QWidget* owner, const ViewContext& ctx, OptionalBookId book,
                              const std::optional<reports::TrialBalance>& made) {
    if (!made) {
        nothing_to_print(owner, ctx,
                         QStringLiteral("PDFに出力する試算表がありません。「作成」で試算表を作成"
                                        "してから出力してください。"));
        return;
    }
    const auto name = book_name(owner, ctx, book);
    if (!name) return;
    const auto path = ask_pdf_path(
        owner, ctx, QStringLiteral("試算表をPDFに出力"),
        bookkeeping::report_file_name(*name, {QStringLiteral("試算表")}, QStringLiteral(".pdf")));
    if (!path) return;
    TrialBalanceRows rows(*made);
    tell_written(owner, ctx,
                 write_with_progress(owner, ctx, *path, trial_balance_header(*made, *name), rows),
                 *path, QStringLiteral("試算表をPDFに出力しました"));
}

void add_pdf_entry_points(QWidget* view, QMenu* menu, const std::function<void()>& run) {
    QAction* action = menu->addAction(QStringLiteral("PDFに出力..."));
    action->setObjectName(QStringLiteral("pdf_action"));
    action->setShortcut(QKeySequence::Print);
    // Both connections copy run and end with the view, so what run captures must live as long as
    // the view.
    QObject::connect(action, &QAction::triggered, view, run);
    auto* shortcut = new QShortcut(QKeySequence::Print, view);
    shortcut->setObjectName(QStringLiteral("pdf_shortcut"));
    QObject::connect(shortcut, &QShortcut::activated, view, run);
}

void add_pdf_entry_points(QWidget* view, const std::function<void()>& run) {
    auto* menu = new QMenu(view);
    menu->setObjectName(QStringLiteral("pdf_menu"));
    add_pdf_entry_points(view, menu, run);
    // Qt emits customContextMenuRequested only under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                     [view, menu](const QPoint& at) { menu->popup(view->mapToGlobal(at)); });
}

}  // namespace pdf
