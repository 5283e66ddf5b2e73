#include "app/ui/app.h"

#include "accounts/ui/accounts_frame.h"
#include "app/books.h"
#include "app/ui/book_selector.h"
#include "app/ui/help_window.h"
#include "app/ui/tooltip.h"
#include "backup/ui/snapshot_window.h"
#include "journal/ui/journal_frame.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/trial_balance_frame.h"
#include "widgets/busy_box.h"
#include "widgets/dialogs.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
const QString NO_BOOKS_TEXT = QStringLiteral("帳簿がありません");
}

App::App(const ViewContext& ctx, QWidget* parent) : QMainWindow(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("App"));
    setWindowTitle(QStringLiteral("Plovane"));
    resize(1024, 650);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    load_initial_book();
    build_navigation();

    main_area = new QFrame(central);
    main_area->setObjectName(QStringLiteral("main_area"));
    main_area_layout_ = new QGridLayout(main_area);
    main_area_layout_->setContentsMargins(0, 0, 0, 0);
    main_area_layout_->setRowStretch(0, 1);
    main_area_layout_->setColumnStretch(0, 1);
    grid->addWidget(main_area, 0, 1);
    current_frame_name = QStringLiteral("journal");

    if (current_book_id) {
        select_frame_by_name(QStringLiteral("journal"));
    } else {
        show_no_book_message();
    }
    update_book_creation_widgets();

    // Only from the main window itself: an open editor must not have the database restored
    // under it.
    auto* snapshots = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+B")), this);
    connect(snapshots, &QShortcut::activated, this, &App::open_snapshot_window);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { open_help_window(); });
}

void App::open_help_window() {
    if (!help_window) help_window = new HelpWindow(this);
    help_window->show();
    help_window->raise();
    help_window->activateWindow();
}

void App::build_navigation() {
    auto* navigation = new QFrame(centralWidget());
    navigation->setObjectName(QStringLiteral("navigation"));
    navigation->setFixedWidth(200);
    navigation->setStyleSheet(
        QStringLiteral("QFrame#navigation { background-color: #DBDBDB; border-radius: 0px; }"));
    static_cast<QGridLayout*>(centralWidget()->layout())->addWidget(navigation, 0, 0);

    auto* column = new QVBoxLayout(navigation);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto* menu = new QLabel(QStringLiteral("メニュー"), navigation);
    menu->setObjectName(QStringLiteral("menu_label"));
    theme::set_font_size(menu, 18, true);
    menu->setAlignment(Qt::AlignCenter);
    column->addWidget(menu);
    column->addSpacing(30);

    book_selector = new BookSelector(navigation);
    book_selector->setObjectName(QStringLiteral("book_selector"));
    reload_book_selector(current_book_name.isEmpty() ? NO_BOOKS_TEXT : current_book_name);
    connect(book_selector, &BookSelector::picked, this,
            [this](const QString& name) { switch_book(name); });
    column->addWidget(book_selector);
    column->addSpacing(30);

    struct ViewButton {
        const char* object_name;
        QString text;
        QString view;
    };
    const ViewButton view_buttons[] = {
        {"journal_button", QStringLiteral("仕訳帳"), QStringLiteral("journal")},
        {"ledger_button", QStringLiteral("総勘定元帳"), QStringLiteral("ledger")},
        {"trial_balance_button", QStringLiteral("試算表"), QStringLiteral("trial_balance")},
        {"accounts_button", QStringLiteral("勘定科目設定"), QStringLiteral("accounts")},
    };
    bool first = true;
    for (const auto& view_button : view_buttons) {
        if (!first) column->addSpacing(20);
        first = false;
        auto* button = new QPushButton(view_button.text, navigation);
        button->setObjectName(QString::fromLatin1(view_button.object_name));
        const QString view = view_button.view;
        connect(button, &QPushButton::clicked, this, [this, view] { select_frame_by_name(view); });
        column->addWidget(button);
    }
    column->addSpacing(30);

    auto* open_button = new QPushButton(QStringLiteral("帳簿ファイルを開く..."), navigation);
    open_button->setObjectName(QStringLiteral("open_button"));
    theme::set_button_colors(open_button, QStringLiteral("#1f538d"), QStringLiteral("#14375e"));
    connect(open_button, &QPushButton::clicked, this, [this] { _on_open(); });
    column->addWidget(open_button);
    column->addSpacing(10);

    auto* save_as_button = new QPushButton(QStringLiteral("帳簿を名前を付けて保存..."), navigation);
    save_as_button->setObjectName(QStringLiteral("save_as_button"));
    theme::set_button_colors(save_as_button, QStringLiteral("#1f538d"), QStringLiteral("#14375e"));
    connect(save_as_button, &QPushButton::clicked, this, [this] { _on_save_as(); });
    column->addWidget(save_as_button);

    column->addStretch(1);
    column->addSpacing(20);

    auto* book_box = new QFrame(navigation);
    book_box->setObjectName(QStringLiteral("book_box"));
    theme::style_transparent(book_box);
    book_box_layout_ = new QGridLayout(book_box);
    book_box_layout_->setContentsMargins(0, 0, 0, 0);
    book_box_layout_->setHorizontalSpacing(5);
    book_box_layout_->setVerticalSpacing(5);
    book_box_layout_->setColumnStretch(0, 1);

    new_book_button = new QPushButton(QStringLiteral("＋ 新規帳簿作成"), book_box);
    new_book_button->setObjectName(QStringLiteral("new_book_button"));
    connect(new_book_button, &QPushButton::clicked, this, [this] { create_new_book(); });
    book_box_layout_->addWidget(new_book_button, 0, 0);

    delete_book_button = new QPushButton(QStringLiteral("現在の帳簿を削除"), book_box);
    delete_book_button->setObjectName(QStringLiteral("delete_book_button"));
    theme::set_button_colors(delete_book_button, QStringLiteral("red"), QStringLiteral("darkred"));
    connect(delete_book_button, &QPushButton::clicked, this, [this] { delete_current_book(); });
    book_box_layout_->addWidget(delete_book_button, 1, 0);

    info_label = new QLabel(QStringLiteral("(?)"), book_box);
    info_label->setObjectName(QStringLiteral("info_label"));
    info_label->setStyleSheet(QStringLiteral("QLabel { color: gray; }"));
    info_label->hide();
    info_tooltip = new Tooltip(info_label, QStringLiteral("作成できる帳簿は2つまでです。"));

    column->addWidget(book_box, 0, Qt::AlignBottom);
}

