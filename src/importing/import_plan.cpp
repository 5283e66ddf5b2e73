/*
 * Builds the preview rows of an import and turns the checked ones into entries to write. The two
 * factories fill the rows, proposing counter accounts for statement rows; set_checked, set_counter
 * and apply_rule then edit them in place. A row's state is not stored but worked out from its
 * current fields by error_reason, so an edit shows in state, counts and entries at once. Statement
 * rows become a debit and a credit line on the way out, while journal rows carry their finished
 * entry along.
 */
#include "importing/import_plan.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/text_fold.h"

namespace importing {

std::optional<QString> rule_account(const std::vector<ImportRule>& rules,
                                    const QString& description) {
    const QString folded = bookkeeping::fold(description);
    // Points into rules, which outlives the loop; the account text is copied out on return.
    const ImportRule* best = nullptr;
    qsizetype best_size = 0;
    for (const ImportRule& rule : rules) {
        const QString text = bookkeeping::fold(rule.text.trimmed());
        // An empty text would be contained in any description, so a blank rule is skipped rather
        // than matching every row.
        if (text.isEmpty() || !folded.contains(text)) continue;
        // Strictly longer, so the earlier rule keeps a tie. With rules "ABC" and "ABC STORE", the
        // description "ABC STORE 12" takes the second, whatever their order. Lengths are compared
        // after trimming and folding.
        if (!best || text.size() > best_size) {
            best = &rule;
            best_size = text.size();
        }
    }
    if (!best) return std::nullopt;
    return best->account;
}

namespace {

QString label_of(const BookAccount& a) {
    return bookkeeping::account_label(a.code, a.name);
}

}  // namespace

ImportPlan ImportPlan::for_statement(const std::vector<StatementRow>& rows,
                                     std::vector<BookAccount> accounts, AccountId statement_account,
                                     const std::vector<ImportRule>& rules,
                                     const StatementMatches& matches) {
    ImportPlan plan;
    plan.kind_ = Kind::statement;
    // The parameter is empty-handed from here on; the lookups below must use plan.accounts_.
    plan.accounts_ = std::move(accounts);
    plan.statement_account_ = statement_account;
    plan.rows_.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const StatementRow& source = rows[i];
        ImportRow row;
        row.line = source.line;
        row.date = source.date;
        row.description = source.description;
        row.money_in = source.money_in;
        row.money_out = source.money_out;
        row.problem = source.error;
        row.balance_check = source.balance_check;
        // A row that could not be read gets no proposal and no duplicate mark. It therefore starts
        // out checked, and entries() refuses the import until the user unchecks it.
        if (source.error.isEmpty()) {
            std::optional<BookAccount> proposed;
            if (const auto ruled = rule_account(rules, source.description))
                proposed = account_by_text(plan.accounts_, *ruled);
            // History is asked when no rule matched, and also when the matching rule names an
            // account this book does not have. Matches are paired with rows by index; a row beyond
            // the end of the list counts as having none.
            if (!proposed && i < matches.history.size() && matches.history[i]) {
                if (const BookAccount* a = account_by_id(plan.accounts_, *matches.history[i]))
                    proposed = *a;
            }
            if (proposed) {
                row.counter = proposed->id;
                row.counter_text = label_of(*proposed);
            }
            row.duplicate = i < matches.duplicate.size() && matches.duplicate[i];
        }
        // A row that may already be in the book waits for the user to ask for it.
        row.checked = !row.duplicate;
        plan.rows_.push_back(std::move(row));
    }
    return plan;
}

ImportPlan ImportPlan::for_journal(std::vector<JournalFileEntry> entries,
                                   std::vector<BookAccount> accounts,
                                   const std::vector<bool>& duplicates) {
    ImportPlan plan;
    plan.kind_ = Kind::journal;
    plan.accounts_ = std::move(accounts);
    plan.rows_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ImportRow row;
        // These fields are copied for display and must be read before entries[i] is moved into the
        // row below.
        row.line = entries[i].line;
        row.date = entries[i].entry.date;
        row.description = entries[i].entry.description.value_or(QString());
        row.problem = entries[i].error;
        row.duplicate = row.problem.isEmpty() && i < duplicates.size() && duplicates[i];
        row.checked = !row.duplicate;
        row.journal = std::move(entries[i]);
        plan.rows_.push_back(std::move(row));
    }
    return plan;
}

// Gives the first reason that applies, or an empty string when the row can be imported. The order
// matters: a problem from reading hides the later checks, and journal rows are judged by that
// problem alone, since they have no counter account here.
QString ImportPlan::error_reason(const ImportRow& row) const {
    if (!row.problem.isEmpty()) {
        // Journal errors name the line of the record at fault themselves.
        if (kind_ == Kind::journal) return row.problem;
        return QStringLiteral("%1行目：%2").arg(row.line).arg(row.problem);
    }
    if (kind_ == Kind::journal) return {};
    if (row.description.isEmpty())
        return QStringLiteral("%1行目：摘要がありません。").arg(row.line);
    // No counter means either nothing was entered or the text named no account; the kept text
    // tells which message fits.
    if (!row.counter) {
        if (row.counter_text.trimmed().isEmpty())
            return QStringLiteral("%1行目：相手勘定を選んでください。").arg(row.line);
        return QStringLiteral("%1行目：相手勘定「%2」はこの帳簿にありません。")
            .arg(row.line)
            .arg(row.counter_text.trimmed());
    }
    if (row.counter == statement_account_)
        return QStringLiteral("%1行目：相手勘定が口座の勘定科目と同じです。").arg(row.line);
    return {};
}

