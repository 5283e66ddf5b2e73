#include "journal/ui/journal_frame.h"

#include "journal/journal_csv.h"
#include "journal/journal_page.h"
#include "journal/journal_store.h"
#include "journal/ui/entry_deletion.h"
#include "journal/ui/journal_entry_window.h"
#include "pdf/ui/pdf_export.h"
#include "search/ui/journal_search_window.h"
#include "widgets/dialogs.h"
#include "widgets/plain_text.h"
#include "widgets/theme.h"

#include <QEvent>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QVBoxLayout>
#include <algorithm>

// NOLINTNEXTLINE(readability-function-size): lays out one fixed view top to bottom.
JournalFrame::JournalFrame(QWidget* master, OptionalBookId book_id_, const ViewContext& ctx)
    : QFrame(master), book_id(book_id_), items_per_page(journal::ITEMS_PER_PAGE), ctx_(ctx) {
    setObjectName(QStringLiteral("JournalFrame"));
    theme::style_transparent(this);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(1, 1);

    auto* top_bar = new QFrame(this);
    top_bar->setObjectName(QStringLiteral("top_bar"));
    theme::style_transparent(top_bar);
    auto* top = new QGridLayout(top_bar);
    top->setContentsMargins(20, 20, 20, 10);
    top->setHorizontalSpacing(0);
    top->setColumnStretch(1, 1);
    auto* title = new QLabel(QStringLiteral("仕訳帳"), top_bar);
    title->setObjectName(QStringLiteral("title_label"));
    theme::set_font_size(title, 24);
    top->addWidget(title, 0, 0);
    new_entry_button = new QPushButton(QStringLiteral("＋ 新規仕訳"), top_bar);
    new_entry_button->setObjectName(QStringLiteral("new_entry_button"));
    new_entry_button->setMinimumWidth(140);
    connect(new_entry_button, &QPushButton::clicked, this,
            [this] { open_journal_entry_window(std::nullopt); });
    top->addWidget(new_entry_button, 0, 2);
    top->addItem(new QSpacerItem(10, 0, QSizePolicy::Fixed), 0, 3);
    export_button = new QPushButton(QStringLiteral("CSVエクスポート"), top_bar);
    export_button->setObjectName(QStringLiteral("export_button"));
    export_button->setMinimumWidth(140);
    connect(export_button, &QPushButton::clicked, this, [this] { export_to_csv(); });
    top->addWidget(export_button, 0, 4);
    new_entry_button->setEnabled(book_id.has_value());
    export_button->setEnabled(book_id.has_value());
    grid->addWidget(top_bar, 0, 0);

    auto* list_panel = new QFrame(this);
    list_panel->setObjectName(QStringLiteral("list_panel"));
    // A lighter ground than the cards, so each card reads as one panel.
    list_panel->setStyleSheet(
        QStringLiteral("QFrame#list_panel { background-color: #F5F5F5; border-radius: 6px; }"));
    auto* list_column = new QVBoxLayout(list_panel);
    list_column->setContentsMargins(0, 0, 0, 0);
    list_column->setSpacing(0);
    auto* caption = new QLabel(QStringLiteral("仕訳リスト"), list_panel);
    caption->setObjectName(QStringLiteral("list_caption"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(
        QStringLiteral("QLabel { background-color: #C4C4C4; border-top-left-radius: 6px;"
                       " border-top-right-radius: 6px; padding: 4px; }"));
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
    list_layout_->addStretch(1);
    entry_list->setWidget(list_content_);
    list_column->addWidget(entry_list, 1);
    auto* list_box = new QVBoxLayout;
    list_box->setContentsMargins(20, 10, 20, 10);
    list_box->addWidget(list_panel);
    grid->addLayout(list_box, 1, 0);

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
    // What the list leaves of the window's height: before the first show, from size hints that
    // know no style-sheet padding yet, so the list is guessed tall rather than short.
    chrome_height_ = top_bar->sizeHint().height() + caption->sizeHint().height() +
                     list_box->contentsMargins().top() + list_box->contentsMargins().bottom() +
                     pager->sizeHint().height();

    // Entry points beside the fixed layout: a right-click anywhere on the list, and Ctrl+F.
    list_menu = new QMenu(this);
    list_menu->setObjectName(QStringLiteral("list_menu"));
    connect(list_menu->addAction(QStringLiteral("仕訳を検索...")), &QAction::triggered, this,
            [this] { open_search_window(); });
    for (QWidget* area : {static_cast<QWidget*>(entry_list), list_content_}) {
        area->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(area, &QWidget::customContextMenuRequested, this, [this, area](const QPoint& at) {
            if (book_id) list_menu->popup(area->mapToGlobal(at));
        });
    }
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { open_search_window(); });
    pdf::add_pdf_entry_points(this, list_menu,
                              [this] { pdf::export_journal_pdf(this, ctx_, book_id); });

    if (ctx_.defer_unseen_work) entry_list->viewport()->installEventFilter(this);
    accounts = load_accounts_from_db();
    entry_window = nullptr;
    refresh_journal_list();
}

QStringList JournalFrame::load_accounts_from_db() {
    if (!book_id) return {};
    auto labels = journal::load_account_labels(ctx_.db_path, *book_id);
    if (!labels) {
        report(*ctx_.dialogs, this, labels.failure());
        return {};
    }
    return *labels;
}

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

void JournalFrame::clear_cards() {
    pending_rows_.clear();
    count_due_ = false;
    while (QLayoutItem* item = list_layout_->takeAt(0)) {
        if (QWidget* card = item->widget()) {
            card->hide();
            card->deleteLater();
        }
        delete item;
    }
}

QList<QFrame*> JournalFrame::entry_cards() {
    build_pending_cards();
    QList<QFrame*> cards;
    for (int i = 0; i < list_layout_->count(); ++i) {
        if (auto* card = qobject_cast<QFrame*>(list_layout_->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

void JournalFrame::refresh_journal_list() {
    clear_cards();
    ++refresh_generation_;
    if (!book_id) {
        total_pages = 1;
        current_page = 1;
        list_layout_->addStretch(1);
        update_pager();
        return;
    }
    if (ctx_.defer_unseen_work) {
        // The page is read without the count, which grows with the book; the count follows.
        auto rows =
            journal::read_journal_page(ctx_.db_path, *book_id, current_page, items_per_page);
        if (!rows) {
            report(*ctx_.dialogs, this, rows.failure());
            list_layout_->addStretch(1);
            update_pager();
            return;
        }
        // An empty page may lie past the end (its last entry was deleted): count at once and move
        // back, as below.
        if (!rows->empty() || current_page == 1) {
            show_rows(*rows);
            update_pager();
            count_due_ = true;
            return;
        }
    }
    auto page = journal::load_journal_page(ctx_.db_path, *book_id, current_page, items_per_page);
    if (!page) {
        report(*ctx_.dialogs, this, page.failure());
        list_layout_->addStretch(1);
    } else {
        total_pages = page->total_pages;
        current_page = page->current_page;
        show_rows(page->rows);
    }
    update_pager();
}

void JournalFrame::show_rows(const std::vector<journal::PageRow>& rows) {
    list_layout_->addStretch(1);
    // Enough cards to fill the list are built at once, the rest once they have been painted.
    const int visible = std::max(window()->height(), height()) - chrome_height_;
    int filled = list_layout_->contentsMargins().top();
    auto row = rows.begin();
    for (; row != rows.end(); ++row) {
        if (ctx_.defer_unseen_work && filled >= visible) break;
        filled += add_card(*row)->sizeHint().height() + list_layout_->spacing();
    }
    pending_rows_.assign(row, rows.end());
}

// Work left for after the page has been painted: the rest of the cards, then the entry count on
// another thread.
bool JournalFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == entry_list->viewport() && event->type() == QEvent::Paint &&
        (count_due_ || !pending_rows_.empty())) {
        QTimer::singleShot(0, this, [this, generation = refresh_generation_] {
            if (generation != refresh_generation_) return;
            build_pending_cards();
            if (count_due_) {
                count_due_ = false;
                count_in_background();
            }
        });
    }
    return QFrame::eventFilter(watched, event);
}

void JournalFrame::build_pending_cards() {
    if (pending_rows_.empty()) return;
    const std::vector<journal::PageRow> rows = std::move(pending_rows_);
    pending_rows_.clear();
    for (const auto& row : rows)
        add_card(row);
}

// Cards go above the stretch that keeps a short page at the top.
QWidget* JournalFrame::add_card(const journal::PageRow& row) {
    const QString summary = journal::side_summary(QStringLiteral("(借) "), row.debit_lines) +
                            QLatin1Char('\n') +
                            journal::side_summary(QStringLiteral("(貸) "), row.credit_lines);
    QWidget* card = build_card(list_content_, row.id, row.entry_date,
                               row.description.value_or(QString()), summary);
    list_layout_->insertWidget(list_layout_->count() - 1, card);
    return card;
}

void JournalFrame::update_pager() {
    page_label->setText(QStringLiteral("%1 / %2 ページ")
                            .arg(QString::number(current_page), QString::number(total_pages)));
    prev_button->setEnabled(current_page > 1);
    next_button->setEnabled(current_page < total_pages);
}

void JournalFrame::count_in_background() {
    auto* watcher = new QFutureWatcher<bookkeeping::Result<std::int64_t>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation = refresh_generation_] {
                watcher->deleteLater();
                apply_count(generation, watcher->result());
            });
    watcher->setFuture(QtConcurrent::run([db_path = ctx_.db_path, book = *book_id] {
        return journal::count_journal_entries(db_path, book);
    }));
}

void JournalFrame::apply_count(std::uint64_t generation,
                               const bookkeeping::Result<std::int64_t>& count) {
    if (generation != refresh_generation_) return;
    if (!count) {
        report(*ctx_.dialogs, this, count.failure());
        return;
    }
    total_pages = journal::total_pages_for(*count, items_per_page);
    if (current_page > total_pages) {
        // Entries were deleted meanwhile by another copy of the program.
        current_page = total_pages;
        refresh_journal_list();
        return;
    }
    update_pager();
}

QWidget* JournalFrame::build_card(QWidget* parent, EntryId id, const QString& date,
                                  const QString& description, const QString& summary) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("entry_card"));
    card->setProperty("entry_id", QVariant::fromValue<qlonglong>(raw(id)));

    auto* grid = new QGridLayout(card);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);

    auto* date_label = new QLabel(date, card);
    date_label->setObjectName(QStringLiteral("date_label"));
    date_label->setTextFormat(Qt::PlainText);
    date_label->setFixedWidth(100 + 10);
    date_label->setContentsMargins(5, 5, 5, 5);
    theme::set_font_size(date_label, 16);
    grid->addWidget(date_label, 0, 0, 2, 1);

    auto* description_label = new QLabel(description, card);
    description_label->setObjectName(QStringLiteral("description_label"));
    description_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    description_label->setTextFormat(Qt::PlainText);
    description_label->setContentsMargins(5, 5, 5, 0);
    theme::set_font_size(description_label, 16, true);
    // A long text is cut at the card's edge instead of pushing the buttons out of sight.
    description_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    description_label->setToolTip(plain_tooltip(description));
    grid->addWidget(description_label, 0, 1);

    auto* summary_label = new QLabel(summary, card);
    summary_label->setObjectName(QStringLiteral("summary_label"));
    summary_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    summary_label->setTextFormat(Qt::PlainText);
    summary_label->setContentsMargins(5, 0, 5, 5);
    theme::set_font_size(summary_label, 14);
    summary_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    summary_label->setToolTip(plain_tooltip(summary));
    grid->addWidget(summary_label, 1, 1);

    auto* edit_button = new QPushButton(QStringLiteral("編集"), card);
    edit_button->setObjectName(QStringLiteral("edit_button"));
    edit_button->setFixedWidth(60);
    connect(edit_button, &QPushButton::clicked, this,
            [this, id] { open_journal_entry_window(id); });
    auto* edit_box = new QVBoxLayout;
    edit_box->setContentsMargins(5, 5, 2, 5);
    edit_box->addWidget(edit_button);
    grid->addLayout(edit_box, 0, 2, 2, 1, Qt::AlignRight);

    auto* delete_button = new QPushButton(QStringLiteral("削除"), card);
    delete_button->setObjectName(QStringLiteral("delete_button"));
    delete_button->setFixedWidth(60);
    connect(delete_button, &QPushButton::clicked, this, [this, id] { delete_journal_entry(id); });
    auto* delete_box = new QVBoxLayout;
    delete_box->setContentsMargins(2, 5, 5, 5);
    delete_box->addWidget(delete_button);
    grid->addLayout(delete_box, 0, 3, 2, 1, Qt::AlignRight);
    return card;
}

