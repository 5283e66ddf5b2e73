/*
 * Deletes a journal entry once the user has agreed, then reports the outcome through the context's
 * dialogs.
 */
#include "widgets/entry_deletion.h"

#include "journal/journal_store.h"
#include "widgets/dialogs.h"
#include "widgets/view_context.h"

bool confirm_and_delete_entry(QWidget* owner, const ViewContext& ctx, BookId book, EntryId entry_id,
                              const QString& question) {
    // A refusal and a failed deletion both return false; only the failure shows a further box, so
    // callers need not tell them apart.
    if (!ctx.dialogs->ask_yes_no(owner, QStringLiteral("仕訳の削除"), question, false))
        return false;
    const auto deleted = journal::delete_entry(ctx.db_path, book, entry_id);
    if (!deleted) {
        report(*ctx.dialogs, owner, deleted.failure());
        return false;
    }
    ctx.dialogs->message(owner, MessageKind::information, QStringLiteral("成功"),
                         QStringLiteral("仕訳が正常に削除されました。"));
    return true;
}
