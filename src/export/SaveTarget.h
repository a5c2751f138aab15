#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/files/FolderItem.h"
#include "platform/gui/FileType.h"

namespace qrv {

// Where one export goes, and the one way its bytes get there.
//
// A target is either a name to propose or a given item. Choose turns it into the file to write:
// the given item as it is; during a test run (REALunit::testInProgress) the proposed name inside
// the test output folder <preferences>/Testing/<current device's name, made safe>/Exports, whose
// three folders are made when missing; otherwise what the user picks in the save dialog within
// the main window (prompt, proposed name, the type as filter), or nothing when the user cancels.
//
// Write never leaves a half-written file under the name: the bytes go into a new temporary file in
// the same folder, are forced to the disk, and the temporary file is then renamed onto the name,
// replacing an older file in one step. On any failure the temporary file is removed, an older
// file of that name stays as it was, the failure is logged with its reason, and an alert names the
// file and the reason: what the system refused in the system's own words ("Read-only file
// system"), as the folder export says them. A written file gives one log line with its path and
// its byte count.
class SaveTarget {
public:
  // Proposes SafeNames::SafeFileName(name, the type's first extension).
  SaveTarget(std::string_view name, const FileType& type, std::string prompt);
  explicit SaveTarget(FolderItemPtr item);

  // The file to write, or nullptr: cancelled, no item given, or no test output folder (which
  // alerts as a failed write does).
  FolderItemPtr Choose() const;

  // The bytes exactly as given into the file; true when they are in place.
  static bool Write(const FolderItemPtr& file, std::string_view bytes);

  // As Write above, for bytes made while they are written: `produce` hands them to the sink in
  // pieces and answers true when it gave them all. When it answers false (the user stopped it)
  // nothing is written, no alert is shown, the stop is logged and Write answers false. What the
  // sink or `produce` raise other than an IOException (which is a failed write) passes on, after
  // the temporary file is removed.
  using Sink = std::function<void(std::string_view bytes)>;
  using Producer = std::function<bool(const Sink& sink)>;
  static bool Write(const FolderItemPtr& file, const Producer& produce);

  // Choose, then Write; false when cancelled or failed.
  bool Save(std::string_view bytes) const;

  const std::string& ProposedName() const { return proposedName_; }

  // The folder of a test run's exports, made when missing; nullptr (logged) when it cannot be.
  static FolderItemPtr TestOutputFolder();

private:
  FolderItemPtr item_;
  std::string proposedName_;
  FileType type_;
  std::string prompt_;
};

}  // namespace qrv