void App::reload_book_selector(const QString& text) {
    book_selector->clear();
    book_selector->addItems(load_books_for_dropdown());
    book_selector->setCurrentIndex(-1);
    book_selector->setEditText(text);
}

QStringList App::load_books_for_dropdown() {
    auto names = books::list_book_names(ctx_.db_path);
    if (!names) {
        report(*ctx_.dialogs, this, names.failure());
        return {};
    }
    return *names;
}

void App::load_initial_book() {
    auto first = books::first_book(ctx_.db_path);
    if (!first) {
        report(*ctx_.dialogs, this, first.failure());
        return;
    }
    if (!*first) {
        ctx_.dialogs->diagnostic(QStringLiteral("利用可能な帳簿が見つかりません。"));
        current_book_id.reset();
        current_book_name.clear();
        return;
    }
    current_book_id = (*first)->id;
    current_book_name = (*first)->name;
}

QList<QWidget*> App::live_views() const {
    QList<QWidget*> views;
    for (QWidget* view :
         {static_cast<QWidget*>(journal_frame.data()), static_cast<QWidget*>(ledger_frame.data()),
          static_cast<QWidget*>(trial_balance_frame.data()),
          static_cast<QWidget*>(accounts_frame.data())}) {
        if (view) views.append(view);
    }
    return views;
}

void App::select_frame_by_name(const QString& name) {
    for (QWidget* view : live_views()) {
        main_area_layout_->removeWidget(view);
        view->hide();
    }
    if (no_book_frame) delete no_book_frame.data();
    current_frame_name = name;

    QWidget* shown = nullptr;
    if (name == QLatin1String("journal")) {
        delete journal_frame.data();
        journal_frame = new JournalFrame(main_area, current_book_id, ctx_);
        shown = journal_frame;
    } else if (name == QLatin1String("ledger")) {
        delete ledger_frame.data();
        ledger_frame = new LedgerFrame(main_area, current_book_id, ctx_);
        shown = ledger_frame;
    } else if (name == QLatin1String("trial_balance")) {
        delete trial_balance_frame.data();
        trial_balance_frame = new TrialBalanceFrame(main_area, current_book_id, ctx_);
        shown = trial_balance_frame;
    } else if (name == QLatin1String("accounts")) {
        delete accounts_frame.data();
        accounts_frame = new AccountsFrame(main_area, current_book_id, ctx_);
        shown = accounts_frame;
    }
    if (shown) {
        main_area_layout_->addWidget(shown, 0, 0);
        shown->show();
    }
}

