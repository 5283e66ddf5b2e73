#pragma once

#include <QString>

namespace testing_support {

// A copy of the database taken now and changed apart from it, then renamed over it, as a sync
// tool or a copy restored by hand puts a file in place: two files of one book that diverged by
// the same number of writes, with the same change counter, page count and size.
class TwinFile {
  public:
    explicit TwinFile(const QString& db_path);

    // Runs sql on the twin, a write of its own.
    void exec(const QString& sql) const;

    // Renames the twin over the database, after checking that the two headers agree on the
    // counter and page count and the files on their size, so that only the file's identity can
    // tell them apart.
    void put_in_place() const;

  private:
    QString db_path_;
    QString twin_path_;
};

}  // namespace testing_support
