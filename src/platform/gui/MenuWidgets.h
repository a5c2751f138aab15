#pragma once

// Building toolkit menus from MenuItem trees (private to the window classes' implementations).

#include <QMenu>
#include <functional>

#include "platform/gui/MenuItem.h"

namespace qrv::gui {

// Fills the menu with the item's visible children (submenus for children with children);
// choosing one calls chosen with it.
void FillMenu(QMenu& menu, MenuItem& item, const std::function<void(MenuItem&)>& chosen);

}  // namespace qrv::gui
