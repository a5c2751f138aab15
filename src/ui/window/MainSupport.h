#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/MenuItem.h"
#include "platform/gui/Picture.h"

namespace qrv {

class ButtonCanvas;
class bplist;
class Window;

// What the window's own files share: the application's pictures and preferences when there is an
// application (ShellServices), and the one line ending of the platform.
namespace mainsupport {

// An interface picture of the application, nullptr when there is no application or no file.
PicturePtr AppPicture(std::string_view name);
// The application's interface font, "System" without an application.
std::string PreferredFont();
// The preference list, nullptr when there is none.
bplist* Prefs();

// A menu item of the window's menu bar by name, nullptr when the bar has none.
MenuItemPtr FindMenuItem(const Window& window, const std::string& name);

// Whether a window at that place would show at least partly on one of the screens.
bool OnSomeScreen(int left, int top, int width, int height);

// One turn of a modal wait: on the main context the events, timers and threads run once; inside
// a thread control goes back to whoever resumed it, so that the main context's timers and the
// threads further up can run (and a kill of this thread arrives).
void WaitTurn();

inline constexpr std::string_view kEndOfLine = "\n";
// Esc and Return as the window's key events give them.
inline constexpr std::string_view kKeyEsc = "\x1b";
inline constexpr std::string_view kKeyReturn = "\r";

// A bar button pressed by other means than its own click (a key, a click on the picture screen
// that lies over the bar): drawn pressed while `action` runs and drawn up again after, however
// it ends, as its own click leaves it; a pressed face left standing looks like a disabled button.
void PressButton(ButtonCanvas& button, const std::function<void()>& action);

// Whether a key as the window's key events give it is Return: a carriage return, or the
// platform's line ending, which some keyboards send for the same key.
bool IsReturn(std::string_view key);

}  // namespace mainsupport

}  // namespace qrv
