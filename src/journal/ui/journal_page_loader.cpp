#include "journal/ui/journal_page_loader.h"

#include <QEvent>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>

JournalPageLoader::JournalPageLoader(QString db_path, OptionalBookId book, int items_per_page,
                                     QObject* parent)
    : QObject(parent), db_path_(std::move(db_path)), book_(book), items_per_page_(items_per_page) {
    connect(&count_watcher_, &QFutureWatcherBase::resultReadyAt, this,
            &JournalPageLoader::count_told);
    connect(&count_watcher_, &QFutureWatcherBase::finished, this,
            &JournalPageLoader::count_finished);
}

// The count holds only copies, but it ends before the view does, so nothing of the view's
// outlives it; the pool's threads are the application's.
JournalPageLoader::~JournalPageLoader() {
    count_stop_.request_stop();
    if (counting_) count_watcher_.waitForFinished();
}

void JournalPageLoader::watch_paints(QObject* painted) {
    if (painted_) painted_->removeEventFilter(this);
    painted_ = painted;
    painted_->installEventFilter(this);
}

bool JournalPageLoader::idle() const {
    return unseen_rows_.empty() && !count_due_ && !count_waiting_ &&
           !(counting_ && counting_generation_ == generation_);
}

void JournalPageLoader::load(std::int64_t page, int shown_at_once) {
    ++generation_;
    unseen_rows_.clear();
    count_due_ = false;
    count_waiting_ = false;
    shown_at_once_ = shown_at_once;
    if (!book_) {
        current_page_ = 1;
        total_pages_ = 1;
        Q_EMIT page_started({});
        Q_EMIT pager_changed(current_page_, total_pages_);
        return;
    }
    page = std::max<std::int64_t>(page, 1);
    // The page is read without the count, which grows with the book; the count follows.
    auto rows = journal::read_journal_page(db_path_, *book_, page, items_per_page_, last_count_);
    if (rows && rows->empty() && page > 1) {
        // The page lies past the end (its last entry was deleted): count at once and move back.
        auto counted = journal::load_journal_page(db_path_, *book_, page, items_per_page_);
        if (counted) {
            total_pages_ = counted->total_pages;
            page = counted->current_page;
            rows = std::move(counted->rows);
        } else {
            rows = counted.failure();
        }
    } else if (rows) {
        count_due_ = true;
    }
    if (!rows) {
        Q_EMIT page_started({});
        Q_EMIT failed(rows.failure());
        Q_EMIT pager_changed(current_page_, total_pages_);
        return;
    }
    current_page_ = page;
    const auto first_end =
        rows->begin() + std::clamp<std::ptrdiff_t>(shown_at_once, 0, std::ssize(*rows));
    unseen_rows_.assign(std::make_move_iterator(first_end), std::make_move_iterator(rows->end()));
    rows->erase(first_end, rows->end());
    Q_EMIT page_started(*rows);
    Q_EMIT pager_changed(current_page_, total_pages_);
}

bool JournalPageLoader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == painted_ && event->type() == QEvent::Paint &&
        (count_due_ || !unseen_rows_.empty())) {
        // After the paint, not within it: the screenful is on screen before more work begins.
        QTimer::singleShot(0, this, [this, generation = generation_] {
            if (generation == generation_) after_paint();
        });
    }
    return QObject::eventFilter(watched, event);
}

// The count starts first: it runs while the view builds the cards, and a load made by a slot of
// rows_added is left to wait for its own paint.
void JournalPageLoader::after_paint() {
    if (count_due_) {
        count_due_ = false;
        start_count();
    }
    if (!unseen_rows_.empty()) {
        const std::vector<journal::PageRow> rows = std::move(unseen_rows_);
        unseen_rows_.clear();
        Q_EMIT rows_added(rows);
    }
}

void JournalPageLoader::start_count() {
    if (counting_) {
        count_waiting_ = true;
        return;
    }
    counting_ = true;
    counting_generation_ = generation_;
    count_watcher_.setFuture(QtConcurrent::run(
        [db_path = db_path_, book = *book_, previous = last_count_, stop = count_stop_.get_token()](
            QPromise<bookkeeping::Result<journal::EntryCount>>& promise) {
            bool told = false;
            auto counted = journal::count_journal_entries(
                db_path, book, previous,
                [&](const journal::EntryCount& entries) {
                    promise.addResult(entries);
                    told = true;
                },
                stop);
            // A failure after the entry count was told only costs the reading from the old end.
            if (counted || !told) promise.addResult(std::move(counted));
        }));
}

// The first result is the entry count, for the page label; the second has the listed entries.
void JournalPageLoader::count_told(int index) {
    const auto count = count_watcher_.resultAt(index);
    if (index > 0) {
        if (count && count->listed) last_count_ = *count;
        return;
    }
    if (counting_generation_ != generation_) return;
    if (!count) {
        Q_EMIT failed(count.failure());
        return;
    }
    total_pages_ = journal::total_pages_for(count->entries, items_per_page_);
    if (current_page_ > total_pages_) {
        // Entries were deleted meanwhile by another copy of the program.
        load(total_pages_, shown_at_once_);
        return;
    }
    Q_EMIT pager_changed(current_page_, total_pages_);
}

void JournalPageLoader::count_finished() {
    counting_ = false;
    if (count_waiting_) {
        count_waiting_ = false;
        start_count();
    }
}
