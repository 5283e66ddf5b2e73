/*
 * Turns the editor's texts into account ids and integer amounts, or into a failure that names the
 * side and line at fault. check_lines runs check_side on each side and compares the two sums once
 * both have passed. It does not call check_header, and a draft with no lines at all would pass it
 * with a total of 0, so both checks are needed before an entry is accepted.
 */
#include "journal/entry_draft.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/whole_number.h"

namespace journal {

using bookkeeping::Done;
using bookkeeping::error;
using bookkeeping::Failure;
using bookkeeping::Result;
using bookkeeping::Status;
using bookkeeping::WholeNumber;

namespace {

const QString INPUT_ERROR = QStringLiteral("入力エラー");

// The lines accepted so far on one side; total is kept equal to the sum of their amounts.
struct SideTotal {
    std::vector<CheckedLine> lines;
    std::int64_t total = 0;
};

Failure line_failure(const QString& side, std::size_t number, const QString& what) {
    return error(INPUT_ERROR,
                 QStringLiteral("%1の%2行目：%3").arg(side, QString::number(number), what));
}

Result<SideTotal> check_side(const std::vector<DraftLine>& lines, const QString& side,
                             const AccountLookup& find_account) {
    SideTotal result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t n = i + 1;
        const DraftLine& line = lines[i];
        if (line.account.isEmpty() || line.amount.isEmpty())
            return line_failure(side, n,
                                QStringLiteral("勘定科目と金額をすべて入力してください。"));
        // The order of the tests decides the message: a text that is no number is reported first,
        // then zero or less, and what still fails after that can only be a positive number too
        // large to hold.
        const WholeNumber amount = bookkeeping::parse_whole_number(line.amount);
        if (amount.status == WholeNumber::Status::not_a_number)
            return line_failure(side, n, QStringLiteral("金額は半角数字で入力してください。"));
        // A number beyond the 64-bit range with a minus sign is still "0 or less".
        const bool negative_out_of_range = amount.status == WholeNumber::Status::out_of_range &&
                                           line.amount.trimmed().startsWith(QLatin1Char('-'));
        if ((amount.ok() && amount.value <= 0) || negative_out_of_range)
            return line_failure(side, n, QStringLiteral("金額は正の半角数字で入力してください。"));
        if (!amount.ok())
            return line_failure(side, n, QStringLiteral("金額が扱える範囲を超えています。"));

        // The account is known only by the code inside its label text. A label without a readable
        // code skips the lookup and ends in the same failure as a code that is not found.
        const WholeNumber code = bookkeeping::parse_label_code(line.account);
        const std::optional<AccountId> account =
            code.ok() ? find_account(code.value) : std::nullopt;
        if (!account) {
            return error(QStringLiteral("エラー"),
                         QStringLiteral("%1の%2行目：勘定科目の取得に失敗しました。")
                             .arg(side, QString::number(n)));
        }
        // Amounts that each fit can still overflow together, as 9223372036854775807 and 1 do, so
        // the sum is checked before the line is accepted.
        const auto total = bookkeeping::checked_add(result.total, amount.value);
        if (!total) {
            return line_failure(side, n,
                                QStringLiteral("%1合計が扱える範囲を超えています。").arg(side));
        }
        result.total = *total;
        result.lines.push_back({*account, amount.value});
    }
    return result;
}

}  // namespace

Status check_header(const EntryDraft& draft) {
    if (draft.date_text.isEmpty() || draft.description.isEmpty())
        return error(INPUT_ERROR, QStringLiteral("日付と摘要は必須です。"));
    if (draft.debit_lines.empty() || draft.credit_lines.empty()) {
        return error(INPUT_ERROR,
                     QStringLiteral("借方と貸方にそれぞれ少なくとも1つの明細を入力してください。"));
    }
    return Done{};
}

Result<CheckedEntry> check_lines(const EntryDraft& draft, const AccountLookup& find_account) {
    auto debit = check_side(draft.debit_lines, QStringLiteral("借方"), find_account);
    if (!debit) return debit.failure();
    auto credit = check_side(draft.credit_lines, QStringLiteral("貸方"), find_account);
    if (!credit) return credit.failure();
    if (debit->total != credit->total) {
        return error(INPUT_ERROR, QStringLiteral("借方合計 (%1) と貸方合計 (%2) が一致しません。")
                                      .arg(bookkeeping::format_grouped(debit->total),
                                           bookkeeping::format_grouped(credit->total)));
    }
    CheckedEntry entry;
    // Only the vectors are moved out; the totals stay readable, and as they are equal here, either
    // can serve as the entry's total.
    entry.debit_lines = std::move(debit->lines);
    entry.credit_lines = std::move(credit->lines);
    entry.total = debit->total;
    return entry;
}

}  // namespace journal
