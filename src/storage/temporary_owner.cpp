#include "storage/temporary_owner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <stdexcept>

namespace storage {

namespace {

QString lock_path(const QString& path) {
    return path + QStringLiteral(".lock");
}

// Only a dead owner makes a lock stale: a lock's age means nothing when the work is a copy of a
// large database, or when the clock has been set back or ahead.
std::unique_ptr<QLockFile> try_lock(const QString& path) {
    auto lock = std::make_unique<QLockFile>(lock_path(path));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) return nullptr;
    return lock;
}

}  // namespace

TemporaryOwner::TemporaryOwner(const QString& path) : lock_(try_lock(path)) {
    if (!lock_) {
        throw std::runtime_error(
            QStringLiteral("一時ファイルを確保できません: %1").arg(lock_path(path)).toStdString());
    }
}

TemporaryOwner::~TemporaryOwner() = default;

bool remove_if_abandoned(const QString& path, const QStringList& also) {
    const auto lock = try_lock(path);
    if (!lock) return false;
    const QFileInfo info(path);
    bool removed = true;
    if (info.isDir() && !info.isSymLink()) {
        removed = QDir(path).removeRecursively();
    } else if (info.exists() || info.isSymLink()) {
        removed = QFile::remove(path);
    }
    for (const QString& other : also) {
        if (QFileInfo::exists(other)) removed = QFile::remove(other) && removed;
    }
    return removed;
}

}  // namespace storage
