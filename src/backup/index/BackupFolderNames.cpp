#include "backup/index/BackupFolderNames.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qrv {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper-case digits name no hashed file: its names are written in lower case
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::size_t BackupFolderNames::HashOf(const Digest& digest) {
  // The bytes of a SHA-1 are evenly spread already.
  std::size_t value = 0;
  std::memcpy(&value, digest.data(), sizeof value);
  return value;
}

void BackupFolderNames::Reserve(std::size_t count) {
  std::size_t size = 1024;
  while (size < 2 * count) {
    size *= 2;
  }
  if (size <= slots_.size()) {
    return;
  }
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(size, Slot{});
  used_ = 0;
  for (const Slot& slot : old) {
    if (slot.used) {
      Insert(slot.digest);
    }
  }
}

void BackupFolderNames::Insert(const Digest& digest) {
  if (2 * (used_ + 1) > slots_.size()) {
    Reserve(2 * (used_ + 1));
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = HashOf(digest) & mask;; i = (i + 1) & mask) {
    if (!slots_[i].used) {
      slots_[i] = Slot{digest, true};
      ++used_;
      return;
    }
    if (slots_[i].digest == digest) {
      return;
    }
  }
}

BackupFolderNames::BackupFolderNames(const FolderItemPtr& folder, std::size_t expected) {
  if (!folder) {
    return;
  }
  // A count from a damaged index is no reason to take much memory before anything is listed: room
  // is made ahead for a quarter of a million names at most (about 11 MB), more only as they come.
  Reserve(std::min<std::size_t>(expected, std::size_t{1} << 18));
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder->NativePath().c_str()));
  if (!dir) {
    return;
  }
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    Digest digest{};
    if (name.size() != 2 * digest.size()) {
      continue;
    }
    bool hex = true;
    for (std::size_t i = 0; i < digest.size() && hex; ++i) {
      const int high = HexValue(name[2 * i]);
      const int low = HexValue(name[2 * i + 1]);
      hex = high >= 0 && low >= 0;
      digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    if (hex) {
      Insert(digest);
    }
  }
  listed_ = true;
}

bool BackupFolderNames::HasHashedName(std::string_view bytes) const {
  Digest digest{};
  if (bytes.size() != digest.size() || slots_.empty()) {
    return false;
  }
  std::memcpy(digest.data(), bytes.data(), digest.size());
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = HashOf(digest) & mask;; i = (i + 1) & mask) {
    if (!slots_[i].used) {
      return false;
    }
    if (slots_[i].digest == digest) {
      return true;
    }
  }
}

}  // namespace qrv
