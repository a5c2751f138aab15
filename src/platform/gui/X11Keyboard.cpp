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

bool X11Keyboard::ReportKeymapOnFocus(void* display, unsigned long window) {
  if (display == nullptr || window == 0) return false;
  auto* x = static_cast<Display*>(display);
  // The events chosen for a window are one set per client, the toolkit's among them: it grows by
  // one, the toolkit's own kept.
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(x, window, &attributes) == 0) return false;
  XSelectInput(x, window, attributes.your_event_mask | KeymapStateMask);
  return true;
}

std::optional<unsigned long> X11Keyboard::KeyboardCameTo(const void* xcbEvent) {
  if (xcbEvent == nullptr) return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
  if ((event->response_type & 0x7FU) != XCB_FOCUS_IN) return std::nullopt;
  return static_cast<const xcb_focus_in_event_t*>(xcbEvent)->event;
}

std::optional<std::vector<unsigned>> X11Keyboard::KeymapOf(const void* xcbEvent) {
  if (xcbEvent == nullptr) return std::nullopt;
  const auto* event = static_cast<const xcb_generic_event_t*>(xcbEvent);
  if ((event->response_type & 0x7FU) != XCB_KEYMAP_NOTIFY) return std::nullopt;
  // One bit a key code from 8 on (the codes below are never a key's), eight to a byte.
  const auto* keymap = static_cast<const xcb_keymap_notify_event_t*>(xcbEvent);
  std::vector<unsigned> down;
  for (std::size_t byte = 0; byte < sizeof keymap->keys; ++byte) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((keymap->keys[byte] & (1U << bit)) != 0)
        down.push_back(static_cast<unsigned>(8 * (byte + 1)) + bit);
    }
  }
  return down;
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
