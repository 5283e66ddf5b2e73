#include "bookkeeping/csv.h"
#include "bookkeeping/date_text.h"
#include "importing/csv_reader.h"
#include "importing/journal_file.h"
#include "importing/statement_amount.h"
#include "importing/statement_date.h"
#include "importing/statement_layout.h"
#include "importing/text_decoding.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void check_date(const QString& field) {
    const auto date = importing::parse_statement_date(field);
    if (!date) return;
    // Whatever reads as a date is a real day in the stored form, and reads again as itself.
    if (!bookkeeping::from_date_text(*date).isValid()) std::abort();
    if (importing::parse_statement_date(*date) != date) std::abort();
}

void check_amount(const QString& field) {
    const auto amount = importing::parse_statement_amount(field);
    if (!amount.ok()) {
        if (amount.value != 0) std::abort();
        return;
    }
    // A value read is written back in plain digits and reads as the same value.
    const auto again = importing::parse_statement_amount(QString::number(amount.value));
    if (!again.ok() || again.value != amount.value) std::abort();
}

// Records written by the program's CSV writer read back field for field.
void check_round_trip(const std::vector<importing::CsvRecord>& records) {
    std::vector<QStringList> expected;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        bookkeeping::CsvWriter writer(buffer);
        for (const auto& r : records) {
            // Blank records are skipped on reading; a line end in a field comes back as written.
            if (r.fields.size() == 1 && r.fields[0].isEmpty()) continue;
            std::vector<bookkeeping::CsvField> fields(r.fields.begin(), r.fields.end());
            writer.record(fields);
            expected.push_back(r.fields);
        }
    }
    // A blank line first, so that a field's U+FEFF at the very start is not taken for a mark.
    const auto back = importing::read_records(QString::fromUtf8('\n' + buffer.data()), u',');
    if (!back || back->size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if ((*back)[i].fields != expected[i]) std::abort();
    }
}

}  // namespace

// Arbitrary bytes as a statement file: decoding, reading, mapping and both parsers never crash,
// hang or disagree with themselves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const auto encoding :
         {importing::TextEncoding::automatic, importing::TextEncoding::cp932}) {
        const auto decoded = importing::decode_text(bytes, encoding);
        if (!decoded) continue;
        (void)importing::guess_delimiter(decoded->text);
        for (const QChar delimiter : {QChar(u','), QChar(u'\t')}) {
            const auto records = importing::read_records(decoded->text, delimiter);
            if (!records) continue;
            for (const auto& r : *records) {
                for (const QString& field : r.fields) {
                    check_date(field);
                    check_amount(field);
                }
            }
            if (delimiter == u',') check_round_trip(*records);
            const auto layout = importing::guess_layout(*records);
            (void)importing::read_statement_rows(*records, layout);
            for (const auto kind :
                 {importing::AmountColumns::in_and_out, importing::AmountColumns::signed_amount,
                  importing::AmountColumns::with_direction}) {
                (void)importing::read_statement_rows(
                    *records, importing::guess_amount_columns(*records, layout, kind));
            }
            const std::vector<importing::BookAccount> accounts{{AccountId{1}, 101, "現金"},
                                                               {AccountId{7}, 401, "売上"}};
            if (importing::is_journal_csv(*records))
                (void)importing::read_journal_file(*records, accounts);
        }
    }
    // The parsers alone, on the raw text.
    const QString text = QString::fromUtf8(bytes.left(200));
    check_date(text);
    check_amount(text);
    return 0;
}
