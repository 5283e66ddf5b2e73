/*
 * Runs the main window: a navigation column on the left, and on the right either a view of the
 * current book or a notice that there is none. current_book_id and current_book_name are the state
 * everything shares. Picking, creating, opening, deleting or restoring a book updates them, then
 * drops the existing views and builds the one named by current_frame_name again, because a view
 * keeps the book it was built with. Failures from the stores are shown through report and end the
 * step at hand or leave it with an empty result.
 */
#include "app/ui/app.h"

#include "accounts/ui/accounts_frame.h"
#include "app/ui/book_selector.h"
#include "app/ui/help_window.h"
#include "app/ui/tooltip.h"
#include "backup/ui/snapshot_before.h"
#include "backup/ui/snapshot_window.h"
#include "books/books.h"
#include "importing/import_store.h"
#include "journal/ui/journal_frame.h"
#include "reports/ui/ledger_frame.h"
#include "reports/ui/trial_balance_frame.h"
#include "statements/statement_settings.h"
#include "templates/template_store.h"
#include "widgets/dialogs.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
const QString NO_BOOKS_TEXT = QStringLiteral("帳簿がありません");
}

// Makes one table entry out of a QPointer member of App. The lambdas capture the pointer to the
// member, not a window, so the App to work on is passed in with each call. The first returns null
// once the frame has been deleted, since a QPointer clears itself.
template <typename Frame>
App::View App::view(const QString& name, const char* button_name, const QString& button_text,
                    QPointer<Frame> App::*slot) {
    return {name, button_name, button_text,
            [slot](const App& app) -> QWidget* { return (app.*slot).data(); },
            [slot](App& app) -> QWidget* {
                // The old frame goes first, so there is at most one of each kind, and the new one
                // starts from the current book. Deleting null does nothing.
                delete (app.*slot).data();
                app.*slot = new Frame(app.main_area, app.current_book_id, app.ctx_);
                return (app.*slot).data();
            }};
}

// The order here is the order of the navigation buttons. The first string is the key that
// select_frame_by_name compares and current_frame_name stores.
const std::vector<App::View>& App::views() {
    static const std::vector<View> list = {
        view(QStringLiteral("journal"), "journal_button", QStringLiteral("仕訳帳"),
             &App::journal_frame),
        view(QStringLiteral("ledger"), "ledger_button", QStringLiteral("総勘定元帳"),
             &App::ledger_frame),
        view(QStringLiteral("trial_balance"), "trial_balance_button", QStringLiteral("試算表"),
             &App::trial_balance_frame),
        view(QStringLiteral("accounts"), "accounts_button", QStringLiteral("勘定科目設定"),
             &App::accounts_frame),
    };
    return list;
}

App::App(const ViewContext& ctx, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), book_files_(this, ctx) {
    setObjectName(QStringLiteral("App"));
    book_windows = new BookWindows(this);
    // ctx_ is completed in steps: the book windows go in before WindowOpeners is given the
    // context, and the context it returns then replaces ctx_. Views receive ctx_ when they are
    // built, so this must be finished before the first one is.
    ctx_.book_windows = book_windows;
    openers = std::make_unique<WindowOpeners>(ctx_);
    ctx_ = openers->context();
    setWindowTitle(QStringLiteral("Plovane"));
    resize(1024, 650);
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* grid = new QGridLayout(central);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    // The book is read before the navigation is built because the selector shows its name. The
    // main area must in turn exist before a view is selected, since it is the view's parent.
    load_initial_book();
    build_navigation();

    main_area = new QFrame(central);
    main_area->setObjectName(QStringLiteral("main_area"));
    main_area_layout_ = new QGridLayout(main_area);
    main_area_layout_->setContentsMargins(0, 0, 0, 0);
    main_area_layout_->setRowStretch(0, 1);
    main_area_layout_->setColumnStretch(0, 1);
    grid->addWidget(main_area, 0, 1);
    // Set even without a book: when the first one is created, switch_to_book opens the view named
    // here.
    current_frame_name = QStringLiteral("journal");

    if (current_book_id) {
        select_frame_by_name(QStringLiteral("journal"));
    } else {
        show_no_book_message();
    }
    update_book_creation_widgets();
    wire_keys();
}

// The main window's shortcuts, each listed in the F1 window too (app/shortcuts.cpp). They reach
// the main window only, never an editor above it: an open editor must not have the database
// restored under it.
void App::wire_keys() {
    const struct {
        QKeySequence keys;
        void (App::*action)();
    } shortcuts[] = {
        {QKeySequence(QStringLiteral("Ctrl+Shift+B")), &App::open_snapshot_window},
        {QKeySequence(QKeySequence::HelpContents), &App::open_help_window},
        {QKeySequence(QStringLiteral("Ctrl+R")), &App::open_statements_window},
    };
    for (const auto& shortcut : shortcuts) {
        // A QShortcut works by default in the window of its parent, so making this window the
        // parent is what limits the keys to it.
        auto* made = new QShortcut(shortcut.keys, this);
        connect(made, &QShortcut::activated, this, shortcut.action);
    }
}

