#pragma once

#include <memory>

#include "platform/gui/MenuItem.h"

namespace qrv {

// A window's menu bar: its children are the menus.
class MenuBar : public MenuItem {
public:
  MenuBar() : MenuItem("MenuBar", "") {}
};

using MenuBarPtr = std::shared_ptr<MenuBar>;

}  // namespace qrv
