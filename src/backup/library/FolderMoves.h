#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files/FolderItem.h"

namespace qrv {

// The moves one change of backup folders made (a protection's rotation, a rename), in the order
// they happened: every rename of a folder, and every folder deleted. Devices loaded from those
// folders follow them (qrvDevice::FollowMoves): a device must never go on reading under a name
// that now holds another backup, nor from a folder that is gone.
class FolderMoves {
public:
  // Where a folder ended up after all the moves.
  struct Place {
    std::string path;      // its absolute path now (for a deleted folder: where it was deleted)
    bool deleted = false;  // the folder was deleted
  };

  // Renames the folder through FolderRenamer (`folder` then names the renamed folder) and records
  // the move when it happened. Returns 0, or the error code of the refused rename.
  int Rename(FolderItem& folder, const std::string& newName);
  // Records that the folder was deleted (whatever of it a failed deletion left behind is no
  // backup any more).
  void Deleted(const FolderItem& folder);

  // Where the folder that was at `path` before the moves is now; nullopt when no move concerned it.
  std::optional<Place> Where(const std::string& path) const;
  bool Empty() const { return moves_.empty(); }

private:
  struct Move {
    std::string from;
    std::string to;  // "" for a deletion
  };
  std::vector<Move> moves_;
};

}  // namespace qrv
