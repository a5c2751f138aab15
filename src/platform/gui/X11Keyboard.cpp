#include "platform/gui/X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace qrv {

bool X11Keyboard::DetectRepeats(void* display) {
  if (display == nullptr) return false;
  Bool supported = False;
  const Bool set = XkbSetDetectableAutoRepeat(static_cast<Display*>(display), True, &supported);
  return set == True && supported == True;
}

bool X11Keyboard::KeysymDown(void* display, unsigned long keysym) {
  if (display == nullptr) return false;
  auto* x = static_cast<Display*>(display);
  const KeyCode code = XKeysymToKeycode(x, keysym);
  if (code == 0) return false;
  // One bit a key code, eight to a byte: the keys down at the moment the server answers.
  std::array<char, 32> keys{};
  XQueryKeymap(x, keys.data());
  const auto byte = static_cast<unsigned char>(keys[static_cast<std::size_t>(code / 8)]);
  return (byte & (1U << (code % 8))) != 0;
}

std::vector<unsigned> X11Keyboard::KeycodesDown(void* display, bool modifiers) {
  std::vector<unsigned> down;
  if (display == nullptr) return down;
  auto* x = static_cast<Display*>(display);
  std::array<char, 32> keys{};
  XQueryKeymap(x, keys.data());
  std::vector<unsigned> modifierKeys;
  if (!modifiers) {
    if (XModifierKeymap* map = XGetModifierMapping(x)) {
      // Eight modifiers, each with up to max_keypermod key codes (0 for none).
      const int count = 8 * map->max_keypermod;
      for (int i = 0; i < count; ++i) {
        if (map->modifiermap[i] != 0) modifierKeys.push_back(map->modifiermap[i]);
      }
      XFreeModifiermap(map);
    }
  }
  for (unsigned code = 0; code < 8 * keys.size(); ++code) {
    const auto byte = static_cast<unsigned char>(keys[code / 8]);
    if ((byte & (1U << (code % 8))) == 0) continue;
    if (std::find(modifierKeys.begin(), modifierKeys.end(), code) != modifierKeys.end()) continue;
    down.push_back(code);
  }
  return down;
}

std::optional<X11Keyboard::Repeat> X11Keyboard::RepeatRate(void* display) {
  if (display == nullptr) return std::nullopt;
  unsigned delay = 0;
  unsigned interval = 0;
  if (XkbGetAutoRepeatRate(static_cast<Display*>(display), XkbUseCoreKbd, &delay, &interval) != True)
    return std::nullopt;
  return Repeat{delay, interval};
}

bool X11Keyboard::KeyboardCameBack(const void* xcbEvent) {
  if (xcbEvent == nullptr) return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
  return (event->response_type & 0x7FU) == XCB_FOCUS_IN;
}

std::optional<X11Keyboard::KeyEvent> X11Keyboard::KeyEventOf(const void* xcbEvent) {
  if (xcbEvent == nullptr) return std::nullopt;
  // The top bit marks an event another client sent; a key's all the same.
  const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
  const unsigned type = event->response_type & 0x7FU;
  if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return std::nullopt;
  // A release has the layout of a press.
  const auto* key = static_cast<const xcb_key_press_event_t*>(xcbEvent);
  return KeyEvent{type == XCB_KEY_PRESS, key->detail, key->time};
}

}  // namespace qrv
