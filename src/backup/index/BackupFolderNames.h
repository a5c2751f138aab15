#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/files/FolderItem.h"

namespace qrv {

// The hashed data-file names a backup folder holds, read with one listing of the folder: a scan
// of a hundred thousand files then asks the file system once instead of once per file. A name is
// there when FolderItem::Exists of that child would have said so when the folder was listed (a
// link counts as there, wherever it leads).
class BackupFolderNames {
public:
  // Lists `folder`, which is expected to hold about `expected` names (a guess: any number of
  // them is taken). When it cannot be listed, Listed() is false and the caller asks per file.
  explicit BackupFolderNames(const FolderItemPtr& folder, std::size_t expected = 0);

  bool Listed() const { return listed_; }
  // How many hashed names the listing found.
  std::size_t Count() const { return used_; }
  // Whether the folder holds an entry named by the lower-case hexadecimal text of `digest` (the
  // 20 bytes of a SHA-1); false for a digest of any other length.
  bool HasHashedName(std::string_view digest) const;

private:
  using Digest = std::array<unsigned char, 20>;
  struct Slot {
    Digest digest{};
    bool used = false;
  };
  static std::size_t HashOf(const Digest& digest);
  // Room for `count` names without growing.
  void Reserve(std::size_t count);
  void Insert(const Digest& digest);

  bool listed_ = false;
  // Open addressing, a power of two in size, never more than half full.
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace qrv
