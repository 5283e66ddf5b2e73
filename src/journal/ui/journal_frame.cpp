/*
 * Shows a book's journal as pages of cards and leads from there to editing, copying, deleting,
 * searching, exporting and templates. refresh_journal_list() asks page_loader for a page; the
 * loader answers with signals, which start_page(), add_cards() and update_pager() turn into cards
 * and page numbers. A deleted entry, or a change made in the editor, comes back through
 * journal_changed(), which reloads the page and refreshes the search window if there is one.
 * Without a book the frame is still built, but editing, copying, deleting, searching and templates
 * return at once.
 */
#include "journal/ui/journal_frame.h"

#include "accounts/accounts.h"
#include "importing/ui/import_entry_points.h"
#include "journal/journal_csv.h"
#include "journal/journal_page.h"
#include "journal/ui/entry_actions.h"
#include "journal/ui/entry_deletion.h"
#include "journal/ui/entry_opener.h"
#include "journal/ui/journal_card.h"
#include "journal/ui/journal_entry_window.h"
#include "journal/ui/journal_page_loader.h"
#include "pdf/ui/pdf_export.h"
#include "search/ui/journal_search_window.h"
#include "templates/template_store.h"
#include "templates/ui/template_list_window.h"
#include "widgets/dialogs.h"
#include "widgets/raise_or_create.h"
#include "widgets/theme.h"
#include "widgets/view_layout.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

