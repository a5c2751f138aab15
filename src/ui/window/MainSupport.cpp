/*
 * Picture and font lookups ask for the installed shell on each call and fall back to nullptr or
 * "System" without one, so a shell installed later is used from then on. The other helpers serve
 * the window's menu, keys, placement, waiting and bar buttons.
 */
#include "ui/window/MainSupport.h"

#include "log/AppServices.h"
#include "platform/gui/MenuBar.h"
#include "platform/gui/System.h"
#include "platform/gui/Window.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Scheduler.h"
#include "platform/runtime/ScopeExit.h"
#include "ui/controls/ButtonCanvas.h"
#include "ui/window/ShellServices.h"

namespace qrv::mainsupport {

PicturePtr AppPicture(std::string_view name) {
  ShellServices* shell = ShellServices::Installed();
  return shell != nullptr ? shell->Picture_(name) : nullptr;
}

std::string PreferredFont() {
  ShellServices* shell = ShellServices::Installed();
  return shell != nullptr ? shell->UI_preferredFont() : std::string("System");
}

bplist* Prefs() { return AppServices::Current().prefs(); }

MenuItemPtr FindMenuItem(const Window& window, const std::string& name) {
  MenuBarPtr bar = window.MenuBar();
  return bar ? bar->FindItem(name) : nullptr;
}

bool IsReturn(std::string_view key) { return key == "\r" || key == kEndOfLine; }

bool OnSomeScreen(int left, int top, int width, int height) {
  for (int i = 0; i < System::ScreenCount(); ++i) {
    const System::ScreenArea area = System::ScreenBounds(i);
    // Edges that only touch count as apart: on a screen with left 0 and width 1920, a window at
    // left 1920 is off it, while one at 1919 still shows a column.
    const bool apartX = left + width <= area.left || left >= area.left + area.width;
    const bool apartY = top + height <= area.top || top >= area.top + area.height;
    if (!apartX && !apartY) return true;
  }
  return false;
}

void WaitTurn() { Scheduler::WaitTurn(5); }

void PressButton(ButtonCanvas& button, const std::function<void()>& action) {
  button.DrawDown();
  // The guard holds the button by reference, so the action must not destroy it.
  const ScopeExit up([&button] { button.Refresh(true); });
  action();
}

}  // namespace qrv::mainsupport
