/*
 * Works on files and folders through absolute, normalised paths and keeps, for each item, the
 * path, the last error code and an optional folder listing. Questions about an entry go to the
 * system each time, while Item answers from the stored listing until Count or DropListing renews
 * it. The helpers at the top return 0 or an errno value; the operations turn that into an error
 * code with ErrorCodeFor and record it through Fail or Succeed. Copying and moving first settle
 * the destination in DestinationFor, then use CopyEntry, RenameNoReplace and RemoveTree.
 */
#include "platform/files/FolderItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/text/Strings.h"

namespace qrv {

namespace {

// Works on the text alone and never asks the disk, so ".." removes the part before it even when
// that part is a link. "/a//b/./../c/" becomes "/a/c", and ".." at the root is ignored. Relative
// and empty paths and those with a zero byte give nullopt.
std::optional<std::string> NormalisePath(const std::string& text) {
  if (text.empty() || text[0] != '/' || text.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  // Equality lets a final slash produce one last empty part, which is skipped; the next start lies
  // past the end and stops the loop.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return std::string("/");
  std::string path;
  for (const auto& part : parts) {
    path += '/';
    path += part;
  }
  return path;
}

// Accepts a single path part only, so that JoinPath with it leads to a direct child and never
// upwards or deeper.
bool ValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The root already ends in a slash. An empty name gives the folder with a closing slash, which
// FindIgnoringCase uses as a prefix.
std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Expects a normalised path: "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string ParentPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  return path == "/" ? path : path.substr(path.rfind('/') + 1);
}

// LStat describes a link itself and Stat what it points to. For a link whose target is gone, LStat
// succeeds and Stat fails.
bool LStat(const std::string& path, struct stat& info) { return ::lstat(path.c_str(), &info) == 0; }
bool Stat(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

bool IsFolder(const std::string& path) {
  struct stat info {};
  return Stat(path, info) && S_ISDIR(info.st_mode);
}

// The code for a file that could not be created: the streams refuse a link in the file's place
// (ELOOP), which is a denial, not a missing folder on the path.
int CreateFailure(const std::string& path, int error) {
  struct stat info {};
  // ELOOP also comes from links that chase each other among the folders on the way, so the last
  // entry is looked at before calling it a denial.
  if (error == ELOOP && LStat(path, info) && S_ISLNK(info.st_mode)) {
    return FolderItem::kAccessDenied;
  }
  return FolderItem::ErrorCodeFor(error, true);
}

// The names in a folder, sorted bytewise; empty when it cannot be read (errorOut, when given,
// receives the system's error number, 0 when the folder was read to its end).
std::vector<std::string> ListFolder(const std::string& path, int* errorOut = nullptr) {
  std::vector<std::string> names;
  if (errorOut != nullptr) *errorOut = 0;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    if (errorOut != nullptr) *errorOut = errno;
    return names;
  }
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart. Names read before an error are still returned.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno != 0 && errorOut != nullptr) *errorOut = errno;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());  // char_traits<char> compares bytes as unsigned
  return names;
}

// Resolves links in the whole path, so it needs an entry that exists; a dangling link gives
// nullopt. realpath allocates the result with malloc, hence the free.
std::optional<std::string> RealPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Renames without ever replacing what is at `to`; returns 0 or the system's error number.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These errors mean that the flag is not supported here. Others, such as EEXIST or EXDEV, are
  // real answers and go to the caller.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // File systems without the no-replace flag: check first, then rename.
  struct stat info {};
  if (LStat(to, info)) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

// Removes an entry and, for a folder, everything in it, never following links. Returns 0 or the
// first system error met; it goes on past errors to remove what it can.
int RemoveTree(const std::string& path) {
  struct stat info {};
  // The entry itself is examined, so a link to a folder is unlinked and the folder behind it keeps
  // its contents.
  if (!LStat(path, info)) return errno;
  int failure = 0;
  if (S_ISDIR(info.st_mode)) {
    for (const auto& name : ListFolder(path)) {
      const int error = RemoveTree(JoinPath(path, name));
      // Keeps the first error, because the rmdir that follows would only report that the folder is
      // not empty.
      if (failure == 0) failure = error;
    }
    if (::rmdir(path.c_str()) != 0 && failure == 0) failure = errno;
  } else if (::unlink(path.c_str()) != 0) {
    failure = errno;
  }
  return failure;
}

void SetModificationTime(int fd, const struct stat& source) {
  // UTIME_OMIT leaves the access time as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT}, source.st_mtim};
  ::futimens(fd, times);  // best effort: the copy is good without it
}