JournalFrame::JournalFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), items_per_page(journal::ITEMS_PER_PAGE), ctx_(ctx) {
    setObjectName(QStringLiteral("JournalFrame"));
    theme::style_transparent(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    QWidget* top_bar = build_top_bar(grid);
    const auto [caption, list_box] = build_entry_list(grid);
    QWidget* pager = build_pager(grid);
    // What the list leaves of the window's height: before the first show, from size hints that
    // know no style-sheet padding yet, so the list is guessed tall rather than short.
    chrome_height_ = top_bar->sizeHint().height() + caption->sizeHint().height() +
                     list_box->contentsMargins().top() + list_box->contentsMargins().bottom() +
                     pager->sizeHint().height();

    build_menus();
    wire_keys();
    build_page_model();
    accounts = load_accounts_from_db();
    entry_window = nullptr;
    // Comes last because it needs page_loader with its signals connected and, for
    // cards_that_fit(), the value of chrome_height_.
    refresh_journal_list();
}

QWidget* JournalFrame::build_top_bar(QGridLayout* grid) {
    new_entry_button = new QPushButton(QStringLiteral("＋ 新規仕訳"), this);
    new_entry_button->setObjectName(QStringLiteral("new_entry_button"));
    new_entry_button->setMinimumWidth(140);
    connect(new_entry_button, &QPushButton::clicked, this,
            [this] { open_journal_entry_window(std::nullopt); });
    export_button = new QPushButton(QStringLiteral("CSVエクスポート"), this);
    export_button->setObjectName(QStringLiteral("export_button"));
    export_button->setMinimumWidth(140);
    connect(export_button, &QPushButton::clicked, this, [this] { export_to_csv(); });
    // Only the buttons are switched off here. The shortcuts stay active without a book, so the
    // methods behind them check book_id themselves.
    new_entry_button->setEnabled(book_id.has_value());
    export_button->setEnabled(book_id.has_value());
    auto* top_bar =
        view_layout::title_bar(this, QStringLiteral("仕訳帳"), {new_entry_button, export_button});
    top_bar->setObjectName(QStringLiteral("top_bar"));
    grid->addWidget(top_bar, 0, 0);
    return top_bar;
}

std::pair<QWidget*, QLayout*> JournalFrame::build_entry_list(QGridLayout* grid) {
    auto* list_panel = new QFrame(this);
    list_panel->setObjectName(QStringLiteral("list_panel"));
    // A lighter ground than the cards, so each card reads as one panel.
    list_panel->setStyleSheet(
        QStringLiteral("QFrame#list_panel { background-color: #F5F5F5; border-radius: 6px; }"));
    auto* list_column = new QVBoxLayout(list_panel);
    list_column->setContentsMargins(0, 0, 0, 0);
    list_column->setSpacing(0);
    auto* caption =
        view_layout::caption(list_panel, QStringLiteral("list_caption"),
                             QStringLiteral("仕訳リスト"), view_layout::CaptionShape::tab);
    list_column->addWidget(caption);
    entry_list = new QScrollArea(list_panel);
    entry_list->setObjectName(QStringLiteral("entry_list"));
    entry_list->setWidgetResizable(true);
    entry_list->setFrameShape(QFrame::NoFrame);
    entry_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    entry_list->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget#list_content { background: transparent; }"));
    entry_list->viewport()->setAutoFillBackground(false);
    list_content_ = new QWidget(entry_list);
    list_content_->setObjectName(QStringLiteral("list_content"));
    list_content_->setAutoFillBackground(false);
    // One sheet for every card: a sheet of each card's own costs a parse and a polish per card.
    list_content_->setStyleSheet(theme::panel_rules(QStringLiteral("entry_card")) +
                                 QStringLiteral("QLabel#summary_label { color: #999999; }") +
                                 theme::button_rules(QStringLiteral("QPushButton#delete_button"),
                                                     QStringLiteral("red"),
                                                     QStringLiteral("darkred")));
    list_layout_ = new QVBoxLayout(list_content_);
    // Cards stand 5 px in from the list's edges and 10 px apart.
    list_layout_->setContentsMargins(5, 5, 5, 5);
    list_layout_->setSpacing(10);
    // Has to stay the last item: add_cards() inserts each card just before it.
    list_layout_->addStretch(1);
    entry_list->setWidget(list_content_);
    list_column->addWidget(entry_list, 1);
    auto* list_box = new QVBoxLayout;
    list_box->setContentsMargins(20, 10, 20, 10);
    list_box->addWidget(list_panel);
    grid->addLayout(list_box, 1, 0);
    return {caption, list_box};
}

QWidget* JournalFrame::build_pager(QGridLayout* grid) {
    auto* pager = new QFrame(this);
    pager->setObjectName(QStringLiteral("pager"));
    theme::style_transparent(pager);
    auto* pager_grid = new QGridLayout(pager);
    pager_grid->setContentsMargins(20, 5, 20, 20);
    pager_grid->setHorizontalSpacing(20);
    // The buttons keep to the edges; the page label takes the width between them.
    pager_grid->setColumnStretch(1, 1);
    prev_button = new QPushButton(QStringLiteral("< 前へ"), pager);
    prev_button->setObjectName(QStringLiteral("prev_button"));
    prev_button->setFixedWidth(100);
    connect(prev_button, &QPushButton::clicked, this, [this] { prev_page(); });
    pager_grid->addWidget(prev_button, 0, 0, Qt::AlignRight);
    page_label = new QLabel(QStringLiteral("1 / 1 ページ"), pager);
    page_label->setObjectName(QStringLiteral("page_label"));
    page_label->setAlignment(Qt::AlignCenter);
    pager_grid->addWidget(page_label, 0, 1);
    next_button = new QPushButton(QStringLiteral("次へ >"), pager);
    next_button->setObjectName(QStringLiteral("next_button"));
    next_button->setFixedWidth(100);
    connect(next_button, &QPushButton::clicked, this, [this] { next_page(); });
    pager_grid->addWidget(next_button, 0, 2, Qt::AlignLeft);
    grid->addWidget(pager, 2, 0);
    return pager;
}

// Entry points beside the fixed layout: a right-click anywhere on the list, and the keys in
// wire_keys().
void JournalFrame::build_menus() {
    list_menu = new QMenu(this);
    list_menu->setObjectName(QStringLiteral("list_menu"));
    connect(list_menu->addAction(QStringLiteral("仕訳を検索...")), &QAction::triggered, this,
            [this] { open_search_window(); });
    connect(list_menu->addAction(QStringLiteral("テンプレートから作成...")), &QAction::triggered,
            this, [this] { open_template_list(); });
    pdf::add_pdf_entry_points(this, list_menu,
                              [this] { pdf::export_journal_pdf(this, ctx_, book_id); });
    importing::add_import_entry_points(
        this, list_menu, ctx_, [this] { return book_id; }, [this] { refresh_journal_list(); });
    card_menu = new QMenu(this);
    card_menu->setObjectName(QStringLiteral("card_menu"));
    add_copy_actions(card_menu, [this](journal::CopyKind kind) {
        // menu_entry is the card under the last right-click. popup() returns at once, so the id
        // has to wait in a member until an action is chosen.
        if (menu_entry) open_entry_copy(*menu_entry, kind);
    });
    card_menu->addSeparator();
    // These are the same action objects, not copies, and the list is read once. list_menu must
    // therefore be complete by now: an item added to it later would be missing from card_menu.
    card_menu->addActions(list_menu->actions());
    // The scroll area and its content each report the point in their own coordinates. The lambda
    // captures area so that entry_at() and mapToGlobal() read the point against the widget it came
    // from.
    for (QWidget* area : {static_cast<QWidget*>(entry_list), list_content_}) {
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(area, &QWidget::customContextMenuRequested, this, [this, area](const QPoint& at) {
            if (!book_id) return;
            // With no card under the pointer menu_entry becomes empty, and the list menu without
            // the copy actions comes up.
            menu_entry = entry_at(area, at);
            (menu_entry ? card_menu : list_menu)->popup(area->mapToGlobal(at));
        });
    }
}

// The view's own keys; the list's menu names the same actions.
void JournalFrame::wire_keys() {
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { open_search_window(); });
    // The entry editor binds the same keys. A shortcut acts within its own window by default, so
    // here they lead to a new entry, while in the editor they fill the one being written.
    auto* from_template = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+T")), this);
    connect(from_template, &QShortcut::activated, this, [this] { open_template_list(); });
}

