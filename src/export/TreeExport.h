#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export/FolderHandle.h"
#include "export/UniqueFd.h"

namespace qrv {

class XmlNode;

// Writes a node of a device's file tree to disk under the tree's names, with no window: a folder
// node (a "dict" whose element children alternate "key" and value) becomes a folder holding its
// entries, a file node (its text the backed-up file's name) a copy of the backed-up file's bytes.
//
// The tree comes from the device and may hold any key. Each key becomes exactly one safe name
// component (SafeComponent), so nothing is ever made outside the folder the export writes into;
// every entry is made relative to its folder's descriptor, and no link is followed, in the target
// or in the backup (a data file that is a link is skipped). A name taken earlier in the same
// export (two keys that are the same once made safe, or that differ only in case on a disk that
// ignores case) gets " (2)", " (3)"... before its extension: nothing written by the export is
// overwritten by it. An older file of that name from before the export is replaced in one step;
// an older folder is merged into. Each file appears under its name only once it is complete;
// unlike a single saved file, the files are not forced to the disk one by one (a copy's speed
// matters here: syncing each of thousands of small files costs many times the copy).
//
// A backed-up file that cannot be read (missing, a link, encrypted) is skipped and listed in
// Skipped(); the rest is written. A failure to write (a full disk, a read-only folder) raises
// ExportError and stops the export; so does nothing else. The progress callback answering false
// (Esc) stops it too, Stopped() says so.
class TreeExport {
public:
  // The bytes of a backed-up file by its name in the backup, opened for reading; or no
  // descriptor and the reason.
  struct Source {
    UniqueFd fd;
    std::string whyNot;
  };
  using OpenData = std::function<Source(const std::string& backupName)>;
  // After each file: files written so far, the files counted in the node, and the folder the file
  // went into as the user will find it (a folder WriteAt makes under a hidden name is named by its
  // place); false stops.
  using Progress = std::function<bool(int written, int counted, const std::string& folder)>;

  TreeExport(OpenData openData, Progress progress);

  // The files below a node (a file node is one).
  static int CountFiles(const XmlNode& node);
  // The key as one name component: "/", NUL and the other control characters become "_"; "." and
  // ".." become "_" and "__"; at most 255 bytes, cut on a character boundary with a short
  // extension kept and the blanks the cut ends on dropped (SafeNames::CutName). An empty key takes the file
  // list's stand-in name "~Not Found NNNN", NNNN the key's position among its folder's elements.
  static std::string SafeComponent(const std::string& key, int position);
  // The name with " (n)" put before its extension ("a.txt", 2 gives "a (2).txt"); a name too long
  // for it is cut as SafeComponent cuts.
  static std::string Numbered(const std::string& name, int n);

  // Writes `node` at `target`, a native path whose folder exists: a folder node as a folder made
  // beside it under a hidden name and renamed in once complete, or merged into a folder already
  // there (with `replace`: swapped in for what is there, which is then deleted); a file node as
  // the file, an older file replaced, or inside a folder already there unless `replace`. An
  // ExportError means nothing half-made was left in place, and names the place the user chose,
  // never the hidden name.
  void WriteAt(const XmlNode& node, const std::string& target, const std::string& treePath, bool replace);
  // Writes `node` as the entry `name` of `folder`; `treePath` names it in Skipped().
  void Write(const XmlNode& node, const FolderHandle& folder, const std::string& name,
             const std::string& treePath);
  // Writes a folder node's entries into `folder` itself.
  void WriteEntries(const XmlNode& dict, const FolderHandle& folder, const std::string& treePath);

  int Written() const { return written_; }
  int Counted() const { return counted_; }
  bool Stopped() const { return stopped_; }
  // The tree paths not written, each followed by ": " and the reason.
  const std::vector<std::string>& Skipped() const { return skipped_; }

private:
  void WriteFile(const XmlNode& node, const FolderHandle& folder, const std::string& name,
                 const std::string& treePath);
  void WriteFolder(const XmlNode& node, const FolderHandle& folder, const std::string& name,
                   const std::string& treePath);
  void Mark(const FolderHandle& folder, const std::string& name);
  bool Ours(const FolderHandle& folder, const std::string& name) const;

  OpenData openData_;
  Progress progress_;
  int written_ = 0;
  int counted_ = 0;
  bool stopped_ = false;
  std::vector<std::string> skipped_;
  // What this export made (device, inode): never replaced by a later entry of it.
  std::set<std::pair<dev_t, ino_t>> made_;
  // While WriteAt fills a folder under a hidden name: its path, and the path it will have.
  std::pair<std::string, std::string> staging_;
};

}  // namespace qrv