int CopyFileBytes(const std::string& from, const std::string& to, const struct stat& info) {
  // The entry may have been swapped for a pipe since it was looked at: open without waiting and
  // copy only what is still a regular file.
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return errno;
  struct stat opened {};
  if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(in);
    return EACCES;
  }
  // Only the owner can open the copy while it is being filled; the source's permissions come at
  // the end. O_EXCL refuses any entry already there.
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int failure = 0;
  // A buffer of the file's size, within bounds, and not cleared: a fresh cleared megabyte for
  // every small file is most of the cost of copying many of them.
  constexpr off_t kLeast = 64 * 1024;
  constexpr off_t kMost = 1024 * 1024;
  // A 10 KB file gets a 64 KB buffer, a 300 KB file one of its own size, and a 10 MB file 1 MB
  // that is refilled.
  const auto size = static_cast<size_t>(std::clamp(opened.st_size, kLeast, kMost));
  const auto buffer = std::make_unique_for_overwrite<char[]>(size);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), size);
    if (got < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    if (got == 0) break;
    ssize_t done = 0;
    // write may take only part of the data, so the rest is offered again from where it stopped.
    while (done < got) {
      const ssize_t put = ::write(out, buffer.get() + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      done += put;
    }
    if (failure != 0) break;
  }
  // Done after the last write, which would change the modification time. fchmod is not narrowed by
  // the umask, and the mask 0777 leaves out the set-user, set-group and sticky bits.
  if (failure == 0) {
    ::fchmod(out, info.st_mode & 0777);
    SetModificationTime(out, info);
  }
  // Some file systems report a failed write only at close, so this result counts as part of the
  // copy.
  if (::close(out) != 0 && failure == 0) failure = errno;
  ::close(in);
  // This point is reached only after O_EXCL created the file here, so what is removed is the
  // unfinished copy and not someone else's file.
  if (failure != 0) ::unlink(to.c_str());
  return failure;
}

// Copies one entry to a place that must be free: a file's bytes, a link as a link, a folder with
// everything in it. Returns 0 or a system error number; on failure nothing is left at `to`.
int CopyEntry(const std::string& from, const std::string& to) {
  struct stat info {};
  if (!LStat(from, info)) return errno;
  if (S_ISLNK(info.st_mode)) {
    // Some links report a size of 0, so there is room for at least PATH_MAX bytes, plus one for
    // the zero that readlink does not add.
    std::vector<char> target(static_cast<size_t>(std::max<off_t>(info.st_size, PATH_MAX)) + 1);
    const ssize_t size = ::readlink(from.c_str(), target.data(), target.size() - 1);
    if (size < 0) return errno;
    target[static_cast<size_t>(size)] = '\0';
    // The link's text is copied unchanged, so a relative link is read from its new place.
    return ::symlink(target.data(), to.c_str()) == 0 ? 0 : errno;
  }
  if (S_ISREG(info.st_mode)) return CopyFileBytes(from, to, info);
  if (!S_ISDIR(info.st_mode)) return EACCES;  // devices, pipes and sockets are not copied
  int failure = 0;
  const std::vector<std::string> names = ListFolder(from, &failure);
  if (failure != 0) return failure;  // a folder that cannot be read is not copied half
  // The owner needs full access while the contents go in, even if the source folder is read-only;
  // its mode is applied afterwards.
  if (::mkdir(to.c_str(), 0700) != 0) return errno;
  for (const auto& name : names) {
    failure = CopyEntry(JoinPath(from, name), JoinPath(to, name));
    if (failure != 0) break;
  }
  if (failure != 0) {
    RemoveTree(to);
    return failure;
  }
  // Mode and time come last, since adding entries changes a folder's modification time. If the
  // folder cannot be opened for this, the copy still counts as done.
  const int fd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fchmod(fd, info.st_mode & 0777);
    SetModificationTime(fd, info);
    ::close(fd);
  }
  return 0;
}

std::optional<double> ToSeconds(const struct timespec& time) {
  // 10 seconds and 500000000 nanoseconds give 10.5. For present-day times a double resolves about
  // a quarter of a microsecond, so the last digits are lost.
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

}  // namespace

