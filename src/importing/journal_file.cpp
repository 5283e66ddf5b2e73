/*
 * Reads the records of a journal CSV into entries checked against a book's accounts.
 * read_journal_file gathers the records by id, and an EntryReader then turns each group into one
 * JournalFileEntry. A problem is written into that entry's error and the next group is still read,
 * so the caller gets one result per group. The first record is skipped unseen, so is_journal_csv
 * should have accepted the records beforehand.
 */
#include "importing/journal_file.h"

#include "bookkeeping/account_label.h"
#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"
#include "bookkeeping/whole_number.h"
#include "importing/statement_date.h"

#include <QHash>

namespace importing {

namespace {

// The order here has to stay in step with the Column enum, which indexes the fields of every
// record below.
const QStringList& journal_header() {
    static const QStringList header = {QStringLiteral("仕訳ID"),     QStringLiteral("日付"),
                                       QStringLiteral("摘要"),       QStringLiteral("勘定コード"),
                                       QStringLiteral("勘定科目名"), QStringLiteral("借方金額"),
                                       QStringLiteral("貸方金額")};
    return header;
}

// Unscoped so that the names index fields directly; COLUMNS, coming last, is the number of fields
// a record must have.
enum Column { ID, DATE, DESCRIPTION, CODE, NAME, DEBIT, CREDIT, COLUMNS };

// Points into the caller's records, so that vector must neither change nor go away while groups
// are in use.
struct Group {
    std::vector<const CsvRecord*> records;
};

class EntryReader {
  public:
    explicit EntryReader(const std::vector<BookAccount>& accounts) : accounts_(accounts) {}

    // Stops at the first problem, leaving whatever was filled in before it. Only an empty error
    // tells that the entry is complete.
    JournalFileEntry read(const Group& group) const {
        JournalFileEntry out;
        const CsvRecord& first = *group.records.front();
        out.line = first.line;
        // Every record's size is checked before any field is picked by Column, so the indexing
        // further down stays in range.
        for (const CsvRecord* record : group.records) {
            if (record->fields.size() != COLUMNS) {
                fail(out, *record, QStringLiteral("項目の数が7ではありません。"));
                return out;
            }
        }
        if (first.fields[ID].trimmed().isEmpty()) {
            fail(out, first, QStringLiteral("仕訳IDがありません。"));
            return out;
        }
        const auto date = parse_statement_date(first.fields[DATE]);
        if (!date) {
            fail(out, first, QStringLiteral("日付を読めません（%1）。").arg(first.fields[DATE]));
            return out;
        }
        out.entry.date = *date;
        const QString description = without_formula_guard(first.fields[DESCRIPTION]);
        if (!description.isEmpty()) out.entry.description = description;
        std::vector<ImportLine> debits;
        std::vector<ImportLine> credits;
        QStringList debit_labels;
        QStringList credit_labels;
        for (const CsvRecord* record : group.records) {
            // Compares the raw text, not the parsed date: 2024/1/5 and 2024-01-05 under one id
            // count as different.
            if (record->fields[DATE] != first.fields[DATE] ||
                record->fields[DESCRIPTION] != first.fields[DESCRIPTION]) {
                fail(out, *record, QStringLiteral("同じ仕訳IDの前の行と日付か摘要が違います。"));
                return out;
            }
            const auto line = read_line(out, *record);
            if (!line) return out;
            // Never null here, as read_line took this id from the same accounts_.
            const BookAccount* account = account_by_id(accounts_, line->account);
            (line->debit ? debit_labels : credit_labels)
                << bookkeeping::account_label(account->code, account->name);
            (line->debit ? debits : credits).push_back(*line);
        }
        // The labels are set even when this fails, so an entry that does not balance can still be
        // shown with its accounts.
        finish(out, first, debits, credits);
        out.debit_text = debit_labels.join(QStringLiteral("、"));
        out.credit_text = credit_labels.join(QStringLiteral("、"));
        return out;
    }

  private:
    static void fail(JournalFileEntry& out, const CsvRecord& record, const QString& what) {
        // The message goes in last, so a % sign that came from the file is not taken for a
        // placeholder.
        out.error = QStringLiteral("%1行目：%2").arg(record.line).arg(what);
    }

