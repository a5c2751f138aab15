#include "backup/library/FolderMoves.h"

#include "backup/library/FolderRenamer.h"

namespace qrv {

int FolderMoves::Rename(FolderItem& folder, const std::string& newName) {
  const std::string from = folder.AbsolutePath();
  const int error = FolderRenamer::Rename(folder, newName);
  if (error == 0) {
    moves_.push_back({from, folder.AbsolutePath()});
  }
  return error;
}

void FolderMoves::Deleted(const FolderItem& folder) { moves_.push_back({folder.AbsolutePath(), ""}); }

std::optional<FolderMoves::Place> FolderMoves::Where(const std::string& path) const {
  // The moves are followed in their order: a folder may take a name that another one left a
  // moment before ("+0" becomes "+1" after the old "+1" went aside).
  std::optional<Place> place;
  std::string now = path;
  for (const Move& move : moves_) {
    if (move.from != now) {
      continue;
    }
    if (move.to.empty()) {
      return Place{now, true};
    }
    now = move.to;
    place = Place{now, false};
  }
  return place;
}

}  // namespace qrv