// The same system error can mean two things: while creating, a missing path part concerns the
// destination, otherwise the file itself. Errors without a case of their own, such as a full disk,
// become kIOError.
int FolderItem::ErrorCodeFor(int systemError, bool creating) {
  switch (systemError) {
    case 0:
      return kNoError;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return creating ? kDestDoesNotExist : kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kAccessDenied;
    case ENOMEM:
      return kNotEnoughMemory;
    case EBUSY:
    case ETXTBSY:
      return kFileInUse;
    case ENAMETOOLONG:
    case EINVAL:
      return kInvalidName;
    case EEXIST:
      return kDestinationExists;
    case ENOTEMPTY:
      return kFolderNotEmpty;
    default:
      return kIOError;
  }
}

FolderItem::FolderItem(PathKey, std::string normalisedPath) : path_(std::move(normalisedPath)) {}

// Trusts its argument to be normalised already; outside text comes in through FromPath.
FolderItemPtr FolderItem::Make(std::string normalisedPath) {
  return std::make_shared<FolderItem>(PathKey(), std::move(normalisedPath));
}

FolderItemPtr FolderItem::FromPath(const std::string& absolutePath) {
  auto path = NormalisePath(absolutePath);
  if (!path) return nullptr;
  return Make(std::move(*path));
}

FolderItemPtr GetFolderItem(const std::string& absolutePath) { return FolderItem::FromPath(absolutePath); }

// Returns false so that callers can record the code and leave in one statement.
bool FolderItem::Fail(int code) {
  lastError_ = code;
  return false;
}

bool FolderItem::Succeed() {
  lastError_ = kNoError;
  return true;
}

void FolderItem::DropListing() { listing_.reset(); }

// Escapes byte by byte, so a UTF-8 letter stored as C3 A9 becomes %C3%A9 and a space becomes %20.
// Whether a closing slash is added depends on the disk at the time of the call.
std::string FolderItem::URLPath() const {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char c : path_) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0x0F];
    }
  }
  if (path_ != "/" && Directory()) url += '/';
  return url;
}

std::string FolderItem::ShellPath() const {
  std::string quoted = "'";
  for (const char c : path_) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote closes, an escaped one follows
      // and a new one opens: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string FolderItem::Name() const { return BaseName(path_); }

bool FolderItem::Name(const std::string& newName) {
  if (path_ == "/" || !ValidName(newName)) return Fail(kInvalidName);
  struct stat info {};
  if (!LStat(path_, info)) return Fail(ErrorCodeFor(errno));
  const std::string destination = JoinPath(ParentPath(path_), newName);
  // Renaming to the same name has to stop here, because RenameNoReplace would find the item itself
  // in the way and report EEXIST.
  if (destination == path_) return Succeed();
  const int error = RenameNoReplace(path_, destination);
  if (error != 0) return Fail(ErrorCodeFor(error, true));
  // The path follows the entry only after success. Other items made earlier for the old path, or
  // for entries beneath it, keep theirs.
  path_ = destination;
  DropListing();
  return Succeed();
}

bool FolderItem::RenameReplacing(const std::string& newName) {
  if (path_ == "/" || !ValidName(newName)) return Fail(kInvalidName);
  struct stat info {};
  if (!LStat(path_, info)) return Fail(ErrorCodeFor(errno));
  const std::string destination = JoinPath(ParentPath(path_), newName);
  if (destination == path_) return Succeed();
  struct stat taken {};
  // rename can replace an empty folder when the source is a folder too, so any folder in the way
  // is refused. Files and links are replaced in one step.
  if (LStat(destination, taken) && S_ISDIR(taken.st_mode)) return Fail(kDestinationExists);
  if (::rename(path_.c_str(), destination.c_str()) != 0) return Fail(ErrorCodeFor(errno, true));
  path_ = destination;
  DropListing();
  return Succeed();
}

FolderItemPtr FolderItem::Parent() const {
  if (path_ == "/") return nullptr;
  return Make(ParentPath(path_));
}

FolderItemPtr FolderItem::Child(const std::string& name) const {
  if (!ValidName(name)) return nullptr;
  return Make(JoinPath(path_, name));
}

// Follows the path part by part, preferring the exact spelling and otherwise taking the first
// match in byte order: "readme" finds "README" before "Readme". Empty parts, "." and ".." give
// null, and so does a closing slash.
FolderItemPtr FolderItem::FindIgnoringCase(const std::string& relativePath) const {
  if (relativePath.empty() || relativePath.front() == '/') return nullptr;
  std::string path = path_;
  for (std::size_t begin = 0; begin <= relativePath.size();) {
    const std::size_t slash = std::min(relativePath.find('/', begin), relativePath.size());
    const std::string name = relativePath.substr(begin, slash - begin);
    if (!ValidName(name)) return nullptr;
    struct stat info {};
    if (!LStat(JoinPath(path, name), info)) {
      const std::vector<std::string> entries = ListFolder(path);
      const auto match = std::find_if(entries.begin(), entries.end(),
                                      [&](const std::string& entry) { return CIEquals(entry, name); });
      if (match == entries.end()) return nullptr;
      path = JoinPath(path, *match);
    } else {
      path = JoinPath(path, name);
    }
    begin = slash + 1;
  }
  // Whatever the names said, the place they lead to must be inside the folder.
  const std::optional<std::string> root = RealPath(path_);
  const std::optional<std::string> found = RealPath(path);
  // The prefix ends in a slash, so for a root of /data the path /data/x passes and /data2/x does
  // not. Links are resolved on both sides, yet the item returned keeps the unresolved path.
  if (!root || !found || !found->starts_with(JoinPath(*root, ""))) return nullptr;
  return Make(path);
}

bool FolderItem::Exists() const {
  struct stat info {};
  return LStat(path_, info);
}

bool FolderItem::Directory() const { return IsFolder(path_); }

// AT_EACCESS checks with the effective user and group, which are the ones used when a file is
// opened; the default would be the real ones.
bool FolderItem::IsReadable() const { return ::faccessat(AT_FDCWD, path_.c_str(), R_OK, AT_EACCESS) == 0; }

bool FolderItem::IsWriteable() const { return ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) == 0; }

