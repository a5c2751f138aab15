/*
 * Works out each folder's path afresh from the environment, the password database or /proc, and
 * hands it out as a FolderItem. Lookups that follow a variable share one helper, which falls back
 * to a name under the home folder. The Trash is built on the application data folder, so asking
 * for it creates both. The only state kept between calls is the override of the resources folder.
 */
#include "platform/files/SpecialFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qrv {

namespace {

// The variable's value when it is an absolute path, else "".
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::string();
  return value;
}

std::string HomePath() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // getpwuid_r returns 0 with a null result when the account has no entry, so both are checked. An
  // entry too large for the buffer is an error and ends at "/".
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    // pw_dir points into buffer, so the path is copied into the returned string before the buffer
    // goes.
    return found->pw_dir;
  }
  return "/";
}

FolderItemPtr FromEnvOrHome(const char* variable, const char* underHome) {
  const std::string value = AbsoluteEnv(variable);
  if (!value.empty()) return FolderItem::FromPath(value);
  return FolderItem::FromPath(HomePath() + "/" + underHome);
}

// Makes the folder and any missing folders above it.
void MakeFolders(const FolderItemPtr& folder) {
  if (!folder || folder->Exists()) return;
  // Goes up to the first folder that exists, then creates on the way back. With only /home/u
  // present, /home/u/.local/share makes .local first and share second.
  MakeFolders(folder->Parent());
  // A folder that cannot be made fails at its first use, which reports it.
  static_cast<void>(folder->CreateAsFolder());
}

}  // namespace

FolderItemPtr SpecialFolder::Home() { return FolderItem::FromPath(HomePath()); }

FolderItemPtr SpecialFolder::Preferences() { return FromEnvOrHome("XDG_CONFIG_HOME", ".config"); }

FolderItemPtr SpecialFolder::ApplicationData() {
  // The folder it stands for always exists, and callers make their own folders inside it; a new
  // account may have no ~/.local/share yet.
  FolderItemPtr folder = FromEnvOrHome("XDG_DATA_HOME", ".local/share");
  MakeFolders(folder);
  return folder;
}

FolderItemPtr SpecialFolder::Documents() { return FromEnvOrHome("XDG_DOCUMENTS_DIR", "Documents"); }

FolderItemPtr SpecialFolder::Desktop() { return FromEnvOrHome("XDG_DESKTOP_DIR", "Desktop"); }

FolderItemPtr SpecialFolder::Temporary() {
  const std::string value = AbsoluteEnv("TMPDIR");
  return FolderItem::FromPath(value.empty() ? std::string("/tmp") : value);
}

FolderItemPtr SpecialFolder::Trash() {
  FolderItemPtr trash = FolderItem::FromPath(ApplicationData()->NativePath() + "/Trash/files");
  MakeFolders(trash);
  return trash;
}

FolderItemPtr SpecialFolder::Executable() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t size = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (size < 0) return nullptr;
    // readlink neither ends the text with a null nor reports a cut, so a result that fills the
    // buffer counts as cut: 4096 bytes read into 4096 means another try with 8192.
    if (static_cast<size_t>(size) < buffer.size()) {
      return FolderItem::FromPath(std::string(buffer.data(), static_cast<size_t>(size)));
    }
    buffer.resize(buffer.size() * 2);
  }
}

namespace {
FolderItemPtr& ResourcesOverride() {
  static FolderItemPtr folder;
  return folder;
}
}  // namespace

void SpecialFolder::SetResourcesForTesting(FolderItemPtr folder) { ResourcesOverride() = std::move(folder); }

FolderItemPtr SpecialFolder::Resources() {
  if (ResourcesOverride()) return ResourcesOverride();
  FolderItemPtr executable = Executable();
  if (!executable) return nullptr;
  FolderItemPtr contents = executable->Parent() ? executable->Parent()->Parent() : nullptr;
  if (!contents) return nullptr;
  return contents->Child("Resources");
}

}  // namespace qrv
