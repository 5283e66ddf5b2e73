/*
 * Shows a book's stored entry templates in a window that filters them by name, previews the chosen
 * one, and applies, renames or deletes it. reload() fills templates_ from the store,
 * show_matches() turns the typed text into shown_, the positions in templates_ behind the visible
 * rows, and selected() goes back from the current row through shown_ to a template. Typing filters
 * what is already loaded, while a rename or delete goes to the store and then reloads. Whenever
 * templates_ changes, shown_ must be rebuilt from it, or its positions point at the wrong
 * templates.
 */
#include "templates/ui/template_list_window.h"

#include "templates/template_list.h"
#include "widgets/dialogs.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStringListModel>
#include <QVBoxLayout>

// Qt::Window keeps this a separate window although master is its parent, so it is destroyed with
// master at the latest. ctx is copied, but the dialogs it points to must outlive the window.
TemplateListWindow::TemplateListWindow(
    QWidget* master, BookId book_id_,
    std::function<void(const templates::TemplateContent&)> on_apply_, const ViewContext& ctx)
    : QWidget(master, Qt::Window),
      book_id(book_id_),
      on_apply(std::move(on_apply_)),
      ctx_(ctx),
      path_(templates::templates_path(ctx.db_path)) {
    setObjectName(QStringLiteral("TemplateListWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("仕訳テンプレート"));
    resize(560, 480);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 15, 20, 15);
    column->setSpacing(8);

    build_name_row(column);
    build_list(column);
    build_buttons(column);
    // The signals and keys connect to widgets made by the build methods, so those run first;
    // reload() comes last because it fills the finished list.
    wire_signals();
    wire_keys();

    reload();
    name_entry->setFocus();
}

void TemplateListWindow::build_name_row(QVBoxLayout* column) {
    auto* name_row = new QHBoxLayout;
    auto* name_label = new QLabel(QStringLiteral("名前:"), this);
    name_row->addWidget(name_label);
    name_entry = new QLineEdit(this);
    name_entry->setObjectName(QStringLiteral("name_entry"));
    name_entry->setPlaceholderText(QStringLiteral("名前の一部を入力すると絞り込みます"));
    name_entry->setClearButtonEnabled(true);
    name_entry->setAccessibleName(QStringLiteral("テンプレート名"));
    name_label->setBuddy(name_entry);
    name_row->addWidget(name_entry, 1);
    column->addLayout(name_row);
}

// The templates and, below them, a preview of the chosen one.
void TemplateListWindow::build_list(QVBoxLayout* column) {
    template_list = new QListView(this);
    template_list->setObjectName(QStringLiteral("template_list"));
    template_list->setAccessibleName(QStringLiteral("テンプレート"));
    // Rows of a QStringListModel are editable, so a double-click would otherwise open an editor
    // that changes the shown name and not the stored one.
    template_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    template_list->setSelectionMode(QAbstractItemView::SingleSelection);
    template_list->setUniformItemSizes(true);
    list_model = new QStringListModel(this);
    list_model->setObjectName(QStringLiteral("list_model"));
    template_list->setModel(list_model);
    column->addWidget(template_list, 1);

    preview_label = new QLabel(this);
    preview_label->setObjectName(QStringLiteral("preview_label"));
    // Template texts are typed by users; as plain text, a "<b>" in one is shown and not taken as
    // markup.
    preview_label->setTextFormat(Qt::PlainText);
    preview_label->setWordWrap(true);
    // Three lines of text plus the 5 pixels of margin above and below, so that short previews do
    // not make the list jump in height.
    preview_label->setMinimumHeight(preview_label->fontMetrics().lineSpacing() * 3 + 10);
    preview_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    theme::style_panel(preview_label);
    preview_label->setContentsMargins(8, 5, 8, 5);
    column->addWidget(preview_label);
}

void TemplateListWindow::build_buttons(QVBoxLayout* column) {
    rename_button = new QPushButton(QStringLiteral("名前の変更..."), this);
    rename_button->setObjectName(QStringLiteral("rename_button"));
    delete_button = new QPushButton(QStringLiteral("削除"), this);
    delete_button->setObjectName(QStringLiteral("delete_button"));
    apply_button = new QPushButton(QStringLiteral("作成"), this);
    apply_button->setObjectName(QStringLiteral("apply_button"));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    for (auto* button : {rename_button, delete_button}) {
        button->setMinimumWidth(100);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    apply_button->setMinimumWidth(120);
    buttons->addWidget(apply_button);
    // Outside a QDialog, Enter presses a focused push button only when it is an auto-default one.
    for (auto* button : {rename_button, delete_button, apply_button})
        button->setAutoDefault(true);
    column->addLayout(buttons);
}

void TemplateListWindow::wire_signals() {
    // Typing chooses the best match, the first row, so that Enter takes what the name names.
    connect(name_entry, &QLineEdit::textChanged, this, [this] { show_matches(std::nullopt); });
    connect(template_list, &QListView::activated, this, [this] { apply_selected(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply_selected(); });
    connect(rename_button, &QPushButton::clicked, this, [this] { rename_selected(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_selected(); });
    // setModel() in build_list() creates the selection model, so connecting any earlier would find
    // none or one later replaced.
    connect(template_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { show_preview(); });
}

void TemplateListWindow::wire_keys() {
    // Up, Down and Delete: eventFilter().
    name_entry->installEventFilter(this);
    template_list->installEventFilter(this);
    connect(name_entry, &QLineEdit::returnPressed, this, [this] { apply_selected(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto* rename_key = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(rename_key, &QShortcut::activated, this, [this] { rename_selected(); });

    QWidget::setTabOrder(name_entry, template_list);
}

// Up and Down in the name field walk the list, so that typing, choosing and Enter need no mouse;
// Delete in the list deletes.
bool TemplateListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == name_entry && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            const int rows = list_model->rowCount();
            if (rows > 0) {
                const int current = template_list->currentIndex().row();
                const int step = key->key() == Qt::Key_Up ? -1 : 1;
                // The first key press without a current row takes row 0; after that the step stops
                // at the ends. With 3 rows, Down on row 2 gives clamp(3, 0, 2) = 2.
                const int next = std::clamp(current < 0 ? 0 : current + step, 0, rows - 1);
                template_list->setCurrentIndex(list_model->index(next));
            }
            // Swallowed even when the list is empty, so the key has no second effect in the name
            // field.
            return true;
        }
        if (watched == template_list && key->key() == Qt::Key_Delete &&
            key->modifiers() == Qt::NoModifier) {
            delete_selected();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The returned function captures this window, so it must not be called after the window is gone.
templates::DamageNotice TemplateListWindow::damage_notice() {
    return [this](const bookkeeping::Failure& failure) { report(*ctx_.dialogs, this, failure); };
}

// Read anew for each operation and not kept in a member: the store tells books of one id apart by
// name, so a key from before a book was renamed would no longer match.
std::optional<templates::BookKey> TemplateListWindow::book_key() {
    auto key = templates::book_key(ctx_.db_path, book_id);
    if (!key) {
        report(*ctx_.dialogs, this, key.failure());
        return std::nullopt;
    }
    return *key;
}

void TemplateListWindow::reload() {
    const auto* chosen = selected();
    // The id is copied out because clear() below invalidates the pointer that selected() returned.
    const auto keep = chosen ? std::optional(chosen->id) : std::nullopt;
    templates_.clear();
    if (const auto key = book_key()) {
        auto listed = templates::list_templates(path_, *key, damage_notice());
        if (!listed) {
            report(*ctx_.dialogs, this, listed.failure());
        } else {
            templates_ = std::move(*listed);
        }
    }
    // Runs after a failure too, so that shown_ and the list are emptied along with templates_.
    show_matches(keep);
}

// Filters templates_ by the name field and makes one row current: the template with the id in
// keep, or the first row when keep is empty, filtered out or deleted.
void TemplateListWindow::show_matches(std::optional<templates::TemplateId> keep) {
    shown_ = templates::matching_templates(templates_, name_entry->text());
    QStringList names;
    int keep_row = 0;
    for (std::size_t row = 0; row < shown_.size(); ++row) {
        const auto& t = templates_[shown_[row]];
        names << t.name;
        if (keep && t.id == *keep) keep_row = static_cast<int>(row);
    }
    // Resetting the model drops the current row without a currentChanged signal, so a row is
    // chosen again and show_preview() is called outright; with no rows left, nothing else would
    // update the preview and buttons.
    list_model->setStringList(names);
    if (!names.isEmpty()) template_list->setCurrentIndex(list_model->index(keep_row));
    show_preview();
}

// The buttons are enabled only while a template is chosen, but Enter, F2 and Delete do not go
// through them, which is why the methods they call test selected() again.
void TemplateListWindow::show_preview() {
    const bool any = selected() != nullptr;
    apply_button->setEnabled(any);
    rename_button->setEnabled(any);
    delete_button->setEnabled(any);
    if (any) {
        preview_label->setText(templates::template_summary(selected()->content));
    } else if (templates_.empty()) {
        preview_label->setText(
            QStringLiteral("テンプレートはまだありません。仕訳の入力画面で Ctrl+T を押すと、"
                           "入力中の摘要と明細をテンプレートとして保存できます。"));
    } else {
        preview_label->setText(QStringLiteral("この名前に合うテンプレートはありません。"));
    }
}

// The row is -1 when nothing is current. With shown_ = {0, 3}, row 1 leads to templates_[3]. The
// pointer is good only until templates_ is next filled.
const templates::EntryTemplate* TemplateListWindow::selected() const {
    const int row = template_list->currentIndex().row();
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return nullptr;
    return &templates_[shown_[static_cast<std::size_t>(row)]];
}

// Closing comes first, so the window is already out of the way when on_apply runs.
void TemplateListWindow::apply_selected() {
    const auto* chosen = selected();
    if (!chosen) return;
    // A copy, so that what on_apply receives does not depend on templates_, which goes with the
    // window.
    const templates::TemplateContent content = chosen->content;
    // With WA_DeleteOnClose, close() hides the window and leaves its deletion to the event loop,
    // so on_apply can still be read on the next line.
    close();
    if (on_apply) on_apply(content);
}

void TemplateListWindow::rename_selected() {
    const auto* chosen = selected();
    if (!chosen) return;
    const templates::TemplateId id = chosen->id;
    const auto name = ctx_.dialogs->get_text(
        this, QStringLiteral("テンプレート名の変更"),
        QStringLiteral("「%1」の新しい名前:").arg(chosen->name), chosen->name);
    // None means the dialog was cancelled. An empty name is not caught here but goes to the store,
    // which refuses it.
    if (!name) return;
    const auto key = book_key();
    if (!key) return;
    const auto renamed = templates::rename_template(path_, *key, id, *name, damage_notice());
    if (!renamed) report(*ctx_.dialogs, this, renamed.failure());
    // Also after a refusal, so the list shows what is really stored. The renamed template stays
    // chosen if its new name still matches the typed text.
    reload();
}

void TemplateListWindow::delete_selected() {
    const auto* chosen = selected();
    if (!chosen) return;
    // The store deletes by id, taken before the question is asked, so the call below does not use
    // the pointer into templates_.
    const templates::TemplateId id = chosen->id;
    if (!ctx_.dialogs->ask_yes_no(
            this, QStringLiteral("テンプレートの削除"),
            QStringLiteral("テンプレート「%1」を削除してもよろしいですか？").arg(chosen->name),
            false))
        return;
    const auto key = book_key();
    if (!key) return;
    const auto deleted = templates::delete_template(path_, *key, id, damage_notice());
    if (!deleted) report(*ctx_.dialogs, this, deleted.failure());
    // The deleted id is no longer found, so the first row becomes the chosen one; after a failed
    // delete the template stays chosen.
    reload();
}