bool FolderItem::Visible() const { return Name()[0] != '.'; }

bool FolderItem::Alias() const {
  struct stat info {};
  return LStat(path_, info) && S_ISLNK(info.st_mode);
}

// An item that is not a link, even one that does not exist, gives a new item with the same path. A
// link that leads nowhere gives null.
FolderItemPtr FolderItem::TrueItem() const {
  if (!Alias()) return Make(path_);
  auto resolved = RealPath(path_);
  if (!resolved) return nullptr;
  return FromPath(*resolved);
}

// Always reads the folder again, so calling Count and then Item from 1 up to it walks one steady
// listing even if the folder changes meanwhile. An unreadable folder counts as 0.
int FolderItem::Count() {
  listing_ = ListFolder(path_);
  return static_cast<int>(listing_->size());
}

FolderItemPtr FolderItem::Item(int index) {
  if (!listing_) listing_ = ListFolder(path_);
  // Indexes start at 1: for three names, 1 to 3 are valid, and 0 or 4 gives null.
  if (index < 1 || static_cast<size_t>(index) > listing_->size()) return nullptr;
  return Make(JoinPath(path_, (*listing_)[static_cast<size_t>(index) - 1]));
}

int64_t FolderItem::Length() const {
  struct stat info {};
  if (!Stat(path_, info) || S_ISDIR(info.st_mode)) return 0;
  return static_cast<int64_t>(info.st_size);
}

std::optional<double> FolderItem::CreationUnixTime() const {
  struct statx info {};
  if (::statx(AT_FDCWD, path_.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) == 0) {
    // The mask tells whether the file system supplied a creation time; without one, the
    // modification time stands in.
    const struct statx_timestamp& t = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }
  return ModificationUnixTime();
}

std::optional<double> FolderItem::ModificationUnixTime() const {
  struct stat info {};
  if (!Stat(path_, info)) return std::nullopt;
  return ToSeconds(info.st_mtim);
}

namespace {

DatePtr DateAt(std::optional<double> unixSeconds) {
  if (!unixSeconds) return nullptr;
  auto date = std::make_shared<Date>();
  // The offset is asked for at the file's own moment, as it may differ from today's across a clock
  // change.
  date->GMTOffset(Date::GMTOffsetAt(*unixSeconds));
  date->UnixSeconds(*unixSeconds);
  return date;
}

}  // namespace

DatePtr FolderItem::CreationDate() const { return DateAt(CreationUnixTime()); }

DatePtr FolderItem::ModificationDate() const { return DateAt(ModificationUnixTime()); }

bool FolderItem::ModificationDate(const Date& date) { return SetModificationUnixTime(date.UnixSeconds()); }

