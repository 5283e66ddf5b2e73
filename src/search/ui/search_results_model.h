#pragma once

#include "bookkeeping/result.h"
#include "search/journal_search.h"

#include <QAbstractTableModel>

#include <functional>
#include <optional>
#include <vector>

// The matching entries as a grid: 日付, 摘要, 借方, 貸方, 金額 (the debit total), newest first.
// Holds the rows fetched so far and fetches the next page as the view scrolls, each page starting
// after the last row held, so a million matches cost what the rows seen cost.
class SearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using Fetch = std::function<bookkeeping::Result<search::ResultPage>(
        const std::optional<search::Cursor>& after, int limit)>;

    static constexpr int PAGE_SIZE = 50;
    // What fetch_many reads at once: fewer, larger pages when every row is wanted.
    static constexpr int BULK_PAGE_SIZE = 1000;

    explicit SearchResultsModel(QObject* parent = nullptr);

    // Starts over with a new source and reads its first page. Returns the failure, if any, with
    // the model left as it was.
    std::optional<bookkeeping::Failure> reset(Fetch fetch);
    void clear();

    const search::ResultRow& row_at(int row) const { return rows_[static_cast<size_t>(row)]; }
    const std::vector<search::ResultRow>& rows() const { return rows_; }
    bool complete() const { return !more_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The next BULK_PAGE_SIZE rows, as fetchMore reads the next page.
    void fetch_many();

  Q_SIGNALS:
    // A later page could not be read; no more are tried until the next reset.
    void fetch_failed(const bookkeeping::Failure& failure);

  private:
    void fetch(int limit);
    QString text(const search::ResultRow& row, int column) const;

    Fetch fetch_;
    std::vector<search::ResultRow> rows_;
    bool more_ = false;
};
