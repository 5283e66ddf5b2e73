#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace importing {

struct BookAccount {
    AccountId id;
    std::int64_t code = 0;
    QString name;
    friend bool operator==(const BookAccount&, const BookAccount&) = default;
};

// The book's accounts by ascending code. Failure: "データベースエラー".
bookkeeping::Result<std::vector<BookAccount>> load_book_accounts(const QString& db_path,
                                                                 BookId book);

// The account a selector's text names: its code, as the editor reads it (a bare code or a
// "{code} - {name}" label, the name part ignored). None for any other text.
std::optional<BookAccount> account_by_text(const std::vector<BookAccount>& accounts,
                                           const QString& text);
const BookAccount* account_by_id(const std::vector<BookAccount>& accounts, AccountId id);

QStringList account_labels(const std::vector<BookAccount>& accounts);

}  // namespace importing
