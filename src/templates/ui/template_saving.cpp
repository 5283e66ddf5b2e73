/*
 * Turns the draft in the entry editor into a stored template by way of a few dialogs. Content,
 * book and name are settled in that order, and a failure or a cancelled dialog ends the work
 * before anything is saved.
 */
#include "templates/ui/template_saving.h"

#include "templates/template_store.h"
#include "widgets/dialogs.h"

#include <algorithm>

void save_draft_as_template(QWidget* owner, const ViewContext& ctx, BookId book,
                            const journal::EntryDraft& draft, const QStringList& account_labels) {
    const templates::TemplateContent content =
        templates::template_from_draft(draft, account_labels);
    // Refused before a name is asked for nothing.
    if (const auto filled = templates::check_template_content(content); !filled) {
        report(*ctx.dialogs, owner, filled.failure());
        return;
    }
    const auto key = templates::book_key(ctx.db_path, book);
    if (!key) {
        report(*ctx.dialogs, owner, key.failure());
        return;
    }
    const QString title = QStringLiteral("テンプレートとして保存");
    const auto typed = ctx.dialogs->get_text(owner, title, QStringLiteral("テンプレート名:"));
    if (!typed) return;
    // Trimmed here as the store does it, so that the comparison below sees the name as it would be
    // stored.
    const QString name = typed->trimmed();
    const QString path = templates::templates_path(ctx.db_path);
    const templates::DamageNotice notice = [&](const bookkeeping::Failure& failure) {
        report(*ctx.dialogs, owner, failure);
    };
    // Replacing needs the user's consent. If the name becomes taken after the list was read,
    // save_template() still refuses it.
    auto if_taken = templates::IfNameTaken::refuse;
    // An empty name skips the lookup and is left for save_template() to refuse, which gives the
    // user its message.
    if (!name.isEmpty()) {
        const auto listed = templates::list_templates(path, *key, notice);
        if (!listed) {
            report(*ctx.dialogs, owner, listed.failure());
            return;
        }
        // The match is exact, so names differing only in case count as different.
        const bool taken = std::any_of(listed->begin(), listed->end(),
                                       [&](const auto& t) { return t.name == name; });
        if (taken) {
            if (!ctx.dialogs->ask_yes_no(
                    owner, title,
                    QStringLiteral("「%1」という名前のテンプレートは既にあります。"
                                   "内容を置き換えますか？")
                        .arg(name),
                    false))
                return;
            if_taken = templates::IfNameTaken::replace;
        }
    }
    const auto saved = templates::save_template(path, *key, name, content, if_taken, notice);
    if (!saved) {
        report(*ctx.dialogs, owner, saved.failure());
        return;
    }
    ctx.dialogs->message(owner, MessageKind::information, QStringLiteral("成功"),
                         QStringLiteral("テンプレート「%1」を保存しました。").arg(name));
}
