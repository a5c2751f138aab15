#pragma once

#include <string>
#include <vector>

namespace qrv {

class Window;

// Delivers user input to a window as the window system would, for tests and scripted runs:
// the event goes to the topmost widget under the point (or, for keys, to the focused one) and
// travels up to the window when nobody takes it. Points are in window coordinates.
class EventInjector {
public:
  static void MouseDown(Window& window, int x, int y);
  static void MouseDrag(Window& window, int x, int y);
  static void MouseMove(Window& window, int x, int y);
  static void MouseUp(Window& window, int x, int y);
  static void Click(Window& window, int x, int y);
  static void DoubleClick(Window& window, int x, int y);
  // Notches of the wheel; positive turns towards the user (scrolls down).
  static void Wheel(Window& window, int x, int y, int notchesDown);
  static void ContextClick(Window& window, int x, int y);
  // A key in the framework's text ("a", "\r", "\x1b", "\t", arrows "\x1c".."\x1f", Home "\x01",
  // End "\x04"), pressed and
  // released, with Shift and Alt (Option) as given.
  static void Key(Window& window, const std::string& key, bool shift = false, bool option = false);
  // The halves of Key, for keys held down.
  static void KeyPress(Window& window, const std::string& key, bool shift = false, bool option = false);
  static void KeyRelease(Window& window, const std::string& key, bool shift = false, bool option = false);
  // The press the window system sends again and again while a key stays held (after its repeat
  // delay): marked as a repeat, and the key counts as held all the while (KeyRelease ends it).
  static void KeyRepeat(Window& window, const std::string& key, bool shift = false, bool option = false);
  // A press or a release at a time of the window system's (milliseconds), marked as no repeat: as
  // X sends a held key, whose repeats are presses alone when the program asked for them so, and
  // else a release and a press of one time each, which the toolkit does not always mark.
  static void KeyPressAt(Window& window, const std::string& key, unsigned long time);
  static void KeyReleaseAt(Window& window, const std::string& key, unsigned long time);
  // Option (Alt) alone going down or up, its event carrying the modifiers held before it, as X
  // reports a key: none as it goes down, Option itself as it goes up.
  static void OptionKey(Window& window, bool down);
  // Files and folders dropped at a point.
  static void DropFiles(Window& window, int x, int y, const std::vector<std::string>& paths);
  // Rests the pointer at a point: the help tag shown there ("" when none), as the tip reads (a
  // tip of markup, without it), taken away again.
  static std::string HelpTagAt(Window& window, int x, int y);
  // Moves the pointer, in screen coordinates.
  static void SetPointer(int screenX, int screenY);
  // The user drags the window's frame to give the content area this size; as with a real drag,
  // the window system keeps the frame within the sizes the window allows (none other than its
  // own when it is not Resizeable).
  static void ResizeFrame(Window& window, int width, int height);
};

}  // namespace qrv
