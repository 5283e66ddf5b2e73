/*
 * Builds the starting database for the write action tests and the list of actions run against it.
 * The two halves depend on each other: prepare() makes book 1 and entry 1 and stops with a fatal
 * failure if the ids differ, and the callables from all() have those ids written into them. The
 * callables do nothing until they are run with a path. Results that carry a value are reduced to a
 * plain status, so all actions share one signature.
 */
#include "write_actions.h"

#include "accounts/accounts.h"
#include "bookfile/book_file.h"
#include "books/books.h"
#include "importing/import_write.h"
#include "journal/journal_store.h"
#include "support/core_fixture.h"

#include <gtest/gtest.h>

namespace write_actions {

namespace {

template <class T>
bookkeeping::Status status_of(const bookkeeping::Result<T>& result) {
    if (!result) return result.failure();
    return bookkeeping::Done{};
}

// A balanced entry: debits of 1000 and 500 against a credit of 1500. The description holds a comma
// and quotation marks, and one account is given by its code alone.
journal::EntryDraft draft() {
    journal::EntryDraft d;
    d.date_text = QStringLiteral("2024-04-02");
    d.description = QStringLiteral("売上, \"現金\"");
    d.debit_lines = {{QStringLiteral("101 - 現金"), QStringLiteral("1000")},
                     {QStringLiteral("102"), QStringLiteral("500")}};
    d.credit_lines = {{QStringLiteral("401 - 売上"), QStringLiteral("1500")}};
    return d;
}

}  // namespace

void prepare(const QString& db_path) {
    const auto book = books::create_book(db_path, QStringLiteral("帳簿"));
    ASSERT_TRUE(book.ok()) << "setup: " << book.failure().text.toStdString();
    ASSERT_EQ(*book, BookId{1}) << "setup: the actions expect book 1";
    journal::EntryDraft d = draft();
    // The text must differ from that of draft(), or "save edited entry" would write back what
    // entry 1 already holds and its before and after would look alike.
    d.description = QStringLiteral("既存の仕訳");
    const auto entry = journal::save_entry(db_path, *book, std::nullopt, d);
    ASSERT_TRUE(entry.ok()) << "setup: " << entry.failure().text.toStdString();
    ASSERT_EQ(*entry, EntryId{1}) << "setup: the actions expect entry 1";
}

std::vector<WriteAction> all(const QString& book_file) {
    // Has to match the book that prepare() insists on; the actions capture it by value, so they
    // outlive this call.
    const BookId book{1};
    return {
        {"create book", QStringLiteral("帳簿の作成に失敗しました: "), QStringLiteral("accounts"),
         [](const QString& p) { return status_of(books::create_book(p, QStringLiteral("新規"))); }},
        {"delete book", QStringLiteral("帳簿の削除に失敗しました: "), QStringLiteral("books"),
         [book](const QString& p) { return books::delete_book(p, book); }},
        {"save new entry", QStringLiteral("保存に失敗しました: "),
         QStringLiteral("journal_details"),
         [book](const QString& p) {
             // The empty id asks for a new entry, while the edit below passes the id of the entry
             // made by prepare().
             return status_of(journal::save_entry(p, book, std::nullopt, draft()));
         }},
        {"save edited entry", QStringLiteral("保存に失敗しました: "),
         QStringLiteral("journal_details"),
         [book](const QString& p) {
             return status_of(journal::save_entry(p, book, EntryId{1}, draft()));
         }},
        {"delete entry", QStringLiteral("削除に失敗しました: "), QStringLiteral("journal_details"),
         [book](const QString& p) { return journal::delete_entry(p, book, EntryId{1}); }},
        {"save new account", QStringLiteral("保存に失敗しました: "), QStringLiteral("accounts"),
         [book](const QString& p) {
             return status_of(
                 accounts::save_account(p, book, std::nullopt,
                                        {QStringLiteral("120"), QStringLiteral("前払金"),
                                         QStringLiteral("資産"), QString()}));
         }},
        {"delete account", QStringLiteral("削除に失敗しました: "),
         QStringLiteral("journal_details"),
         [](const QString& p) {
             // Account 3 is 売掛金 of book 1, used by no line.
             return status_of(accounts::delete_account(
                 p, AccountId{3}, [](const accounts::Message&) { return true; }));
         }},
        {"import entries", QStringLiteral("取り込みに失敗しました: "),
         QStringLiteral("journal_details"),
         [book](const QString& p) {
             // Accounts 1 and 7 are 現金 and 売上 of book 1.
             const std::vector<importing::ImportEntry> entries{
                 {QStringLiteral("2024-04-03"),
                  QStringLiteral("振込"),
                  {{AccountId{1}, true, 700}, {AccountId{7}, false, 700}}},
                 {QStringLiteral("2024-04-04"),
                  std::nullopt,
                  {{AccountId{7}, true, 50}, {AccountId{1}, false, 50}}}};
             // Both entries balance, with 700 and then 50 on each side. The second swaps the two
             // accounts and has no description, so the optional text is covered as well.
             return status_of(importing::write_entries(p, book, entries));
         }},
        {"open book file", QStringLiteral("データのインポートに失敗しました: "),
         QStringLiteral("journal_details"),
         [book_file](const QString& p) {
             // The callback answers yes to the question, so the run goes on to the writes instead
             // of stopping at it.
             return status_of(
                 bookfile::open_book_file(p, book_file, [](const QString&) { return true; }));
         }},
    };
}

}  // namespace write_actions
