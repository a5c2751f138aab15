#include "export/TreeExport.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/MyLocalizableStrings.h"
#include "export/SafeNames.h"
#include "log/Logging.h"
#include "platform/runtime/ScopeExit.h"
#include "platform/text/Escaping.h"
#include "platform/xml/XmlNode.h"

namespace qrv {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
// An extension longer than this is part of the name when a long name is cut.
constexpr std::size_t kMaxKeptExtension = 16;
// Names tried for one entry before the folder is taken to be unusable.
constexpr int kMaxNumbered = 10000;

std::vector<XmlNodePtr> Elements(const XmlNode& node) {
  std::vector<XmlNodePtr> elements;
  for (XmlNodePtr child = node.FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) elements.push_back(child);
  }
  return elements;
}

bool IsFolderNode(const XmlNode& node) { return node.Name() == "dict"; }

std::size_t ExtensionStart(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot > kMaxKeptExtension) return name.size();
  return dot;
}

// The name cut to the longest name, its extension kept.
std::string CutToLimit(const std::string& name) {
  if (name.size() <= kMaxNameBytes) return name;
  const std::size_t extensionAt = ExtensionStart(name);
  const std::string extension = name.substr(extensionAt);
  const std::size_t room = kMaxNameBytes - extension.size();
  return SafeNames::CutName(name.substr(0, extensionAt), room) + extension;
}

std::string Join(const std::string& path, const std::string& name) { return path + "/" + name; }

// The last "/"-separated field of a path.
std::string NameIn(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder of a native path and the name in it.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Takes away the folder a folder node was being made in, after a failure; what cannot be taken
// away is logged and stays.
void RemoveStaging(const FolderHandle& parent, const std::string& temporary) {
  try {
    if (parent.KindOf(temporary) != FolderHandle::Kind::None) parent.RemoveAll(temporary);
  } catch (const ExportError& e) {
    Logging::WriteFailure("TreeExport: the temporary folder stays", e);
  }
}

// A path inside the folder being made (`staging`, its name our own and gone once the export ends)
// as the user will find it: inside `target`, the place the user chose.
std::string AsFound(const std::string& path, const std::string& staging, const std::string& target) {
  if (staging.empty()) return path;
  if (path == staging) return target;
  if (path.starts_with(staging + "/")) return target + path.substr(staging.size());
  return path;
}

}  // namespace

TreeExport::TreeExport(OpenData openData, Progress progress)
    : openData_(std::move(openData)), progress_(std::move(progress)) {}

int TreeExport::CountFiles(const XmlNode& node) {
  if (!IsFolderNode(node)) return 1;
  int count = 0;
  const std::vector<XmlNodePtr> children = Elements(node);
  for (std::size_t i = 1; i < children.size(); i += 2) count += CountFiles(*children[i]);
  return count;
}

std::string TreeExport::SafeComponent(const std::string& key, int position) {
  if (key.empty()) {
    char number[16];
    std::snprintf(number, sizeof number, "%04d", position);
    return "~" + MyLocalizableStrings::kNotFound() + " " + number;
  }
  std::string name;
  name.reserve(key.size());
  for (const char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    name += (c == '/' || byte < 0x20 || byte == 0x7F) ? '_' : c;
  }
  if (name == "." || name == "..") name.assign(name.size(), '_');
  std::string cut = CutToLimit(name);
  // A long key of stops and stray bytes may be cut down to "." or "..": as such a key itself.
  if (cut == "." || cut == "..") cut.assign(cut.size(), '_');
  return cut;
}

std::string TreeExport::Numbered(const std::string& name, int n) {
  const std::string suffix = " (" + std::to_string(n) + ")";
  const std::size_t extensionAt = ExtensionStart(name);
  std::string stem = name.substr(0, extensionAt);
  const std::string extension = name.substr(extensionAt);
  const std::size_t room = kMaxNameBytes - extension.size() - suffix.size();
  stem = SafeNames::CutName(stem, room);
  return stem + suffix + extension;
}

void TreeExport::Mark(const FolderHandle& folder, const std::string& name) {
  if (const auto identity = folder.Identity(name)) made_.insert(*identity);
}

bool TreeExport::Ours(const FolderHandle& folder, const std::string& name) const {
  const auto identity = folder.Identity(name);
  return identity && made_.count(*identity) > 0;
}