void App::show_no_book_message() {
    for (QWidget* view : live_views())
        delete view;
    if (no_book_frame) delete no_book_frame.data();
    auto* frame = new QFrame(main_area);
    frame->setObjectName(QStringLiteral("no_book_frame"));
    auto* layout = new QVBoxLayout(frame);
    auto* label = new QLabel(QStringLiteral("利用可能な帳簿がありません。\n"
                                            "左下のボタンから新しい帳簿を作成してください。"),
                             frame);
    label->setObjectName(QStringLiteral("no_book_label"));
    label->setAlignment(Qt::AlignCenter);
    theme::set_font_size(label, 20);
    layout->addWidget(label, 1, Qt::AlignCenter);
    main_area_layout_->addWidget(frame, 0, 0);
    frame->show();
    no_book_frame = frame;
}

void App::switch_book(const QString& selected_book_name) {
    auto found = books::find_book(ctx_.db_path, selected_book_name);
    if (!found) {
        report(*ctx_.dialogs, this, found.failure());
        return;
    }
    if (!*found || *found == current_book_id) return;
    current_book_id = *found;
    current_book_name = selected_book_name;
    select_frame_by_name(current_frame_name);
}

void App::update_book_creation_widgets() {
    auto count = books::count_books(ctx_.db_path);
    if (!count) {
        report(*ctx_.dialogs, this, count.failure());
        return;
    }
    if (*count >= 2) {
        new_book_button->setEnabled(false);
        book_box_layout_->addWidget(info_label, 0, 1);
        info_label->show();
    } else {
        new_book_button->setEnabled(true);
        book_box_layout_->removeWidget(info_label);
        info_label->hide();
    }
}

void App::create_new_book() {
    const auto name = ctx_.dialogs->get_text(nullptr, QStringLiteral("新規帳簿作成"),
                                             QStringLiteral("新しい帳簿の名前を入力してください:"));
    if (!name || name->isEmpty()) return;
    auto created = books::create_book(ctx_.db_path, *name);
    if (!created) {
        report(*ctx_.dialogs, this, created.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("新しい帳簿 '%1' を作成しました。").arg(*name));
    reload_book_selector(*name);
    switch_book(*name);
    update_book_creation_widgets();
}

void App::delete_current_book() {
    if (!current_book_id) {
        ctx_.dialogs->message(this, MessageKind::warning, QStringLiteral("エラー"),
                              QStringLiteral("削除対象の帳簿がありません。"));
        return;
    }
    const QString name = current_book_name;
    if (!ctx_.dialogs->ask_yes_no(
            this, QStringLiteral("帳簿の削除"),
            QStringLiteral(
                "本当に帳簿「%1」を削除しますか？\n\n関連する全ての勘定科目や仕訳データも"
                "完全に削除され、この操作は元に戻せません。")
                .arg(name),
            true)) {
        return;
    }
    if (!snapshot_before(backup::Reason::before_delete)) return;
    const auto deleted = books::delete_book(ctx_.db_path, *current_book_id);
    if (!deleted) {
        report(*ctx_.dialogs, this, deleted.failure());
        return;
    }
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("帳簿「%1」を削除しました。").arg(name));
    load_initial_book();
    show_current_book();
}

bool App::snapshot_before(backup::Reason reason) {
    bookkeeping::Result<QString> taken = QString();
    {
        BusyBox busy(this, QStringLiteral("バックアップを作成しています..."), false);
        const auto progress = busy.callback();
        taken = backup::take_snapshot(
            ctx_.db_path, reason, QDateTime::currentDateTime(),
            [&progress](std::int64_t done, std::int64_t total) { progress(done, total); });
    }
    if (taken) return true;
    return ctx_.dialogs->ask_yes_no(this, QStringLiteral("バックアップ確認"),
                                    QStringLiteral("バックアップを作成できませんでした。\n%1\n\n"
                                                   "バックアップなしで続けますか？")
                                        .arg(taken.failure().text),
                                    true);
}

void App::open_snapshot_window() {
    if (snapshot_window) {
        snapshot_window->raise();
        snapshot_window->activateWindow();
        return;
    }
    snapshot_window = new SnapshotWindow(this, ctx_, [this] { reload_after_restore(); });
    snapshot_window->setWindowModality(Qt::ApplicationModal);
    snapshot_window->show();
}

void App::reload_after_restore() {
    const QString name = current_book_name;
    const auto found = books::find_book(ctx_.db_path, name);
    if (found && *found && !name.isEmpty()) {
        current_book_id = **found;
    } else {
        load_initial_book();
    }
    show_current_book();
}

void App::show_current_book() {
    reload_book_selector(current_book_id ? current_book_name : NO_BOOKS_TEXT);
    update_book_creation_widgets();
    if (current_book_id) {
        select_frame_by_name(current_frame_name);
    } else {
        show_no_book_message();
    }
}
