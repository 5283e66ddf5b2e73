#include "importing/ui/import_entry_points.h"

#include "importing/ui/import_window.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

namespace importing {

namespace {

// The window open for a view, found again by its parent; one per view.
ImportWindow* open_window(QWidget* view) {
    return view->findChild<ImportWindow*>(QStringLiteral("ImportWindow"),
                                          Qt::FindDirectChildrenOnly);
}

}  // namespace

void start_import(QWidget* view, const ViewContext& ctx, OptionalBookId book,
                  const std::function<void()>& on_imported) {
    if (!book) return;
    if (ImportWindow* window = open_window(view)) {
        window->raise();
        window->activateWindow();
        return;
    }
    const auto path =
        ctx.dialogs->open_file(view, QStringLiteral("開く"),
                               {{QStringLiteral("CSVファイル"), QStringLiteral("*.csv")},
                                {QStringLiteral("テキストファイル"), QStringLiteral("*.txt *.tsv")},
                                {QStringLiteral("すべてのファイル"), QStringLiteral("*.*")}});
    if (!path || path->isEmpty()) return;
    ImportWindow::open(view, *book, *path, on_imported, ctx);
}

void add_import_entry_points(QWidget* view, QMenu* menu, const ViewContext& ctx,
                             const std::function<OptionalBookId()>& book,
                             const std::function<void()>& on_imported) {
    const auto run = [view, ctx, book, on_imported] {
        start_import(view, ctx, book(), on_imported);
    };
    QAction* action = menu->addAction(QStringLiteral("CSVから取り込み..."));
    action->setObjectName(QStringLiteral("import_action"));
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+I")));
    QObject::connect(action, &QAction::triggered, view, run);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+I")), view);
    shortcut->setObjectName(QStringLiteral("import_shortcut"));
    QObject::connect(shortcut, &QShortcut::activated, view, run);
}

}  // namespace importing