bool FolderItem::SetModificationUnixTime(double seconds) {
  // Beyond what time_t and the file systems hold (and NaN): refused, not converted.
  if (!(std::fabs(seconds) < 1e15)) return Fail(kInvalidName);
  double whole = 0;
  const double fraction = std::modf(seconds, &whole);
  struct timespec modified {};
  modified.tv_sec = static_cast<time_t>(whole);
  long nanos = static_cast<long>(fraction * 1e9);
  // tv_nsec may not be negative, so times before 1970 borrow a second: -1.25 splits into -1 and
  // -0.25, and becomes -2 seconds plus 750000000 nanoseconds.
  if (nanos < 0) {
    nanos += 1000000000L;
    modified.tv_sec -= 1;
  }
  modified.tv_nsec = std::min(nanos, 999999999L);
  const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
  if (::utimensat(AT_FDCWD, path_.c_str(), times, 0) != 0) return Fail(ErrorCodeFor(errno));
  return Succeed();
}

// Removes a folder only when it is empty, and a link rather than its target. The item keeps its
// path and can be created again.
bool FolderItem::Delete() {
  struct stat info {};
  if (!LStat(path_, info)) return Fail(ErrorCodeFor(errno));
  const int result = S_ISDIR(info.st_mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
  if (result != 0) {
    // Some file systems say EEXIST for a folder that is not empty.
    return Fail(errno == EEXIST ? kFolderNotEmpty : ErrorCodeFor(errno));
  }
  DropListing();
  return Succeed();
}

bool FolderItem::CreateAsFolder() {
  if (::mkdir(path_.c_str(), 0777) != 0) {
    const int error = errno;
    // A folder already there counts as success, including one reached through a link, since
    // IsFolder follows links.
    if (error == EEXIST) return IsFolder(path_) ? Succeed() : Fail(kDestinationExists);
    return Fail(ErrorCodeFor(error, true));
  }
  DropListing();
  return Succeed();
}

bool FolderItem::CreateAsPrivateFolder() {
  if (::mkdir(path_.c_str(), 0700) != 0) {
    const int error = errno;
    if (error == EEXIST) return IsPrivateFolder() ? Succeed() : Fail(kAccessDenied);
    return Fail(ErrorCodeFor(error, true));
  }
  DropListing();
  // The umask may have taken some of the owner's own bits. Checking afterwards also catches a
  // folder swapped for something else in between.
  ::chmod(path_.c_str(), 0700);
  return IsPrivateFolder() ? Succeed() : Fail(kAccessDenied);
}

// Links do not qualify, and the mode must be exactly 0700 with the effective user as owner.
bool FolderItem::IsPrivateFolder() const {
  struct stat info {};
  return LStat(path_, info) && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 0777) == 0700;
}

bool FolderItem::TakeAsPrivateFolder() {
  // Judged and changed through one descriptor, so that the folder cannot be swapped for another
  // (or a link) between the look and the change.
  const int folder = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    const int error = errno;
    if (error == ENOENT) return CreateAsPrivateFolder();
    return Fail(error == ELOOP || error == ENOTDIR ? kAccessDenied : ErrorCodeFor(error));
  }
  struct stat info {};
  // A folder others can merely read is taken and narrowed, so 0755 becomes 0700. One writable by
  // the group or by others, such as 0775, is refused, as they may already have put entries in it.
  const bool ours = ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                    (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  const bool made = ours && ::fchmod(folder, 0700) == 0;
  ::close(folder);
  if (!made) return Fail(kAccessDenied);
  // Looks once more by path, because the descriptor proves nothing about what the path names now.
  return IsPrivateFolder() ? Succeed() : Fail(kAccessDenied);
}

bool FolderItem::OthersMayWriteIn() const {
  struct stat info {};
  if (!LStat(path_, info)) return false;
  // An owner other than this user or root counts as well, since an owner can grant write access at
  // will. The sticky bit makes no difference: mode 1777 gives true.
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (info.st_uid != ::geteuid() && info.st_uid != 0);
}

FolderItemPtr FolderItem::CreateUniquePrivateFolder(const std::string& prefix) {
  const std::string name = prefix + "XXXXXX";
  if (!ValidName(name)) {
    Fail(kInvalidName);
    return nullptr;
  }
  std::string path = JoinPath(path_, name);
  // mkdtemp replaces the six X characters inside the string itself, so path holds the real name
  // afterwards.
  if (::mkdtemp(path.data()) == nullptr) {
    Fail(ErrorCodeFor(errno, true));
    return nullptr;
  }
  DropListing();
  ::chmod(path.c_str(), 0700);  // as in CreateAsPrivateFolder
  FolderItemPtr folder = Make(std::move(path));
  if (!folder->IsPrivateFolder()) {
    // A file system that keeps no modes: the folder made is open to others and goes again.
    static_cast<void>(folder->Delete());
    Fail(kAccessDenied);
    return nullptr;
  }
  Succeed();
  return folder;
}

