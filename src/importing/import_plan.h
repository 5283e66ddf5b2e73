#pragma once

#include "bookkeeping/result.h"
#include "importing/book_accounts.h"
#include "importing/import_entry.h"
#include "importing/journal_file.h"
#include "importing/statement_layout.h"
#include "importing/statement_matching.h"

#include <QString>

#include <optional>
#include <vector>

namespace importing {

// "摘要 contains text → account": the account as its label, kept as text so that a rule whose
// account has left the book simply proposes nothing.
struct ImportRule {
    QString text;
    QString account;
    friend bool operator==(const ImportRule&, const ImportRule&) = default;
};

// The account label of the rule for a description: among the rules whose text the description
// contains (both folded as the search folds), the longest text, then the first given.
std::optional<QString> rule_account(const std::vector<ImportRule>& rules,
                                    const QString& description);

enum class RowState { import, duplicate, error };

// One row of the preview: a statement row, or an entry of a journal CSV.
struct ImportRow {
    int line = 0;
    QString date;
    QString description;
    std::int64_t money_in = 0;  // statement rows
    std::int64_t money_out = 0;
    QString counter_text;  // the counter account as shown; statement rows
    std::optional<AccountId> counter;
    bool counter_by_hand = false;
    JournalFileEntry journal;  // journal rows
    QString problem;           // why the row as read cannot be imported
    bool duplicate = false;
    bool checked = true;
    BalanceCheck balance_check = BalanceCheck::none;  // statement rows
};

// Every row of a file being imported, with what the user chose. Pure: the window shows it and
// edits it; the database is read before and written after, elsewhere.
class ImportPlan {
  public:
    enum class Kind { statement, journal };

    static ImportPlan for_statement(const std::vector<StatementRow>& rows,
                                    std::vector<BookAccount> accounts, AccountId statement_account,
                                    const std::vector<ImportRule>& rules,
                                    const StatementMatches& matches);
    static ImportPlan for_journal(std::vector<JournalFileEntry> entries,
                                  std::vector<BookAccount> accounts,
                                  const std::vector<bool>& duplicates);

    Kind kind() const { return kind_; }
    const std::vector<ImportRow>& rows() const { return rows_; }
    const std::vector<BookAccount>& accounts() const { return accounts_; }

    RowState state(std::size_t row) const;
    // "取込", "重複の可能性", or "エラー: {line}行目：{reason}".
    QString state_text(std::size_t row) const;

    void set_checked(std::size_t row, bool checked);
    // The counter account typed or chosen for a statement row; any text is kept, and one that
    // names no account of the book is the row's error.
    void set_counter(std::size_t row, const QString& text);
    // Proposes rule's account for every statement row the rule matches whose counter account was
    // not chosen by hand. The rows changed.
    std::vector<std::size_t> apply_rule(const ImportRule& rule);

    struct Counts {
        int import = 0;
        int duplicate = 0;
        int error = 0;
        int checked = 0;
    };
    Counts counts() const;

    // The entries of the checked rows in row order. Failure ("入力エラー"): nothing checked, or a
    // checked row in error (the first one named, with how many there are).
    bookkeeping::Result<std::vector<ImportEntry>> entries() const;

  private:
    QString error_reason(const ImportRow& row) const;

    Kind kind_ = Kind::statement;
    std::vector<BookAccount> accounts_;
    std::optional<AccountId> statement_account_;
    std::vector<ImportRow> rows_;
};

}  // namespace importing