// The signals are connected before the first load, so those sent from within load() find their
// receivers. page_started replaces the cards; rows_added appends to them.
void JournalFrame::build_page_model() {
    page_loader = new JournalPageLoader(ctx_.db_path, book_id, items_per_page, this);
    page_loader->setObjectName(QStringLiteral("page_loader"));
    page_loader->watch_paints(entry_list->viewport());
    connect(page_loader, &JournalPageLoader::page_started, this, &JournalFrame::start_page);
    connect(page_loader, &JournalPageLoader::rows_added, this, &JournalFrame::add_cards);
    connect(page_loader, &JournalPageLoader::pager_changed, this,
            [this](std::int64_t current, std::int64_t total) {
                // The loader has the last word on the page number: if it differs from the one
                // asked for, the frame takes it over, and the pager buttons count from there.
                current_page = current;
                total_pages = total;
                update_pager();
            });
    connect(page_loader, &JournalPageLoader::failed, this,
            [this](const bookkeeping::Failure& failure) { report(*ctx_.dialogs, this, failure); });
}

// Gives an empty list both without a book and after a failed read, but only the failure is
// reported. The constructor carries on either way.
QStringList JournalFrame::load_accounts_from_db() {
    if (!book_id) return {};
    auto labels = accounts::load_account_labels(ctx_.db_path, *book_id);
    if (!labels) {
        report(*ctx_.dialogs, this, labels.failure());
        return {};
    }
    return *labels;
}

// The number changes first, since refresh_journal_list() loads whatever current_page says. On page
// 1 nothing changes and nothing is reloaded.
void JournalFrame::prev_page() {
    if (current_page > 1) {
        --current_page;
        refresh_journal_list();
    }
}

void JournalFrame::next_page() {
    if (current_page < total_pages) {
        ++current_page;
        refresh_journal_list();
    }
}

