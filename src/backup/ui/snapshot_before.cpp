#include "backup/ui/snapshot_before.h"

#include "widgets/dialogs.h"

bool snapshot_before(QWidget* owner, const ViewContext& ctx, backup::Reason reason,
                     backup::Prune prune) {
    bookkeeping::Result<QString> taken = QString();
    ctx.dialogs->run_busy(owner, QStringLiteral("バックアップを作成しています..."), Stoppable::no,
                          [&](BusyProgress& busy) {
                              taken = backup::take_snapshot(
                                  ctx.db_path, reason, backup::now(),
                                  [&busy](std::int64_t done, std::int64_t total) {
                                      return busy.advance(done, total);
                                  },
                                  prune);
                          });
    if (taken) return true;
    return ctx.dialogs->ask_yes_no(owner, QStringLiteral("バックアップ確認"),
                                   QStringLiteral("バックアップを作成できませんでした。\n%1\n\n"
                                                  "バックアップなしで続けますか？")
                                       .arg(taken.failure().text),
                                   true);
}
