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

// pending: the book has not been read for the row yet (its proposal and whether it may be a
// duplicate come later).
enum class RowState { import, duplicate, error, pending };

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
    bool checked_by_hand = false;
    JournalFileEntry journal;  // journal rows
    QString problem;           // why the row as read cannot be imported
    bool duplicate = false;
    bool checked = true;
    BalanceCheck balance_check = BalanceCheck::none;  // statement rows
};

// What the user chose on one row by hand, with what the row was: a plan made again takes the
// choice only onto a row of the same file line, date, description and amounts.
struct RowChoice {
    int line = 0;
    QString date;
    QString description;
    std::int64_t money_in = 0;
    std::int64_t money_out = 0;
    std::int64_t total = 0;  // journal rows
    std::optional<bool> checked;
    std::optional<QString> counter;
    friend bool operator==(const RowChoice&, const RowChoice&) = default;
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
    // The rows before the book is read: counter accounts proposed by the rules only, every
    // row pending. every_row is false for the first rows of a file whose others are still read.
    static ImportPlan pending_statement(const std::vector<StatementRow>& rows,
                                        std::vector<BookAccount> accounts,
                                        AccountId statement_account,
                                        const std::vector<ImportRule>& rules, bool every_row);
    static ImportPlan pending_journal(std::vector<JournalFileEntry> entries,
                                      std::vector<BookAccount> accounts, bool every_row);

    // Whether the book was read for every row: only then are the states, and the entries, known.
    bool settled() const { return settled_; }
    // Whether every row of the file is here.
    bool every_row() const { return every_row_; }

    Kind kind() const { return kind_; }
    const std::vector<ImportRow>& rows() const { return rows_; }
    const std::vector<BookAccount>& accounts() const { return accounts_; }

    RowState state(std::size_t row) const;
    // "取込", "重複の可能性", or "エラー: {line}行目：{reason}".
    QString state_text(std::size_t row) const;

    void set_checked(std::size_t row, bool checked);
    // Every choice made by hand: on the rows here, then those still waiting for their row.
    std::vector<RowChoice> choices() const;
    bool has_choices() const;
    struct Carried {
        int kept = 0;
        int dropped = 0;  // their row is gone or changed
        friend bool operator==(const Carried&, const Carried&) = default;
    };
    // Takes the choices made on an earlier plan of the same file onto the same rows here. A
    // choice for a line past the rows of a plan without every row waits, uncounted, for it.
    Carried carry(const std::vector<RowChoice>& choices);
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
        int pending = 0;
        int checked = 0;
    };
    Counts counts() const;

    // The entries of the checked rows in row order. Failure ("入力エラー"): the plan not settled,
    // nothing checked, or a checked row in error (the first one named, with how many there are).
    bookkeeping::Result<std::vector<ImportEntry>> entries() const;

  private:
    static ImportPlan statement_plan(const std::vector<StatementRow>& rows,
                                     std::vector<BookAccount> accounts, AccountId statement_account,
                                     const std::vector<ImportRule>& rules,
                                     const StatementMatches* matches);
    QString error_reason(const ImportRow& row) const;
    std::optional<std::size_t> row_of_line(int line) const;

    Kind kind_ = Kind::statement;
    std::vector<BookAccount> accounts_;
    std::optional<AccountId> statement_account_;
    std::vector<ImportRow> rows_;
    std::vector<RowChoice> waiting_;
    bool settled_ = true;
    bool every_row_ = true;
};

}  // namespace importing
