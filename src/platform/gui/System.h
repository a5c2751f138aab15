#pragma once

#include <functional>

namespace qrv {

// The live state of the pointer and the system beep.
class System {
 public:
  // The pointer's position in screen coordinates and whether a mouse button is down, now.
  static int MouseX();
  static int MouseY();
  static bool MouseDown();
  // The system alert sound. A test hook, when set, is called instead of the sound.
  static void Beep();
  static void SetBeepHookForTesting(std::function<void()> hook);
};

}  // namespace qrv
