#include "platform/files/RunFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtime/ScopeExit.h"

namespace qrv {

namespace {

// A claim made while another process takes the same new folder over (taking it for one left
// behind) gives it up and makes another; that can happen only a few times in a row.
constexpr int kAttempts = 8;

int OpenFolder(const FolderItemPtr& folder) {
  return ::open(folder->NativePath().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The lock file of the folder open for reading and writing (what a lock on a network file system
// needs), made when `create`; never through a link, and never waiting on a special file.
int OpenLock(int folder, int create) {
  return ::openat(folder, RunFolder::kLockName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | create, 0600);
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

RunFolder::RunFolder(FolderItemPtr folder, int lock) : folder_(std::move(folder)), lock_(lock) {}

RunFolder::~RunFolder() {
  if (lock_ >= 0) ::close(lock_);
}

std::unique_ptr<RunFolder> RunFolder::Claim(const FolderItemPtr& parent, const std::string& prefix,
                                            std::string* why) {
  const auto fail = [why](const std::string& reason) -> std::unique_ptr<RunFolder> {
    if (why) *why = reason;
    return nullptr;
  };
  if (!parent) return fail("no folder to make it in");
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    FolderItemPtr folder = parent->CreateUniquePrivateFolder(prefix);
    if (!folder) return fail("cannot make a folder (" + std::to_string(parent->LastErrorCode()) + ")");
    // From here until the lock is ours, another process may take the new folder for one left
    // behind: it locks (making the lock file when there is none yet) and deletes it. Whichever
    // step finds that gives the folder up, which that process deletes, and starts again.
    const int opened = OpenFolder(folder);
    if (opened < 0) continue;
    const ScopeExit closeFolder([opened] { ::close(opened); });
    const int lock = OpenLock(opened, O_CREAT | O_EXCL);
    if (lock < 0) continue;
    ScopeExit closeLock([lock] { ::close(lock); });
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) continue;
      // A file system without locks: nothing could ever tell this folder from one left behind.
      const std::string reason = std::string("cannot lock its lock file: ") + std::strerror(errno);
      ::unlinkat(opened, kLockName, 0);
      static_cast<void>(folder->Delete());
      return fail(reason);
    }
    // Locked, but perhaps only after the other process had deleted the file or the folder.
    struct stat lockInfo {};
    struct stat folderInfo {};
    struct stat entry {};
    if (::fstat(lock, &lockInfo) != 0 || lockInfo.st_nlink == 0 || ::fstat(opened, &folderInfo) != 0 ||
        folderInfo.st_nlink == 0 || ::lstat(folder->NativePath().c_str(), &entry) != 0 ||
        !SameEntry(entry, folderInfo)) {
      continue;
    }
    closeLock.Release();
    return std::unique_ptr<RunFolder>(new RunFolder(std::move(folder), lock));
  }
  return fail("another process kept taking the folders made");
}

std::unique_ptr<RunFolder> RunFolder::TakeOver(const FolderItemPtr& folder) {
  if (!folder) return nullptr;
  const int opened = OpenFolder(folder);
  if (opened < 0) return nullptr;
  const ScopeExit closeFolder([opened] { ::close(opened); });
  const int lock = OpenLock(opened, O_CREAT);
  if (lock < 0) {
    // A link or a folder in the lock file's place: no process holds a folder by such an entry.
    if (errno == ELOOP || errno == EISDIR) return std::unique_ptr<RunFolder>(new RunFolder(folder, -1));
    return nullptr;
  }
  struct stat info {};
  if (::fstat(lock, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(lock);
    return std::unique_ptr<RunFolder>(new RunFolder(folder, -1));
  }
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return nullptr;
  }
  return std::unique_ptr<RunFolder>(new RunFolder(folder, lock));
}

bool RunFolder::Remove(const std::function<void(const FolderItemPtr&)>& deleteEntry) {
  for (int i = folder_->Count(); i >= 1; --i) {
    FolderItemPtr entry = folder_->Item(i);
    if (entry && entry->Name() != kLockName) deleteEntry(entry);
  }
  if (FolderItemPtr lock = folder_->Child(kLockName); lock && lock->Exists()) deleteEntry(lock);
  return folder_->Delete() || !folder_->Exists();
}

}  // namespace qrv