void App::open_help_window() {
    help_window.open(nullptr, [this] { return new HelpWindow(this); });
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
    // An empty name means that load_initial_book found no book or could not read one. The
    // placeholder goes in as edit text and never becomes an entry to pick.
    reload_book_selector(current_book_name.isEmpty() ? NO_BOOKS_TEXT : current_book_name);
    connect(book_selector, &BookSelector::picked, this,
            [this](const QString& name) { switch_book(name); });
    column->addWidget(book_selector);
    column->addSpacing(30);

    bool first = true;
    for (const View& view : views()) {
        if (!first) column->addSpacing(20);
        first = false;
        auto* button = new QPushButton(view.button_text, navigation);
        button->setObjectName(QString::fromLatin1(view.button_name));
        // The button's lambda keeps its own copy of the name instead of a reference to the loop
        // variable.
        const QString name = view.name;
        connect(button, &QPushButton::clicked, this, [this, name] { select_frame_by_name(name); });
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

    // The stretch takes the spare height and so holds the book box at the foot of the column.
    column->addStretch(1);
    column->addSpacing(20);

    column->addWidget(build_book_box(navigation), 0, Qt::AlignBottom);
}

// The book buttons at the foot of the navigation, and the note on their limit.
QFrame* App::build_book_box(QWidget* navigation) {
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
    // Starts hidden and outside the layout; update_book_creation_widgets places it beside the
    // button once no further book may be created.
    info_label->hide();
    info_tooltip = new Tooltip(info_label, QStringLiteral("作成できる帳簿は2つまでです。"));
    return book_box;
}

// Refills the list from the database, then shows the given text without selecting an entry. The
// text has to come last, because setting the index to -1 also clears the edit line of an editable
// combo box.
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
        // After the report an empty list is enough for the caller, which still shows its text.
        return {};
    }
    return *names;
}

// Sets the current book to the first one stored, or to none. It touches only the two members, so
// the caller has to bring the selector and the views up to date.
void App::load_initial_book() {
    auto first = books::first_book(ctx_.db_path);
    if (!first) {
        report(*ctx_.dialogs, this, first.failure());
        return;
    }
    // Two levels: the Result tells whether the read worked, the optional inside it whether there
    // is a book at all.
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
    QList<QWidget*> live;
    for (const View& view : views()) {
        if (QWidget* instance = view.live(*this)) live.append(instance);
    }
    return live;
}

// Hides whatever is shown and builds the named view anew. Going from journal to ledger and back
// leaves the journal frame hidden in between, then deletes it and makes a new one, so a view shows
// current data whenever it is chosen. A name missing from views() would leave the area empty.
void App::select_frame_by_name(const QString& name) {
    for (QWidget* view : live_views()) {
        main_area_layout_->removeWidget(view);
        view->hide();
    }
    if (no_book_frame) delete no_book_frame.data();
    current_frame_name = name;

    for (const View& view : views()) {
        if (view.name != name) continue;
        QWidget* shown = view.rebuild(*this);
        main_area_layout_->addWidget(shown, 0, 0);
        shown->show();
    }
}

// Without a book no view has anything to show, so all of them are deleted, not just hidden. An
// earlier notice is removed too, so that two never share the cell.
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
    // A name that matches no book is not a failure: the current book simply stays.
    if (*found) switch_to_book({**found, selected_book_name});
}

// Choosing the current book again keeps its view and windows as they are. Otherwise both members
// must be set before the view is selected, because the rebuild passes current_book_id to the new
// frame.
void App::switch_to_book(const books::Book& book) {
    if (book.id == current_book_id) return;
    current_book_id = book.id;
    current_book_name = book.name;
    drop_views();
    select_frame_by_name(current_frame_name);
}

// For a book that is already stored. The selector is refilled here because switch_to_book does not
// touch it, and the limit is checked again since there may now be one book more.
void App::show_added_book(const books::Book& book) {
    reload_book_selector(book.name);
    switch_to_book(book);
    update_book_creation_widgets();
}

void App::update_book_creation_widgets() {
    const auto may_create = books::may_create_book(ctx_.db_path);
    // If the check itself fails, the button and the note keep their last state.
    if (!may_create) {
        report(*ctx_.dialogs, this, may_create.failure());
        return;
    }
    if (*may_create) {
        new_book_button->setEnabled(true);
        book_box_layout_->removeWidget(info_label);
        info_label->hide();
    } else {
        new_book_button->setEnabled(false);
        book_box_layout_->addWidget(info_label, 0, 1);
        info_label->show();
    }
}

