#pragma once

#include "bookkeeping/ids.h"
#include "bookkeeping/result.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace accounts {

using bookkeeping::Result;

struct AccountRow {
    AccountId id;
    std::int64_t code;
    QString name;
    QString category;
    std::optional<QString> subcategory;

    friend bool operator==(const AccountRow&, const AccountRow&) = default;
};

// The editor's four fields as text: as typed when saving, as stored when loading.
struct AccountFields {
    QString code;
    QString name;
    QString category;
    QString subcategory;

    friend bool operator==(const AccountFields&, const AccountFields&) = default;
};

// What the user is told or asked; the view decides how to show it.
struct Message {
    QString title;
    QString text;

    friend bool operator==(const Message&, const Message&) = default;
};

// The book's accounts by ascending code; none without a book. Failure: a "DBエラー: {error}"
// diagnostic.
Result<std::vector<AccountRow>> list_accounts(const QString& db_path, OptionalBookId book);

// The book's account labels by ascending code, for every view that offers accounts; none without
// a book. Failure: a "DBエラー: {error}" diagnostic.
Result<QStringList> load_account_labels(const QString& db_path, OptionalBookId book);

// The stored fields of one account, the code in plain format; none when it does not exist.
// Failure: "データベースエラー".
Result<std::optional<AccountFields>> load_account(const QString& db_path, AccountId account);

// Checks the typed fields, then inserts (no account given) or updates the account in one
// transaction. Code and name must each be unique within the book, the account itself left out.
// Without a book the insert fails on the table's NOT NULL book, so no account without a book
// is ever written. Returns the "成功" message to show; failures are "入力エラー" for refused
// input and "データベースエラー" (rolled back) for anything the engine reports.
Result<Message> save_account(const QString& db_path, OptionalBookId book,
                             std::optional<AccountId> account, const AccountFields& typed);

// Asked before deleting; true to go on.
using ConfirmDeletion = std::function<bool(const Message& question)>;

// Deletes an account that no journal line of any book uses. Refused with "削除エラー" without a
// question while one does. The question is asked with the connection open; the usage is checked
// again inside the deleting transaction, so a line posted meanwhile still blocks the deletion.
// Returns the "成功" message, or none when the user declined.
Result<std::optional<Message>> delete_account(const QString& db_path, AccountId account,
                                              const ConfirmDeletion& confirm);

}  // namespace accounts