RowState ImportPlan::state(std::size_t row) const {
    const ImportRow& r = rows_.at(row);
    // An error outranks the duplicate mark, so a likely duplicate without a counter account shows
    // as an error and is counted as one.
    if (!error_reason(r).isEmpty()) return RowState::error;
    return r.duplicate ? RowState::duplicate : RowState::import;
}

QString ImportPlan::state_text(std::size_t row) const {
    switch (state(row)) {
        case RowState::import:
            return QStringLiteral("取込");
        case RowState::duplicate:
            return QStringLiteral("重複の可能性");
        case RowState::error:
            break;
    }
    return QStringLiteral("エラー: ") + error_reason(rows_.at(row));
}

void ImportPlan::set_checked(std::size_t row, bool checked) {
    rows_.at(row).checked = checked;
}

void ImportPlan::set_counter(std::size_t row, const QString& text) {
    ImportRow& r = rows_.at(row);
    if (kind_ != Kind::statement) return;
    // Set even when the text names no account or is blank, so apply_rule leaves the row alone from
    // now on.
    r.counter_by_hand = true;
    const auto account = account_by_text(accounts_, text);
    r.counter = account ? std::optional<AccountId>(account->id) : std::nullopt;
    // Known accounts are shown by their full label, so typing a bare code fills in the name. Other
    // text stays as typed, for error_reason to quote.
    r.counter_text = account ? label_of(*account) : text.trimmed();
}

std::vector<std::size_t> ImportPlan::apply_rule(const ImportRule& rule) {
    std::vector<std::size_t> changed;
    if (kind_ != Kind::statement) return changed;
    const auto account = account_by_text(accounts_, rule.account);
    if (!account) return changed;
    const std::vector<ImportRule> one{rule};
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        ImportRow& r = rows_[i];
        // Rows that already have this account are skipped, so the result lists only rows that
        // really changed. An earlier proposal is replaced, whether it came from history or from
        // another rule, even one with a longer text.
        if (r.counter_by_hand || !r.problem.isEmpty() || r.counter == account->id) continue;
        // Only whether the rule matches counts here; its account was already resolved above.
        if (!rule_account(one, r.description)) continue;
        r.counter = account->id;
        r.counter_text = label_of(*account);
        changed.push_back(i);
    }
    return changed;
}

ImportPlan::Counts ImportPlan::counts() const {
    Counts c;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        switch (state(i)) {
            case RowState::import:
                ++c.import;
                break;
            case RowState::duplicate:
                ++c.duplicate;
                break;
            case RowState::error:
                ++c.error;
                break;
        }
        // Counted apart from the state: a checked duplicate adds to both duplicate and checked.
        if (rows_[i].checked) ++c.checked;
    }
    return c;
}

bookkeeping::Result<std::vector<ImportEntry>> ImportPlan::entries() const {
    const QString input_error = QStringLiteral("入力エラー");
    std::vector<ImportEntry> out;
    int errors = 0;
    QString first_error;
    for (const ImportRow& row : rows_) {
        if (!row.checked) continue;
        // Being a duplicate does not stop a checked row, as checking it is how the user asks for
        // it. Errors are counted to the end so that the message can give their number.
        if (const QString reason = error_reason(row); !reason.isEmpty()) {
            if (errors++ == 0) first_error = reason;
            continue;
        }
        if (kind_ == Kind::journal) {
            out.push_back(row.journal.entry);
            continue;
        }
        // Past error_reason a statement row has a counter, and for_statement set the statement
        // account, so both can be dereferenced. Money in of 5000 gives a debit of 5000 to the
        // statement account and a credit of 5000 to the counter; money out of 5000 swaps the two
        // accounts. The debit line comes first either way.
        const bool in = row.money_in > 0;
        const std::int64_t amount = in ? row.money_in : row.money_out;
        // Money in debits the statement's account; money out credits it.
        out.push_back({row.date,
                       row.description,
                       {{in ? *statement_account_ : *row.counter, true, amount},
                        {in ? *row.counter : *statement_account_, false, amount}}});
    }
    // Tested before the empty case, so a selection made up only of faulty rows reports its errors
    // rather than having no rows. One error is enough to hold back the entries that were fine.
    if (errors > 0) {
        return bookkeeping::warning(
            input_error, QStringLiteral("エラーの行が%1行あるため、取り込めません。\n%2\n\n"
                                        "直すか、チェックを外してください。")
                             .arg(errors)
                             .arg(first_error));
    }
    if (out.empty())
        return bookkeeping::warning(input_error, QStringLiteral("取り込む行がありません。"));
    return out;
}

}  // namespace importing
