/*
 * Turns a ledger already held in memory into a CSV file through the writer that write_csv_file
 * hands to a callback. The heading records are made of QString fields, while each line of the
 * account is put together as UTF-8 bytes in one reused buffer and passed on already encoded. A
 * stop asked for by keep_going leaves the callback through a flag and becomes an empty optional,
 * not a failure. The shorter overload runs the same code without progress.
 */
#include "reports/ledger_csv.h"

#include "bookkeeping/amounts.h"
#include "bookkeeping/csv.h"

#include <charconv>
#include <iterator>

namespace reports {

namespace {

using bookkeeping::LineSide;

// How many records are written between two reports of progress.
constexpr std::int64_t RECORDS_PER_REPORT = 4096;

}  // namespace

Result<std::optional<bookkeeping::Done>> export_ledger_csv(
    const QString& db_path, const QString& path, const Ledger& ledger,
    const bookkeeping::Progress& keep_going) {
    using bookkeeping::format_plain;
    bool stopped = false;
    auto written = bookkeeping::write_csv_file(db_path, path, [&](bookkeeping::CsvWriter& csv) {
        csv.record(
            {bookkeeping::spreadsheet_safe(QStringLiteral("勘定科目: ") + ledger.account_name)});
        csv.record({QStringLiteral("期間: ") + ledger.start_date + QStringLiteral(" から ") +
                    ledger.end_date});
        csv.record(std::vector<bookkeeping::CsvField>{});
        csv.record({QStringLiteral("日付"), QStringLiteral("摘要"), QStringLiteral("借方"),
                    QStringLiteral("貸方"), QStringLiteral("残高")});
        csv.record({std::nullopt, QStringLiteral("前期繰越"), std::nullopt, std::nullopt,
                    format_plain(ledger.opening_balance)});
        // The records are put together from the ledger's UTF-8 store: a QString for each field
        // of each line costs more than the rest of the export.
        std::vector<QByteArray> counters;
        // Each name is converted once and keeps its position, so a line's counter index fits this
        // list too.
        counters.reserve(ledger.counter_names.size());
        for (const QString& name : ledger.counter_names)
            counters.push_back(name.toUtf8());
        const auto text = [&ledger](TextRef ref) {
            return QByteArrayView(ledger.texts.constData() + ref.offset,
                                  static_cast<qsizetype>(ref.size));
        };
        QByteArray record;
        QByteArray description;
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars cannot
        // run out of room.
        char digits[24];
        const auto append_number = [&record, &digits](std::int64_t value) {
            const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
            record.append(digits, end - digits);
        };
        const auto total = static_cast<std::int64_t>(ledger.transactions.size());
        for (std::int64_t done = 0; done < total; ++done) {
            // With 10000 lines keep_going is asked at 0, 4096 and 8192; an empty ledger asks
            // nothing.
            if (keep_going && done % RECORDS_PER_REPORT == 0 && !keep_going(done, total)) {
                stopped = true;
                csv.abandon();
                return;
            }
            const LedgerTransaction& t = ledger.transactions[static_cast<std::size_t>(done)];
            // resize(0) keeps the allocated buffer for the next line, where clear() would give it
            // up.
            record.resize(0);
            bookkeeping::append_quoted_utf8(record, text(t.entry_date));
            record += ',';
            description.resize(0);
            append_full_description(
                description, t.has_description ? text(t.description) : QByteArrayView(),
                t.counter >= 0 ? QByteArrayView(counters[static_cast<size_t>(t.counter)])
                               : QByteArrayView());
            // Quoted only after joining, so that description and counter-account make one field.
            bookkeeping::append_quoted_text_utf8(record, description);
            record += ',';
            // A line that is neither debit nor credit leaves both amount columns empty and still
            // shows its balance.
            if (t.side == LineSide::debit) append_number(t.amount);
            record += ',';
            if (t.side == LineSide::credit) append_number(t.amount);
            record += ',';
            append_number(t.balance);
            csv.encoded_record({record});
        }
    });
    // Tested before the flag, so a failed write is reported even after a stop.
    if (!written) return written.failure();
    if (stopped) return std::optional<bookkeeping::Done>();
    return std::optional(bookkeeping::Done{});
}

Status export_ledger_csv(const QString& db_path, const QString& path, const Ledger& ledger) {
    const auto written = export_ledger_csv(db_path, path, ledger, {});
    if (!written) return written.failure();
    return bookkeeping::Done{};
}

}  // namespace reports
