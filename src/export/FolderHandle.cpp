/*
 * Writes exported files and folders relative to an open directory descriptor, so the work stays in
 * that folder even if its path is renamed meanwhile. WriteFile fills a randomly named temporary
 * file through CopyAll and renames it into place when complete. MakeTemporaryFolder followed by
 * RenameNoReplace or Exchange lets a caller do the same with a whole folder. Most failed system
 * calls become an ExportError made from errno, which must be read before another call can change
 * it.
 */
#include "export/FolderHandle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace qrv {

namespace {

// Bytes asked of the system per copy step: large enough to keep the disk busy, small enough to
// keep the window live between steps of a large file.
constexpr std::size_t kCopyChunk = 8u << 20;
constexpr std::size_t kBufferSize = 1u << 20;

std::string TemporaryName(const char* suffix) {
  static std::mt19937 generator{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Both bounds are included: sizeof counts the closing zero, giving 37, so the last index is 35,
  // the "9".
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  std::string name = ".qrv-export-";
  for (int i = 0; i < 8; ++i) name += kLetters[pick(generator)];
  return name + suffix;
}

// read and write, for files the system cannot copy between directly.
void CopyByBuffer(int from, int to, const std::string& path) {
  std::vector<char> buffer(kBufferSize);
  for (;;) {
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ExportError(path, errno);
    }
    if (got == 0) return;
    // write may take less than it is offered: of 1,048,576 bytes read, if 600,000 are taken, the
    // next round offers the remaining 448,576 from that offset.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throw ExportError(path, errno);
      }
      done += put;
    }
  }
}

}  // namespace

ExportError::ExportError(const std::string& path, int error)
    : ExportError(path, std::string(std::strerror(error))) {}

ExportError::ExportError(const std::string& path, const std::string& reason)
    : std::runtime_error(path + ": " + reason), path_(path), reason_(reason) {}

void CopyAll(int from, int to, const std::string& path) {
  for (;;) {
    // The null offsets make the system use and advance the descriptors' own positions. The chunk
    // is an upper bound, so the loop runs until a call copies 0 bytes: a 20 MiB file needs at
    // least three copying calls and a last one that finds the end.
    const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, kCopyChunk, 0);
    if (copied > 0) continue;
    if (copied == 0) return;
    if (errno == EINTR) continue;
    // Not offered between these two files (another file system, an old kernel, a pipe): the
    // bytes not yet copied go through a buffer; both positions moved with what was copied.
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      CopyByBuffer(from, to, path);
      return;
    }
    throw ExportError(path, errno);
  }
}

FolderHandle FolderHandle::Open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throw ExportError(path, errno);
  return FolderHandle(std::move(fd), path);
}

