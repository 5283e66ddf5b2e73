#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"
#include "pdf/page_flow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace reports {
struct Ledger;
struct TrialBalance;
}  // namespace reports

namespace pdf {

// What every page of a report repeats above its table.
struct ReportHeader {
    QString title;
    QStringList info;  // book, then account and period or as-of date, one line each
    std::vector<Column> columns;
};

// A report's rows in order, given once for each pass over the pages.
class RowSource {
  public:
    virtual ~RowSource() = default;
    // Calls visit with every row in order until it returns false (which is no failure).
    virtual bookkeeping::Status each_row(const std::function<bool(const Row&)>& visit) = 0;
    // The sums the report carries from page to page, if it carries any.
    virtual const PageCarry* carry() const { return nullptr; }
};

// The book's name. Failure: "エクスポートエラー".
bookkeeping::Result<QString> read_book_name(const QString& db_path, BookId book);

// The whole journal oldest first, one row per line in the order and with the figures of the
// journal CSV, each entry a group: its id, date and description on its first line, and again
// where the entry continues at the top of a page. Pages carry the debit and credit sums forward
// (前頁より繰越, 次頁へ繰越) and the report closes with their 合計. The lines are read from the
// database as they are printed, all passes on one connection holding one snapshot, so memory does
// not grow with the book and every pass sees the same rows.
class JournalRows : public RowSource {
  public:
    // Failure: "エクスポートエラー".
    static bookkeeping::Result<std::unique_ptr<JournalRows>> open(const QString& db_path,
                                                                  BookId book);
    ~JournalRows() override;

    const ReportHeader& header() const { return header_; }
    bookkeeping::Status each_row(const std::function<bool(const Row&)>& visit) override;
    const PageCarry* carry() const override;

  private:
    struct Connection;
    JournalRows(std::unique_ptr<Connection> connection, ReportHeader header);

    std::unique_ptr<Connection> connection_;
    ReportHeader header_;
};

// The ledger as the view shows it: the balance carried forward, then its lines with their
// running balance; then the 合計 of the period's debits and credits and the closing balance
// (次期繰越).
class LedgerRows : public RowSource {
  public:
    explicit LedgerRows(const reports::Ledger& ledger) : ledger_(ledger) {}
    bookkeeping::Status each_row(const std::function<bool(const Row&)>& visit) override;

  private:
    const reports::Ledger& ledger_;
};

ReportHeader ledger_header(const reports::Ledger& ledger, const QString& book_name);

// The trial balance as the view shows it: per category a heading, its accounts and a subtotal,
// then the total, marked unbalanced when its sides differ.
class TrialBalanceRows : public RowSource {
  public:
    explicit TrialBalanceRows(const reports::TrialBalance& report) : report_(report) {}
    bookkeeping::Status each_row(const std::function<bool(const Row&)>& visit) override;

  private:
    const reports::TrialBalance& report_;
};

ReportHeader trial_balance_header(const reports::TrialBalance& report, const QString& book_name);

}  // namespace pdf
