/*
 * Runs the snapshot as a busy task and turns its outcome into one answer for the caller: go on, or
 * stop.
 */
#include "backup/ui/snapshot_before.h"

#include "widgets/dialogs.h"

bool snapshot_before(QWidget* owner, const ViewContext& ctx, backup::Reason reason,
                     backup::Prune prune) {
    const auto taken = run_busy_for(
        *ctx.dialogs, owner, QStringLiteral("バックアップを作成しています..."), Stoppable::no,
        [&](const bookkeeping::Progress& progress) {
            return backup::take_snapshot(ctx.db_path, reason, backup::now(), progress, prune);
        });
    // An empty result means stop, without a question; only a snapshot that ran and failed leads to
    // the yes/no choice.
    if (!taken) return false;
    if (*taken) return true;
    return ctx.dialogs->ask_yes_no(owner, QStringLiteral("バックアップ確認"),
                                   QStringLiteral("バックアップを作成できませんでした。\n%1\n\n"
                                                  "バックアップなしで続けますか？")
                                       .arg(taken->failure().text),
                                   true);
}
