#pragma once

#include <memory>

#include "platform/gui/MenuBar.h"

namespace qrv {

// The program's one menu bar: File, Edit and Help. The application object and the main window
// share it; handlers reach its items by name.
class AppMenuBar : public MenuBar {
public:
  AppMenuBar();

private:
  void Untitled0();  // File
  void Untitled1();  // Edit
  void Untitled2();  // Help
};

// The one menu bar, built on first use.
std::shared_ptr<AppMenuBar> Menubar1();

// The File and Help menus of the application's menu bar; nullptr when the bar lacks them.
MenuItemPtr FileMenu();
MenuItemPtr HelpMenu();

}  // namespace qrv