FolderHandle::Kind FolderHandle::KindOf(const std::string& name) const {
  struct stat info {};
  if (::fstatat(Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Only ENOENT means the name is free; a refusal such as EACCES raises, so that it is not taken
    // for an absent entry.
    if (errno == ENOENT) return Kind::None;
    throw ExportError(PathOf(name), errno);
  }
  if (S_ISDIR(info.st_mode)) return Kind::Folder;
  if (S_ISREG(info.st_mode)) return Kind::File;
  return Kind::Other;
}

std::optional<std::pair<dev_t, ino_t>> FolderHandle::Identity(const std::string& name) const {
  struct stat info {};
  // Unlike KindOf, this gives nothing on any failure, not just for a missing entry.
  if (::fstatat(Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// Asks the descriptor, not the path, so the answer is about the folder that was opened even if the
// path now leads elsewhere.
std::pair<dev_t, ino_t> FolderHandle::Identity() const {
  struct stat info {};
  if (::fstat(Fd(), &info) != 0) throw ExportError(path_, errno);
  return {info.st_dev, info.st_ino};
}

FolderHandle FolderHandle::MakeFolder(const std::string& name, bool& made) const {
  // Making comes first and looking after, which leaves no gap between a check and the creation.
  // EEXIST covers a folder, a file or a link alike; the open below tells them apart.
  made = ::mkdirat(Fd(), name.c_str(), 0777) == 0;
  if (!made && errno != EEXIST) throw ExportError(PathOf(name), errno);
  // O_NOFOLLOW: a link put at the name is refused, never entered.
  UniqueFd fd(::openat(Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // Saved at once, since building the message strings may change errno.
    const int error = errno;
    throw ExportError(PathOf(name), error == ELOOP || error == ENOTDIR
                                        ? std::string("a file of that name is in the way")
                                        : std::string(std::strerror(error)));
  }
  return FolderHandle(std::move(fd), PathOf(name));
}

bool FolderHandle::WriteFile(const std::string& name, int source, bool replace, bool sync) const {
  // Checked before the copy because the rename would refuse a folder only after all the bytes were
  // written.
  if (replace && KindOf(name) == Kind::Folder)
    throw ExportError(PathOf(name), "a folder of that name is in the way");
  std::string temporary;
  UniqueFd out;
  // O_EXCL makes the open fail on a name already in use, so an existing file is never written
  // into; only that case (EEXIST) earns another random name.
  for (int attempt = 0; attempt < kTemporaryNameTries && !out; ++attempt) {
    temporary = TemporaryName(".part");
    out = UniqueFd(
        ::openat(Fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out && errno != EEXIST) throw ExportError(PathOf(name), errno);
  }
  if (!out) throw ExportError(PathOf(name), "no temporary file could be made beside it");
  try {
    CopyAll(source, out.Get(), PathOf(name));
    // Has to precede the rename: otherwise a crash could leave the final name on a file whose
    // bytes never reached the disk.
    if (sync && ::fsync(out.Get()) != 0) throw ExportError(PathOf(name), errno);
    // A late failure (a full disk on a file system that delays its writes) shows at the close.
    if (::close(out.Get()) != 0) {
      // Linux gives the descriptor up even when close fails, so it is released here as well;
      // closing the number again could hit a file opened since.
      const int error = errno;
      (void)out.Release();
      throw ExportError(PathOf(name), error);
    }
    (void)out.Release();
    if (replace) {
      if (::renameat(Fd(), temporary.c_str(), Fd(), name.c_str()) != 0)
        throw ExportError(PathOf(name), errno);
      return true;
    }
    // The system checks the name and renames in one step, so an entry that appears during the copy
    // is not overwritten. EEXIST leaves the try block, drops the temporary file and answers false.
    if (::renameat2(Fd(), temporary.c_str(), Fd(), name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) throw ExportError(PathOf(name), errno);
  } catch (...) {
    // The original exception goes on to the caller; a failure to delete the temporary file is not
    // reported.
    out.Reset();
    ::unlinkat(Fd(), temporary.c_str(), 0);
    throw;
  }
  ::unlinkat(Fd(), temporary.c_str(), 0);
  return false;
}

std::string FolderHandle::MakeTemporaryFolder() const {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string name = TemporaryName("");
    // mkdirat claims the name as it tests it, so success means the folder is new.
    if (::mkdirat(Fd(), name.c_str(), 0777) == 0) return name;
    if (errno != EEXIST) throw ExportError(path_, errno);
  }
  throw ExportError(path_, "no temporary folder could be made in it");
}

bool FolderHandle::RenameNoReplace(const std::string& from, const std::string& to) const {
  if (::renameat2(Fd(), from.c_str(), Fd(), to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  throw ExportError(PathOf(to), errno);
}

void FolderHandle::Exchange(const std::string& a, const std::string& b) const {
  // Both entries must exist, and neither name is absent at any moment of the swap.
  if (::renameat2(Fd(), a.c_str(), Fd(), b.c_str(), RENAME_EXCHANGE) != 0)
    throw ExportError(PathOf(b), errno);
}

void FolderHandle::RemoveAll(const std::string& name) const {
  if (KindOf(name) == Kind::Folder) {
    bool made = false;
    const FolderHandle inner = MakeFolder(name, made);
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // inner keeps its own for the deletions.
    const int listFd = ::dup(inner.Fd());
    if (listFd < 0) throw ExportError(inner.Path(), errno);
    DIR* listing = ::fdopendir(listFd);
    if (!listing) {
      ::close(listFd);
      throw ExportError(inner.Path(), errno);
    }
    // Names are gathered and the listing closed before anything is deleted: the entries do not
    // change under readdir, and each level of the recursion keeps one descriptor open, not two.
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(listing)) {
      const std::string entryName = entry->d_name;
      if (entryName != "." && entryName != "..") entries.push_back(entryName);
    }
    ::closedir(listing);
    for (const std::string& entry : entries) inner.RemoveAll(entry);
    if (::unlinkat(Fd(), name.c_str(), AT_REMOVEDIR) != 0) throw ExportError(PathOf(name), errno);
    return;
  }
  // An entry already gone counts as deleted, so a missing name returns quietly.
  if (::unlinkat(Fd(), name.c_str(), 0) != 0 && errno != ENOENT) throw ExportError(PathOf(name), errno);
}

void FolderHandle::Sync() const {
  // A rename changes the folder, not the file, so WriteFile's own sync does not cover the new
  // name; callers that need it to survive a crash call this afterwards.
  if (::fsync(Fd()) != 0) throw ExportError(path_, errno);
}

}  // namespace qrv
