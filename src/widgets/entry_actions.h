#pragma once

#include "bookkeeping/ids.h"
#include "journal/entry_copy.h"
#include "widgets/view_context.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

// Adds "複製して新規作成" and "逆仕訳を作成" to menu, calling on_copy with the kind chosen.
void add_copy_actions(QMenu* menu, const std::function<void(journal::CopyKind)>& on_copy);

// The entry whose card lies under at, in area's coordinates: a card carries its entry's id in its
// "entry_id" property.
std::optional<EntryId> entry_at(QWidget* area, const QPoint& at);

// Today as the editor writes dates.
QString today_text();

// The editor's content for a new entry made from the entry and dated today; none once the user
// has been told why it cannot be made.
std::optional<journal::EntryDraft> load_copy(QWidget* owner, const ViewContext& ctx, EntryId id,
                                             journal::CopyKind kind);
