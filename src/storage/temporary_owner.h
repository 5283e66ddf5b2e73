#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

namespace storage {

// Marks a temporary file or folder as in use by this running copy of the program: a lock file
// beside it ("{path}.lock") held for the object's life. The system drops the lock with the
// process, so after a crash a later start can tell the left-over from work in progress.
class TemporaryOwner {
  public:
    // Takes the lock, or throws std::runtime_error when another running copy holds it.
    explicit TemporaryOwner(const QString& path);
    ~TemporaryOwner();
    TemporaryOwner(const TemporaryOwner&) = delete;
    TemporaryOwner& operator=(const TemporaryOwner&) = delete;

  private:
    std::unique_ptr<QLockFile> lock_;
};

// Removes path (a file, or a folder with what it holds) and the files named in also, when no
// running copy of the program owns path; then its lock file. True when they were removed.
bool remove_if_abandoned(const QString& path, const QStringList& also = {});

}  // namespace storage
