/*
 * Offers copying and reversal in a menu, finds the entry under a point, and loads the copy as a
 * draft. The menu passes on only the kind chosen, so load_copy needs the entry's id from
 * elsewhere, such as entry_at.
 */
#include "widgets/entry_actions.h"

#include "bookkeeping/date_text.h"
#include "widgets/dialogs.h"

#include <QAction>
#include <QDate>
#include <QMenu>
#include <QWidget>

void add_copy_actions(QMenu* menu, const std::function<void(journal::CopyKind)>& on_copy) {
    QAction* duplicate = menu->addAction(QStringLiteral("複製して新規作成"));
    duplicate->setObjectName(QStringLiteral("duplicate_action"));
    // The lambda holds its own copy of on_copy, since the action fires after this call returns;
    // with menu as context, the connection ends with the menu.
    QObject::connect(duplicate, &QAction::triggered, menu,
                     [on_copy] { on_copy(journal::CopyKind::duplicate); });
    QAction* reverse = menu->addAction(QStringLiteral("逆仕訳を作成"));
    reverse->setObjectName(QStringLiteral("reverse_action"));
    QObject::connect(reverse, &QAction::triggered, menu,
                     [on_copy] { on_copy(journal::CopyKind::reverse); });
}

std::optional<EntryId> entry_at(QWidget* area, const QPoint& at) {
    // childAt gives the deepest widget, often a label inside a card, so the walk climbs parents
    // until one carries the id. It stops before area itself, whose own property is never read.
    for (QWidget* w = area->childAt(at); w && w != area; w = w->parentWidget()) {
        const QVariant id = w->property("entry_id");
        if (id.isValid()) return EntryId{id.toLongLong()};
    }
    return std::nullopt;
}

QString today_text() {
    return bookkeeping::to_date_text(QDate::currentDate());
}

std::optional<journal::EntryDraft> load_copy(QWidget* owner, const ViewContext& ctx, EntryId id,
                                             journal::CopyKind kind) {
    auto draft = journal::load_entry_copy(ctx.db_path, id, kind, today_text());
    // The failure is reported here, so a caller getting none has nothing left to tell the user.
    if (!draft) {
        report(*ctx.dialogs, owner, draft.failure());
        return std::nullopt;
    }
    return std::move(*draft);
}
