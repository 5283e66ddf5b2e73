#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "journal/journal_page.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

// When the journal view learns what: a page is read at once without counting, so that it costs
// the same in a book of any size (from the nearer end, once a count is known), and its first rows
// go to the view before it is painted; the
// rest of the page, then the entry count (read on a worker thread), follow the first paint of
// the widget watched. A new load drops whatever an earlier one still had to deliver.
class JournalPageLoader : public QObject {
    Q_OBJECT
  public:
    JournalPageLoader(QString db_path, OptionalBookId book, int items_per_page,
                      QObject* parent = nullptr);
    // Waits for a count still running and ends the model's worker thread, so that no worker
    // outlives the view it was counting for.
    ~JournalPageLoader() override;

    // Its paints release the work left for after the first screenful (the list's viewport).
    void watch_paints(QObject* painted);

    // Reads the page (the first when there is no book); a page past the end is moved back onto
    // the last one, which needs the count at once. shown_at_once of its rows are told now.
    void load(std::int64_t page, int shown_at_once);

    std::int64_t current_page() const { return current_page_; }
    std::int64_t total_pages() const { return total_pages_; }
    // The last load has told everything: all its rows and its count.
    bool idle() const;

  Q_SIGNALS:
    // A page begins: the cards shown so far go, these come first.
    void page_started(const std::vector<journal::PageRow>& rows);
    // The rest of the same page, below the rows told before.
    void rows_added(const std::vector<journal::PageRow>& rows);
    void pager_changed(std::int64_t current_page, std::int64_t total_pages);
    // Reading the page or the count failed; what is shown stays.
    void failed(const bookkeeping::Failure& failure);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void after_paint();
    void start_count();
    void count_told(int index);
    void count_finished();

    QString db_path_;
    OptionalBookId book_;
    int items_per_page_;
    std::int64_t current_page_ = 1;
    std::int64_t total_pages_ = 1;
    int shown_at_once_ = 0;
    QPointer<QObject> painted_;

    // Bumped by every load, so rows or a count still to come from an earlier one are dropped.
    std::uint64_t generation_ = 0;
    std::vector<journal::PageRow> unseen_rows_;
    bool count_due_ = false;
    // At most one count runs, on the application's thread pool; a load that wants its own while an
    // older one runs starts it when that one ends. It tells the entry count first, then the whole
    // count with the listed entries.
    QFutureWatcher<bookkeeping::Result<journal::EntryCount>> count_watcher_;
    std::stop_source count_stop_;
    bool counting_ = false;
    std::uint64_t counting_generation_ = 0;
    bool count_waiting_ = false;
    // The newest count that arrived, whatever load it was for: while the database is unchanged
    // since, a page nearer the oldest entry is read from that end.
    std::optional<journal::EntryCount> last_count_;
};
