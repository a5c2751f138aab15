#pragma once

#include <memory>

#include "platform/gui/MenuBar.h"

namespace qrv {

// The developer's menu bar: one menu, "Debug" (DebugMenuItem), with twelve commands and two
// separators. Its items reach their handlers by name through the window's and the
// application's handler tables, as every menu item does; "DebugMakeStubBackup" has none, so
// choosing it does nothing. No menu a normal run builds holds it: App::Debug_AddMenu hangs it
// into the File menu.
class DebugMenubar : public MenuBar {
public:
  DebugMenubar();
  // The one instance, built on first use.
  static std::shared_ptr<DebugMenubar> Instance();
  // A new "Debug" menu like the one the bar holds: a menu item belongs to one menu only, so each
  // window's File menu gets one of its own.
  static MenuItemPtr MakeDebugMenu();
  // Whether this run was started for a developer, with the environment variable QRV_DEBUG_MENU
  // set and not empty: its start-up then installs the menu (App::Debug_AddMenu). No run of a
  // user's has it, so no user's File menu shows these commands.
  static bool Asked();

private:
  void Untitled0();
};

}  // namespace qrv
