#pragma once

#include "bookkeeping/ids.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace testing_support {

struct Line {
    const char* type;  // "debit" or "credit"
    std::int64_t code;
    std::int64_t amount;
};

// A fresh, initialized application database in its own temporary folder.
class TempDatabase {
  public:
    TempDatabase();
    const QString& path() const { return path_; }
    QString dir() const { return dir_.path(); }

    BookId create_book(const QString& name);
    AccountId account_id(BookId book, std::int64_t code) const;
    // Inserts an entry and its lines directly, in the order given.
    EntryId post(BookId book, const QString& date, const std::optional<QString>& description,
                 const std::vector<Line>& lines);

    void exec(const QString& sql) const;
    std::int64_t scalar(const QString& sql) const;
    // Every row of every table, for comparing the database before and after an action.
    QString snapshot() const;

  private:
    QTemporaryDir dir_;
    QString path_;
};

// A database holding one book with the ten default accounts.
class BookTest : public ::testing::Test {
  protected:
    TempDatabase db;
    BookId book = db.create_book(QStringLiteral("テスト帳簿"));
};

}  // namespace testing_support

// Readable failure output for QString.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE
