/*
 * Runs the question, the deletion and the closing message in turn; declining and a failed deletion
 * both return false, and the failure has already been reported by then, so the caller need not
 * show it again.
 */
#include "journal/ui/entry_deletion.h"

#include "journal/journal_store.h"
#include "widgets/dialogs.h"
#include "widgets/view_context.h"

bool confirm_and_delete_entry(QWidget* owner, const ViewContext& ctx, EntryId entry_id) {
    if (!ctx.dialogs->ask_yes_no(owner, QStringLiteral("仕訳の削除"),
                                 QStringLiteral("この仕訳を削除してもよろしいですか？"), false))
        return false;
    const auto deleted = journal::delete_entry(ctx.db_path, entry_id);
    if (!deleted) {
        report(*ctx.dialogs, owner, deleted.failure());
        return false;
    }
    ctx.dialogs->message(owner, MessageKind::information, QStringLiteral("成功"),
                         QStringLiteral("仕訳が正常に削除されました。"));
    return true;
}