    std::optional<ImportLine> read_line(JournalFileEntry& out, const CsvRecord& record) const {
        // A field that is not a whole number never reaches the lookup, so an account's name is not
        // accepted in this column.
        const auto code = bookkeeping::parse_whole_number(record.fields[CODE]);
        const auto account =
            code.ok() ? account_by_text(accounts_, QString::number(code.value)) : std::nullopt;
        if (!account) {
            fail(out, record,
                 QStringLiteral("勘定コード %1 はこの帳簿にありません。").arg(record.fields[CODE]));
            return std::nullopt;
        }
        const QString name = without_formula_guard(record.fields[NAME]);
        if (name != account->name) {
            // Both names go in through one arg call; in separate calls, a "%3" inside the first
            // would be replaced by the second.
            fail(out, record,
                 QStringLiteral(
                     "勘定コード %1 の科目名が帳簿と違います（ファイル「%2」、帳簿「%3」）。")
                     .arg(account->code)
                     .arg(name, account->name));
            return std::nullopt;
        }
        const QString debit = record.fields[DEBIT].trimmed();
        const QString credit = record.fields[CREDIT].trimmed();
        // Equal means both blank or both filled, and either is refused. A 0 on the unused side
        // counts as filled.
        if (debit.isEmpty() == credit.isEmpty()) {
            fail(out, record, QStringLiteral("借方金額か貸方金額のどちらか一方を入れてください。"));
            return std::nullopt;
        }
        const auto amount = bookkeeping::parse_whole_number(debit.isEmpty() ? credit : debit);
        if (!amount.ok() || amount.value <= 0) {
            fail(out, record,
                 QStringLiteral("金額は正の整数にしてください（%1）。").arg(debit + credit));
            return std::nullopt;
        }
        return ImportLine{account->id, !debit.isEmpty(), amount.value};
    }

    // Sets the total and the lines only once both sides are known to agree; on failure they keep
    // their defaults.
    static void finish(JournalFileEntry& out, const CsvRecord& first,
                       const std::vector<ImportLine>& debits,
                       const std::vector<ImportLine>& credits) {
        if (debits.empty() || credits.empty()) {
            fail(out, first, QStringLiteral("借方と貸方の両方に行が要ります。"));
            return;
        }
        std::int64_t sums[2] = {0, 0};
        for (const auto* side : {&debits, &credits}) {
            std::int64_t& sum = sums[side == &credits ? 1 : 0];
            for (const ImportLine& line : *side) {
                // Gives no value when the sum would overflow, so a wrapped total can never pass as
                // balanced.
                const auto added = bookkeeping::checked_add(sum, line.amount);
                if (!added) {
                    fail(out, first, QStringLiteral("合計が扱える範囲を超えています。"));
                    return;
                }
                sum = *added;
            }
        }
        if (sums[0] != sums[1]) {
            fail(out, first,
                 QStringLiteral("借方合計（%1）と貸方合計（%2）が一致しません。")
                     .arg(bookkeeping::format_grouped(sums[0]),
                          bookkeeping::format_grouped(sums[1])));
            return;
        }
        out.total = sums[0];
        // Debits come first whatever their order in the file; within a side the file's order is
        // kept.
        out.entry.lines = debits;
        out.entry.lines.insert(out.entry.lines.end(), credits.begin(), credits.end());
    }

    const std::vector<BookAccount>& accounts_;
};

}  // namespace

bool is_journal_csv(const std::vector<CsvRecord>& records) {
    return !records.empty() && records.front().fields == journal_header();
}

QString without_formula_guard(const QString& text) {
    // The quote comes off only if spreadsheet_safe would put it back: '=A1 becomes =A1, while 'abc
    // stays, since abc needs no guard.
    if (text.size() >= 2 && text.front() == u'\'' &&
        bookkeeping::spreadsheet_safe(text.sliced(1)) == text)
        return text.sliced(1);
    return text;
}

std::vector<JournalFileEntry> read_journal_file(const std::vector<CsvRecord>& records,
                                                const std::vector<BookAccount>& accounts) {
    std::vector<Group> groups;
    // Holds positions rather than pointers, because groups may move its elements as it grows.
    // Lines of one id need not be adjacent: ids 1, 2, 1 give two groups, the first with two
    // records.
    QHash<QString, std::size_t> by_id;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const CsvRecord& record = records[i];
        const QString id = record.fields.front().trimmed();
        if (id.isEmpty()) {
            // Stands alone to be named as an error, rather than joining every other such line.
            groups.push_back({{&record}});
            continue;
        }
        const auto found = by_id.constFind(id);
        if (found == by_id.constEnd()) {
            by_id.insert(id, groups.size());
            groups.push_back({{&record}});
        } else {
            groups[*found].records.push_back(&record);
        }
    }
    std::vector<JournalFileEntry> entries;
    entries.reserve(groups.size());
    const EntryReader reader(accounts);
    for (const Group& group : groups)
        entries.push_back(reader.read(group));
    return entries;
}

}  // namespace importing