QList<QFrame*> JournalFrame::entry_cards() const {
    QList<QFrame*> cards;
    for (int i = 0; i < list_layout_->count(); ++i) {
        if (auto* card = qobject_cast<QFrame*>(list_layout_->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

void JournalFrame::refresh_journal_list() {
    page_loader->load(current_page, cards_that_fit());
}

// Enough cards to fill the list are built before the first paint, the rest after it. Every card
// is as tall as the next (one line of description over two of summary), so one measures them all.
int JournalFrame::cards_that_fit() {
    if (!book_id) return 0;
    if (card_height_ == 0) {
        // Measured once and kept. The sample is a child of list_content_ so that the list's style
        // sheet counts in its height. It is not put in the layout and is gone at the end of the
        // block.
        const JournalCard sample(
            list_content_, {EntryId{0}, QStringLiteral("2000-01-01"), QStringLiteral("x"), {}, {}});
        card_height_ = sample.sizeHint().height();
    }
    // The larger of the two heights counts, because the frame may not have been given its final
    // size yet when the constructor asks for the first page.
    const int visible = std::max(window()->height(), height()) - chrome_height_ -
                        list_layout_->contentsMargins().top();
    if (visible <= 0) return 0;
    const int step = card_height_ + list_layout_->spacing();
    // Rounds up, so a card cut off by the lower edge is included. If a card were 70 high, the
    // spacing of 10 would make the step 80: 500 visible gives (500 + 79) / 80 = 7 cards, and
    // exactly 480 gives 6.
    return (visible + step - 1) / step;
}

void JournalFrame::start_page(const std::vector<journal::PageRow>& rows) {
    while (QLayoutItem* item = list_layout_->takeAt(0)) {
        if (QWidget* card = item->widget()) {
            // A reload can start from a signal of one of these cards, as when its delete request
            // ends in journal_changed(), so the card must not be deleted on the spot. Hiding it
            // keeps it off the screen until the event loop deletes it.
            card->hide();
            card->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget, so the two are
        // disposed of separately. The old stretch goes here too and is replaced below.
        delete item;
    }
    // Below the cards, it keeps a short page at the top.
    list_layout_->addStretch(1);
    add_cards(rows);
    // What the page loader holds back waits for a paint of the list, even of an unchanged one.
    entry_list->viewport()->update();
}

void JournalFrame::add_cards(const std::vector<journal::PageRow>& rows) {
    for (const journal::PageRow& row : rows) {
        auto* card = new JournalCard(list_content_, row);
        // The handlers capture the id by value instead of the card, so opening or deleting an
        // entry does not rely on the card still being there.
        const EntryId id = card->entry_id;
        connect(card, &JournalCard::edit_requested, this,
                [this, id] { open_journal_entry_window(id); });
        connect(card, &JournalCard::delete_requested, this,
                [this, id] { delete_journal_entry(id); });
        // The slot before the stretch: with three cards there are four items, and the next card
        // goes to index 3. Later batches thus continue below the earlier ones in the same order.
        list_layout_->insertWidget(list_layout_->count() - 1, card);
    }
}

void JournalFrame::update_pager() {
    page_label->setText(QStringLiteral("%1 / %2 ページ")
                            .arg(QString::number(current_page), QString::number(total_pages)));
    prev_button->setEnabled(current_page > 1);
    next_button->setEnabled(current_page < total_pages);
}

void JournalFrame::open_journal_entry_window(std::optional<EntryId> entry_id) {
    open_editor(this, entry_id ? EditorSubject(*entry_id) : EditorSubject(NewEntry{}));
}

// New, stored and drafted entries all pass through here, as do those opened from the search
// window, which supplies its own owner. The opener is given journal_changed() as its callback, so
// the list can follow what the editor does.
void JournalFrame::open_editor(QWidget* owner, const EditorSubject& subject) {
    if (!book_id) return;
    EntryEditorOpener{ctx_, *book_id, accounts, [this] { journal_changed(); }}.open(entry_window,
                                                                                    owner, subject);
}

void JournalFrame::journal_changed() {
    refresh_journal_list();
    if (search_window) search_window->refresh_results();
}

void JournalFrame::delete_journal_entry(EntryId entry_id) {
    if (!book_id) return;
    // The list is reloaded only on a true result; otherwise the cards stay as they are.
    if (confirm_and_delete_entry(this, ctx_, *book_id, entry_id)) journal_changed();
}

void JournalFrame::export_to_csv() {
    if (!book_id) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("エクスポートエラー"),
                              QStringLiteral("エクスポートする帳簿が選択されていません。"));
        return;
    }
    const auto path = ctx_.dialogs->save_file(this, QStringLiteral("仕訳帳をCSVエクスポート"),
                                              csv_file_types(), QStringLiteral(".csv"));
    // Without a chosen path the export ends here, with no file written and no message.
    if (!path) return;
    const auto exported = journal::export_journal_csv(ctx_.db_path, *book_id, *path);
    if (!exported) {
        report(*ctx_.dialogs, this, exported.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("仕訳帳データが正常にエクスポートされました:\n") + *path);
}

void JournalFrame::open_search_window() {
    if (!book_id) return;
    raise_or_create(search_window, [this] {
        // For its own changes the search window is given refresh_journal_list() and not
        // journal_changed(), which would call back into its refresh_results().
        return new JournalSearchWindow(
            this, *book_id, accounts,
            [this](QWidget* owner, const EditorSubject& subject) { open_editor(owner, subject); },
            [this] { refresh_journal_list(); }, ctx_);
    });
}

// What goes to the editor is a draft, not the source entry's id. If load_copy() yields no draft,
// no editor is opened.
void JournalFrame::open_entry_copy(EntryId entry_id, journal::CopyKind kind) {
    if (!book_id) return;
    if (const auto draft = load_copy(this, ctx_, entry_id, kind)) open_new_entry_from(*draft);
}

void JournalFrame::open_new_entry_from(const journal::EntryDraft& draft) {
    open_editor(this, draft);
}

void JournalFrame::open_template_list() {
    if (!book_id) return;
    raise_or_create(template_window, [this] {
        auto* window = new TemplateListWindow(
            this, *book_id,
            [this](const templates::TemplateContent& content) {
                // today_text() is called when a template is chosen, not when the list opens, so a
                // list left open past midnight does not carry the earlier day along.
                open_new_entry_from(templates::draft_from_template(content, today_text()));
            },
            ctx_);
        // Set before the window is handed back, because a change of modality has no effect on a
        // window that is already visible.
        window->setWindowModality(Qt::ApplicationModal);
        return window;
    });
}
