/*
 * Copies a database beside itself, lets SQL change the copy alone, then renames the copy over the
 * original.
 */
#include "support/core_twin_file.h"

#include "storage/database.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace testing_support {

namespace {

// The change counter and page count as the header holds them.
QByteArray header_stamp(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray header = file.read(100);
    // Bytes 24 to 31: two big-endian numbers of four bytes, compared as one piece.
    return header.mid(24, 8);
}

}  // namespace

TwinFile::TwinFile(const QString& db_path)
    : db_path_(db_path), twin_path_(db_path + QStringLiteral(".twin")) {
    // QFile::copy refuses to overwrite, so a leftover twin has to go first.
    QFile::remove(twin_path_);
    EXPECT_TRUE(QFile::copy(db_path_, twin_path_));
}

void TwinFile::exec(const QString& sql) const {
    // Lives for this call alone, so no connection is open on the twin when it is renamed.
    SQLite::Database twin(storage::utf8(twin_path_), SQLite::OPEN_READWRITE);
    twin.exec(storage::utf8(sql));
}

void TwinFile::put_in_place() const {
    ASSERT_EQ(header_stamp(twin_path_), header_stamp(db_path_));
    ASSERT_EQ(QFileInfo(twin_path_).size(), QFileInfo(db_path_).size());
    std::error_code error;
    // Replaces an existing target, which QFile::rename refuses to do.
    std::filesystem::rename(std::filesystem::path(twin_path_.toStdU16String()),
                            std::filesystem::path(db_path_.toStdU16String()), error);
    ASSERT_FALSE(error) << error.message();
}

}  // namespace testing_support