void TreeExport::WriteAt(const XmlNode& node, const std::string& target, const std::string& treePath,
                         bool replace) {
  const auto [parentPath, name] = FolderAndName(target);
  const FolderHandle parent = FolderHandle::Open(parentPath);
  const FolderHandle::Kind there = parent.KindOf(name);
  if (!IsFolderNode(node)) {
    if (there == FolderHandle::Kind::Folder && !replace) {
      bool made = false;
      Write(node, parent.MakeFolder(name, made), SafeComponent(NameIn(treePath), 0), treePath);
    } else {
      if (replace && there != FolderHandle::Kind::None && there != FolderHandle::Kind::File)
        parent.RemoveAll(name);
      Write(node, parent, name, treePath);
    }
    return;
  }
  if (there == FolderHandle::Kind::Folder && !replace) {
    bool made = false;
    WriteEntries(node, parent.MakeFolder(name, made), treePath);
    return;
  }
  if (there != FolderHandle::Kind::None && !replace)
    throw ExportError(target, "a file of that name is in the way");
  // The hidden folder is the first thing made: where none can be made (a read-only folder, the
  // kernel's virtual files) it is the folder the user asked for that could not be, never the
  // folder it was to go in, which is there and may well be readable.
  std::string temporary;
  try {
    temporary = parent.MakeTemporaryFolder();
  } catch (const ExportError& failure) {
    throw ExportError(target, failure.Reason());
  }
  // Progress and failures name the place the user chose, never the hidden name.
  staging_ = {parent.PathOf(temporary), target};
  const ScopeExit unstage([this] { staging_ = {}; });
  try {
    bool made = false;
    WriteEntries(node, parent.MakeFolder(temporary, made), treePath);
    if (stopped_) {
      parent.RemoveAll(temporary);
      return;
    }
    if (there == FolderHandle::Kind::None) {
      if (!parent.RenameNoReplace(temporary, name))
        throw ExportError(target, "something was put there meanwhile");
    } else {
      parent.Exchange(temporary, name);
      // The old item, now under the temporary name.
      parent.RemoveAll(temporary);
    }
    parent.Sync();
  } catch (const ExportError& failure) {
    RemoveStaging(parent, temporary);
    throw ExportError(AsFound(failure.Path(), parent.PathOf(temporary), target), failure.Reason());
  } catch (...) {
    // Any other failure goes on unchanged to the caller, which reports it with its reason; only
    // the half-made folder is taken away first.
    RemoveStaging(parent, temporary);
    throw;
  }
}

void TreeExport::Write(const XmlNode& node, const FolderHandle& folder, const std::string& name,
                       const std::string& treePath) {
  if (counted_ == 0) counted_ = CountFiles(node);
  if (IsFolderNode(node)) {
    WriteFolder(node, folder, name, treePath);
  } else {
    WriteFile(node, folder, name, treePath);
  }
}

void TreeExport::WriteEntries(const XmlNode& dict, const FolderHandle& folder, const std::string& treePath) {
  if (counted_ == 0) counted_ = CountFiles(dict);
  // A folder this export writes into is its own: a later key of the same name is numbered.
  made_.insert(folder.Identity());
  const std::vector<XmlNodePtr> children = Elements(dict);
  for (std::size_t i = 0; i + 1 < children.size() && !stopped_; i += 2) {
    const std::string key = UnescapeKeyText(children[i]->Value());
    const std::string name = SafeComponent(key, static_cast<int>(i));
    Write(*children[i + 1], folder, name, Join(treePath, key.empty() ? name : key));
  }
  if (children.size() % 2 != 0) skipped_.push_back(treePath + ": a key without a value");
}

void TreeExport::WriteFolder(const XmlNode& node, const FolderHandle& folder, const std::string& name,
                             const std::string& treePath) {
  for (int n = 1; n <= kMaxNumbered; ++n) {
    const std::string candidate = n == 1 ? name : Numbered(name, n);
    const FolderHandle::Kind kind = folder.KindOf(candidate);
    if (kind == FolderHandle::Kind::File || kind == FolderHandle::Kind::Other) continue;
    if (kind == FolderHandle::Kind::Folder && Ours(folder, candidate)) continue;
    bool made = false;
    const FolderHandle inner = folder.MakeFolder(candidate, made);
    WriteEntries(node, inner, treePath);
    return;
  }
  throw ExportError(folder.PathOf(name), "no free name for it");
}

void TreeExport::WriteFile(const XmlNode& node, const FolderHandle& folder, const std::string& name,
                           const std::string& treePath) {
  // The backed-up file is opened before anything is made for it: an unreadable one leaves no
  // trace but its line in the list of skipped entries.
  const std::string backupName = node.Value();
  Source source = backupName.empty() ? Source{UniqueFd(), "no backed-up file named"} : openData_(backupName);
  if (!source.fd) {
    skipped_.push_back(treePath + ": " + source.whyNot);
  } else {
    bool written = false;
    for (int n = 1; n <= kMaxNumbered && !written; ++n) {
      const std::string candidate = n == 1 ? name : Numbered(name, n);
      const FolderHandle::Kind kind = folder.KindOf(candidate);
      if (::lseek(source.fd.Get(), 0, SEEK_SET) != 0) throw ExportError(treePath, errno);
      if (kind == FolderHandle::Kind::None) {
        written = folder.WriteFile(candidate, source.fd.Get(), false, false);
        // Taken between the look and the write: that name is someone else's now.
        if (!written) continue;
      } else if (kind == FolderHandle::Kind::File && !Ours(folder, candidate)) {
        written = folder.WriteFile(candidate, source.fd.Get(), true, false);
      } else {
        continue;
      }
      Mark(folder, candidate);
    }
    if (!written) throw ExportError(folder.PathOf(name), "no free name for it");
    ++written_;
  }
  if (progress_ && !progress_(written_, counted_, AsFound(folder.Path(), staging_.first, staging_.second)))
    stopped_ = true;
}

}  // namespace qrv
