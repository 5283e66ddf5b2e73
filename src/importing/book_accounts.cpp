/*
 * Loads a book's accounts from the database into a vector and looks them up in it by text or by
 * id, or turns them into labels. Only the load touches the database; the lookups scan the vector
 * they are given. Text is matched by account code alone, so an account renamed since a label was
 * stored is still found.
 */
#include "importing/book_accounts.h"

#include "bookkeeping/account_label.h"
#include "storage/database.h"

#include <algorithm>

namespace importing {

bookkeeping::Result<std::vector<BookAccount>> load_book_accounts(const QString& db_path,
                                                                 BookId book) {
    try {
        SQLite::Database db = storage::open_database(db_path);
        // The id settles ties, so if two accounts share a code, account_by_text finds the one with
        // the lower id.
        SQLite::Statement query(
            db, "SELECT id, code, name FROM accounts WHERE book_id = ? ORDER BY code, id");
        query.bind(1, raw(book));
        std::vector<BookAccount> accounts;
        while (query.executeStep()) {
            accounts.push_back({AccountId{query.getColumn(0).getInt64()},
                                query.getColumn(1).getInt64(),
                                storage::text_or_empty(query.getColumn(2))});
        }
        // A book without accounts is a success with an empty vector, not a failure.
        return accounts;
    } catch (const std::exception& e) {
        return bookkeeping::error(
            QStringLiteral("データベースエラー"),
            QStringLiteral("勘定科目の読み込みに失敗しました: ") + storage::engine_message(e));
    }
}

std::optional<BookAccount> account_by_text(const std::vector<BookAccount>& accounts,
                                           const QString& text) {
    const auto code = bookkeeping::parse_label_code(text.trimmed());
    if (!code.ok()) return std::nullopt;
    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&](const BookAccount& a) { return a.code == code.value; });
    if (found == accounts.end()) return std::nullopt;
    return *found;
}

const BookAccount* account_by_id(const std::vector<BookAccount>& accounts, AccountId id) {
    const auto found = std::find_if(accounts.begin(), accounts.end(),
                                    [&](const BookAccount& a) { return a.id == id; });
    // The pointer goes into the caller's vector and holds only while that vector lives and is not
    // changed.
    return found == accounts.end() ? nullptr : &*found;
}

QStringList account_labels(const std::vector<BookAccount>& accounts) {
    QStringList labels;
    labels.reserve(static_cast<qsizetype>(accounts.size()));
    for (const BookAccount& a : accounts)
        labels << bookkeeping::account_label(a.code, a.name);
    return labels;
}

}  // namespace importing
