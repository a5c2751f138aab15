#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/files/FolderItem.h"

namespace qrv {

// A folder that one running process keeps for itself inside a folder that several processes of
// one user share (the temporary folder that two running copies of the program both use). It is a
// private folder (FolderItem::IsPrivateFolder) holding a lock file that the process keeps locked
// (flock) while it lives. The kernel drops that lock when the process ends, however it ends, so
// another process tells a folder still in use from one left behind by whether it can take the
// lock.
//
// Nothing here follows a symbolic link: a link where a folder or the lock file should be is never
// opened through.
class RunFolder {
public:
  // The lock file's name inside the folder.
  static constexpr const char* kLockName = ".lock";

  // Makes a new private folder in `parent`, named `prefix` followed by six characters of its own,
  // and locks its lock file. nullptr when it cannot; `why`, when given, then says why.
  static std::unique_ptr<RunFolder> Claim(const FolderItemPtr& parent, const std::string& prefix,
                                          std::string* why = nullptr);
  // Takes a folder that no running process holds: a folder, not a link, whose lock nobody holds,
  // or whose lock file is missing or no plain file (no process holds such a folder, or one is
  // only now making it and then gives it up). It stays held until this object goes, so that
  // nobody takes it meanwhile. nullptr while a process holds it, for anything but a folder, and
  // when it cannot be looked into.
  static std::unique_ptr<RunFolder> TakeOver(const FolderItemPtr& folder);

  // Releases the lock. The folder stays unless Remove took it.
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const FolderItemPtr& Folder() const { return folder_; }

  // Deletes the folder: each entry in it through `deleteEntry`, which must delete a link as the
  // link and a folder with everything in it, the lock file last; then the folder itself. The lock
  // is kept until this object goes, so that nobody takes the folder while it is being emptied.
  // False when the folder is still there.
  [[nodiscard]] bool Remove(const std::function<void(const FolderItemPtr&)>& deleteEntry);

private:
  RunFolder(FolderItemPtr folder, int lock);

  FolderItemPtr folder_;
  int lock_ = -1;
};

}  // namespace qrv
