#pragma once

#include <string>
#include <vector>

#include "platform/files/FolderItem.h"
#include "platform/gui/FileType.h"

namespace qrv {

class Window;

// The save-as, open-file and folder-chooser dialogs. ShowModal waits (handling events, so
// threads and timers go on) until the user answers, and gives the chosen item or nullptr when
// cancelled. DialogHooks answers first in tests.
//
// Without an initialDirectory a dialog opens in the last folder of this run where a save the user
// chose in a save dialog worked (RememberSaved) or an open or folder dialog was answered (the
// chosen item's folder, or the folder chosen), and before any, in the Documents folder (the home
// folder when that does not exist): never in the program's working folder, never where a save was
// only asked for (a save into /proc, refused, leaves the next dialog where the last one worked),
// and never where the program wrote a file nobody chose (a page saved for the browser into the
// support folder, a self-test's outputs).
//
// A save dialog writes the one name its name field shows: a name holding '"' is that name, never
// a list of quoted names of which the first is taken. Its prompt and title quote a backup's text
// as plain text, never as markup, and its title carries no marks that isolate a quoted text.
//
// The dialog's list guesses a file's type and icon by its name alone: it never opens a file to
// read its first bytes, as a file that never ends (/proc's kmsg, a FIFO, a device) would keep the
// list, and the window, waiting for good.
class FileDialog {
public:
  enum class Kind { SaveAs, Open, SelectFolder };
  explicit FileDialog(Kind kind) : kind_(kind) {}

  Kind DialogKind() const { return kind_; }
  std::string title;
  std::string promptText;
  std::string suggestedFileName;
  std::string initialDirectory;
  // Empty, or a type without extensions, accepts any file.
  std::vector<FileType> filter;

  FolderItemPtr ShowModal();
  // The same, attached to parent: the dialog belongs to that window and blocks only it.
  FolderItemPtr ShowModalWithin(Window& parent);

  // A save worked: the file or folder at `writtenPath` was written, at `chosen` or inside it.
  // Where `chosen` is the very item a save dialog of this run answered, the next dialog without
  // an initialDirectory opens in the folder that holds `writtenPath`; any other item (one the
  // program made itself, whatever its path), a null one or an empty path changes nothing.
  static void RememberSaved(const FolderItemPtr& chosen, const std::string& writtenPath);

private:
  FolderItemPtr Show(Window* parent);

  Kind kind_;
};

class SaveAsDialog : public FileDialog {
public:
  SaveAsDialog() : FileDialog(Kind::SaveAs) {}
};
class OpenDialog : public FileDialog {
public:
  OpenDialog() : FileDialog(Kind::Open) {}
};
class SelectFolderDialog : public FileDialog {
public:
  SelectFolderDialog() : FileDialog(Kind::SelectFolder) {}
};

}  // namespace qrv
