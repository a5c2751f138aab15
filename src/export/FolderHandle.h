#pragma once

#include <sys/types.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "export/UniqueFd.h"

namespace qrv {

// Random names tried for a temporary file or folder before the folder is taken to refuse new ones.
inline constexpr int kTemporaryNameTries = 100;

// A step of writing an export that failed: the place it concerns and why, in the system's words
// ("No space left on device").
class ExportError : public std::runtime_error {
public:
  ExportError(const std::string& path, int error);
  ExportError(const std::string& path, const std::string& reason);
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }

private:
  std::string path_;
  std::string reason_;
};

// Copies everything from `from`'s position to its end into `to`, in chunks with 64-bit counts
// (copy_file_range where the system offers it, else read and write); ExportError(path) on a
// failure of either side.
void CopyAll(int from, int to, const std::string& path);

// A folder an export writes into, held open by its descriptor: every entry below it is made and
// opened relative to it (mkdirat, openat, renameat), no link below it is ever followed, and a file
// is put under its name only once all its bytes are on the disk. Failures raise ExportError.
class FolderHandle {
public:
  // The folder at a native path. The path is the user's own choice: links in it are followed.
  static FolderHandle Open(const std::string& path);

  const std::string& Path() const { return path_; }
  int Fd() const { return fd_.Get(); }
  std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

  enum class Kind { None, File, Folder, Other };
  // What is at the name; a link is Other, whatever it leads to.
  Kind KindOf(const std::string& name) const;
  // The entry's device and inode (a link's own), or nothing when there is none.
  std::optional<std::pair<dev_t, ino_t>> Identity(const std::string& name) const;
  std::pair<dev_t, ino_t> Identity() const;

  // The folder of that name, made when nothing is there (`made` says so); an existing folder is
  // opened. A file or link at the name raises.
  FolderHandle MakeFolder(const std::string& name, bool& made) const;

  // Copies `source` (from its position to its end) into a new temporary file in this folder,
  // forces it to the disk (unless `sync` is false: a syncing export of thousands of small files
  // takes many times a plain copy's time) and renames it to `name`. Without
  // `replace` an entry already at the name is left alone and the answer is false; with it a file
  // or a link there is replaced in one step (a folder there raises). On any failure the temporary
  // file is gone and what was at the name is as it was.
  bool WriteFile(const std::string& name, int source, bool replace, bool sync = true) const;

  // A new empty folder here under a name of its own, hidden; its name.
  std::string MakeTemporaryFolder() const;
  // Renames an entry of this folder; false (nothing changed) when `to` is taken.
  bool RenameNoReplace(const std::string& from, const std::string& to) const;
  // Swaps two entries of this folder in one step.
  void Exchange(const std::string& a, const std::string& b) const;
  // Deletes the entry with everything in it, following no link; what is gone stays gone when a
  // part of it cannot be deleted (that raises).
  void RemoveAll(const std::string& name) const;
  // Forces the folder's entries to the disk.
  void Sync() const;

private:
  FolderHandle(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  UniqueFd fd_;
  std::string path_;
};

}  // namespace qrv