// Works out where a copy or move will land, or records the error and gives nullopt. /a/x.txt sent
// to the existing folder /b lands at /b/x.txt; sent to /b/y.txt, it takes that path, and /b must
// exist.
std::optional<std::string> FolderItem::DestinationFor(const FolderItemPtr& target) {
  struct stat info {};
  if (!LStat(path_, info)) {
    Fail(ErrorCodeFor(errno));
    return std::nullopt;
  }
  if (!target) {
    Fail(kDestDoesNotExist);
    return std::nullopt;
  }
  std::string destination;
  if (IsFolder(target->path_)) {
    if (path_ == "/") {
      Fail(kInvalidName);
      return std::nullopt;
    }
    destination = JoinPath(target->path_, Name());
  } else {
    destination = target->path_;
    if (destination == "/" || !IsFolder(ParentPath(destination))) {
      Fail(kDestDoesNotExist);
      return std::nullopt;
    }
  }
  struct stat taken {};
  // Looks at the entry itself, so a link that leads nowhere still counts as taken.
  if (LStat(destination, taken)) {
    Fail(kDestinationExists);
    return std::nullopt;
  }
  // A folder cannot go inside itself.
  if (S_ISDIR(info.st_mode)) {
    // Both sides are resolved so that a detour through links is noticed. The added slash keeps
    // neighbours apart: for source /a, the folder /a/b is refused and /ab is not.
    const auto source = RealPath(path_);
    const auto folder = RealPath(ParentPath(destination));
    if (source && folder &&
        (*folder == *source || folder->rfind(*source == "/" ? *source : *source + "/", 0) == 0)) {
      Fail(kInvalidName);
      return std::nullopt;
    }
  }
  return destination;
}

bool FolderItem::CopyFileTo(const FolderItemPtr& target) {
  const auto destination = DestinationFor(target);
  if (!destination) return false;
  const int error = CopyEntry(path_, *destination);
  if (error != 0) return Fail(ErrorCodeFor(error, true));
  target->DropListing();
  return Succeed();
}

bool FolderItem::MoveFileTo(const FolderItemPtr& target) {
  const auto destination = DestinationFor(target);
  if (!destination) return false;
  int error = RenameNoReplace(path_, *destination);
  // A rename cannot cross file systems, so the entry is copied instead, and the source is removed
  // only after the whole copy succeeded.
  if (error == EXDEV) {
    error = CopyEntry(path_, *destination);
    if (error == 0) error = RemoveTree(path_);
  }
  if (error != 0) return Fail(ErrorCodeFor(error, true));
  target->DropListing();
  // Only the listings are dropped: path_ still names the old place after a move, unlike after a
  // rename.
  DropListing();
  return Succeed();
}

BinaryStreamPtr FolderItem::CreateBinaryFile(const std::string& /*type*/) {
  int error = 0;
  auto stream = BinaryStream::CreateFile(path_, &error);
  if (!stream) {
    Fail(CreateFailure(path_, error));
    return nullptr;
  }
  Succeed();
  return stream;
}

BinaryStreamPtr FolderItem::OpenAsBinaryFile(bool write) {
  int error = 0;
  auto stream = BinaryStream::OpenFile(path_, write, &error);
  if (!stream) {
    Fail(ErrorCodeFor(error));
    return nullptr;
  }
  Succeed();
  return stream;
}

BinaryStreamPtr FolderItem::CreateNewBinaryFile() {
  int error = 0;
  auto stream = BinaryStream::CreateNewFile(path_, &error);
  if (!stream) {
    // A link in the way gives EEXIST here, because of O_EXCL, so the special look of CreateFailure
    // is not needed.
    Fail(ErrorCodeFor(error, true));
    return nullptr;
  }
  Succeed();
  return stream;
}

TextOutputStreamPtr FolderItem::CreateTextFile(bool byteOrderMark) {
  int error = 0;
  auto stream = TextOutputStream::Create(path_, byteOrderMark, &error);
  if (!stream) {
    Fail(CreateFailure(path_, error));
    return nullptr;
  }
  Succeed();
  return stream;
}

TextInputStreamPtr FolderItem::OpenAsTextFile() {
  int error = 0;
  auto stream = TextInputStream::Open(path_, &error);
  if (!stream) {
    Fail(ErrorCodeFor(error));
    return nullptr;
  }
  Succeed();
  return stream;
}

}  // namespace qrv
