#pragma once

#include <cstdint>
#include <functional>

namespace qrv {

// The live state of the pointer, the system beep and the program's memory.
class System {
public:
  // The pointer's position in screen coordinates and whether a mouse button is down, now.
  static int MouseX();
  static int MouseY();
  static bool MouseDown();
  // The system alert sound. A test hook, when set, is called instead of the sound.
  static void Beep();
  static void SetBeepHookForTesting(std::function<void()> hook);
  // The memory the program uses now (its resident size), in bytes and in whole kilobytes; 0 when
  // the system cannot tell.
  static std::int64_t MemoryUsed();
  static std::int64_t MemoryUsedKB() { return MemoryUsed() / 1024; }

  // The screens, the primary one first, each as the part of the desktop that windows may use
  // (without panels and docks), in the same coordinates as window positions. At least one.
  struct ScreenArea {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
  };
  static int ScreenCount();
  // OutOfBoundsException for an index outside 0 to ScreenCount() - 1.
  static ScreenArea ScreenBounds(int index);
};

}  // namespace qrv
