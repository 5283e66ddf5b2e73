#pragma once

#include "importing/book_accounts.h"
#include "importing/csv_reader.h"
#include "importing/import_entry.h"

#include <QString>

#include <vector>

namespace importing {

// Whether the records are this program's journal CSV: its header, exactly, comes first.
bool is_journal_csv(const std::vector<CsvRecord>& records);

// One entry of the journal CSV: the lines that share a 仕訳ID, read against the book's chart.
struct JournalFileEntry {
    int line = 0;  // file line of its first record
    ImportEntry entry;
    QString debit_text;  // its debit accounts' labels, for the preview
    QString credit_text;
    std::int64_t total = 0;
    QString error;  // naming the file line; empty when the entry can be imported
};

// The entries of a journal CSV in the order their ids first appear. Accounts are found by code;
// a line without an id (each such line alone), a code the book lacks, a name other than the book's,
// an amount that is not a positive whole number, lines of one id with another date or description,
// and sides that do not balance are the entry's error. The quote the export puts before a text that
// begins like a formula is taken off again.
std::vector<JournalFileEntry> read_journal_file(const std::vector<CsvRecord>& records,
                                                const std::vector<BookAccount>& accounts);

// A text field of the export without the guard quote before =, +, -, @, a tab or a carriage
// return.
QString without_formula_guard(const QString& text);

}  // namespace importing