void App::create_new_book() {
    const auto name = ctx_.dialogs->get_text(nullptr, QStringLiteral("新規帳簿作成"),
                                             QStringLiteral("新しい帳簿の名前を入力してください:"));
    // No value means the dialog was cancelled, an empty one that nothing was typed; both end
    // without a message.
    if (!name || name->isEmpty()) return;
    auto created = books::create_book(ctx_.db_path, *name);
    if (!created) {
        report(*ctx_.dialogs, this, created.failure());
        return;
    }
    // Side files keep their entries by book id, so whatever they still hold under this id is
    // cleared before the new book is shown.
    forget_side_data(*created);
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("新しい帳簿 '%1' を作成しました。").arg(*name));
    show_added_book({*created, *name});
}

// The order matters: ask, take the snapshot, delete, clear the side files, then move to another
// book. Each of the first three steps can end the deletion with the later ones not begun.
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
    // Must come before the deletion, while the data is still there to be copied; a false return
    // stops here with the book untouched.
    if (!snapshot_before(this, ctx_, backup::Reason::before_delete)) return;
    const BookId deleted_id = *current_book_id;
    const auto deleted = books::delete_book(ctx_.db_path, deleted_id);
    if (!deleted) {
        report(*ctx_.dialogs, this, deleted.failure());
        return;
    }
    // After the book is gone, never before: a failed deletion keeps what the side files hold.
    forget_side_data(deleted_id);
    ctx_.dialogs->message(this, MessageKind::information, QStringLiteral("成功"),
                          QStringLiteral("帳簿「%1」を削除しました。").arg(name));
    // current_book_id still names the deleted book at this point. Another book is looked up first,
    // so that show_current_book builds its view for that one or shows the notice.
    load_initial_book();
    show_current_book();
}

void App::_on_open() {
    if (const auto opened = book_files_.open_book_file()) {
        // An opened book is handled like a newly created one: entries under its id are cleared
        // before it is shown.
        forget_side_data(opened->id);
        show_added_book(*opened);
    }
}

// Clears what the templates, import settings and statement settings hold for one book. Each table
// row pairs a function giving the file's path with the one that forgets the book, so another side
// file needs just one more row.
void App::forget_side_data(BookId book) {
    const struct {
        QString (*path)(const QString& db_path);
        bookkeeping::Status (*forget)(const QString& path, BookId book,
                                      const storage::DamageNotice& notice);
    } side_files[] = {
        {templates::templates_path, templates::forget_book},
        {importing::import_settings_path, importing::forget_book},
        {statements::settings_path, statements::forget_book},
    };
    const auto notice = [this](const bookkeeping::Failure& failure) {
        report(*ctx_.dialogs, this, failure);
    };
    for (const auto& side_file : side_files) {
        const auto forgotten = side_file.forget(side_file.path(ctx_.db_path), book, notice);
        // A failure is reported and the loop goes on, so one unreadable file does not keep the
        // others from being cleared.
        if (!forgotten) report(*ctx_.dialogs, this, forgotten.failure());
    }
}

void App::_on_save_as() {
    book_files_.save_book_file(current_book_id, current_book_name);
}

void App::open_snapshot_window() {
    snapshot_window.open(nullptr, [this] {
        auto* window = new SnapshotWindow(this, ctx_, [this] { reload_after_restore(); });
        window->setWindowModality(Qt::ApplicationModal);
        return window;
    });
}

void App::open_statements_window() {
    ctx_.entry_points->open_statements(this, current_book_id);
}

// A restore can bring back a database in which the same book has another id, so the book is looked
// up by name. If it had id 2 and is stored under 1 in the backup, current_book_id becomes 1. When
// the name is not found, the first book is taken.
void App::reload_after_restore() {
    const QString name = current_book_name;
    const auto found = books::find_book(ctx_.db_path, name);
    // The order of the tests counts: found may be dereferenced only once it is known to hold a
    // result.
    if (found && *found && !name.isEmpty()) {
        current_book_id = **found;
    } else {
        load_initial_book();
    }
    show_current_book();
}

// Hidden views and the windows kept for the book (the search, the statements, the import...)
// hold the book they were built for; once the book or its data changed under them, they go, and a
// view is built again when chosen.
void App::drop_views() {
    // The signal goes out while the views still exist; they are deleted afterwards.
    Q_EMIT book_windows->book_changed();
    for (QWidget* view : live_views())
        delete view;
}

// Brings the whole window in line with the current book after a deletion or a restore. Unlike
// switch_to_book it has no early exit for an unchanged id, since after a restore the same id may
// stand for different data.
void App::show_current_book() {
    drop_views();
    reload_book_selector(current_book_id ? current_book_name : NO_BOOKS_TEXT);
    update_book_creation_widgets();
    if (current_book_id) {
        select_frame_by_name(current_frame_name);
    } else {
        show_no_book_message();
    }
}
