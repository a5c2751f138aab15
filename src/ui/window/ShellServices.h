#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files/FolderItem.h"
#include "platform/gui/MenuBar.h"
#include "platform/gui/Picture.h"

namespace qrv {

// What the window half (the controls, the main window, its navigation, screens and exports) needs
// of the application shell: its interface pictures and font, its folders, version and Info.plist,
// the menu bar the window shows, and the few steps of the shell that the window starts. The
// application object implements it and installs itself for its lifetime, so that the window half
// never includes the shell's own headers. What the lower layers need as well (preferences, the
// devices, the background threads, safe mode) is asked of AppServices.
class ShellServices {
public:
  virtual ~ShellServices() = default;

  // An interface picture by its name in the picture table ("cartouche", "fileicon" ...): read
  // once, the same object after.
  virtual PicturePtr Picture_(std::string_view name) = 0;
  // The picture of a row icon name ("@deviceicon", "@devicelock" ...); nullptr when it has none.
  virtual PicturePtr RowIcon(const std::string& name) = 0;
  // The font family of the interface.
  virtual std::string UI_preferredFont() = 0;
  // The preferences folder, and the support folder whose files the pages use.
  virtual FolderItemPtr PreferencesFolder() = 0;
  virtual FolderItemPtr SupportFolder() = 0;
  // The program's version as shown to the user.
  virtual std::string VersionInfo() const = 0;
  // The text of a key of the program's own Info.plist; "" when absent.
  virtual std::string InfoKey(const std::string& key) = 0;
  // The program's one menu bar, which the window shows.
  virtual MenuBarPtr Menubar1() = 0;
  // Whether the backups are on the start-up volume.
  virtual bool OnBoot() const = 0;
  // The window closes for good: the shell is quitting from now on.
  virtual void MarkQuitting() = 0;
  virtual void Prefs_Save() = 0;
  // A rescan of the backups; mode 0 asks whether fast or full.
  virtual void ForceScan(int mode) = 0;

  // The installed shell, nullptr while there is none (a window made without an application).
  static ShellServices* Installed();
  // The installed shell; UnsupportedOperationException when there is none.
  static ShellServices& Current();
  // Installs a shell that outlives its installation; nullptr takes it away. Not owning.
  static void Install(ShellServices* shell);
};

}  // namespace qrv
