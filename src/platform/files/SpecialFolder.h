#pragma once

#include "platform/files/FolderItem.h"

namespace qrv {

// The user's and the program's well-known folders, by the freedesktop rules. The environment is
// read on every call, so a change of HOME or an XDG variable shows at once. A variable that is
// unset, empty or not an absolute path counts as unset.
//
//   Home             $HOME (else the account's home folder from the password database)
//   Preferences      $XDG_CONFIG_HOME, else Home/.config
//   ApplicationData  $XDG_DATA_HOME, else Home/.local/share; made when missing (with the folders
//                    above it), as the backups' root and the Trash are made inside it
//   Documents        $XDG_DOCUMENTS_DIR, else Home/Documents
//   Desktop          $XDG_DESKTOP_DIR, else Home/Desktop
//   Temporary        $TMPDIR, else /tmp
//   Trash            ApplicationData/Trash/files, made when missing so that a move into the
//                    Trash always lands inside a folder
//   Executable       the running program (/proc/self/exe)
//   Resources        the bundle's Resources folder: the program lives in <bundle>/Contents/MacOS/,
//                    its resources in <bundle>/Contents/Resources/ (two levels above the
//                    program, then "Resources")
//
// Only ApplicationData and Trash are created; the others are given whether or not they exist.
class SpecialFolder {
public:
  SpecialFolder() = delete;

  static FolderItemPtr Home();
  static FolderItemPtr Preferences();
  static FolderItemPtr ApplicationData();
  static FolderItemPtr Documents();
  static FolderItemPtr Desktop();
  static FolderItemPtr Temporary();
  static FolderItemPtr Trash();
  static FolderItemPtr Executable();
  static FolderItemPtr Resources();

  // Puts Resources somewhere else (nullptr: back to the bundle's), so that tests running side by
  // side can each give the program pictures of their own without touching the build's bundle.
  static void SetResourcesForTesting(FolderItemPtr folder);
};

}  // namespace qrv