void JournalFrame::open_journal_entry_window(std::optional<EntryId> entry_id) {
    if (!book_id) return;
    if (entry_window) {
        entry_window->raise();
        entry_window->activateWindow();
        return;
    }
    if (entry_id) {
        // Refused before the editor opens, as it would open empty; a database error is left to
        // the editor, which reports it as it loads.
        const auto unshown = journal::count_unshown_lines(ctx_.db_path, *entry_id);
        if (unshown && *unshown > 0) {
            report(*ctx_.dialogs, this, journal::unshown_lines_refusal(*unshown));
            return;
        }
    }
    auto* window = new JournalEntryWindow(
        this, accounts, *book_id, [this] { refresh_journal_list(); }, entry_id, ctx_);
    window->setWindowModality(Qt::ApplicationModal);
    entry_window = window;
    window->show();
}

void JournalFrame::delete_journal_entry(EntryId entry_id) {
    if (confirm_and_delete_entry(this, ctx_, entry_id)) refresh_journal_list();
}

void JournalFrame::export_to_csv() {
    if (!book_id) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("エクスポートエラー"),
                              QStringLiteral("エクスポートする帳簿が選択されていません。"));
        return;
    }
    const auto path = ctx_.dialogs->save_file(this, QStringLiteral("仕訳帳をCSVエクスポート"),
                                              csv_file_types(), QStringLiteral(".csv"));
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
    if (search_window) {
        search_window->raise();
        search_window->activateWindow();
        return;
    }
    search_window = new JournalSearchWindow(
        this, *book_id, accounts, [this] { refresh_journal_list(); }, ctx_);
    search_window->show();
}
