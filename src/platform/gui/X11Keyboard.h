#pragma once

#include <optional>
#include <vector>

namespace qrv {

// The X server's own word on the keyboard, for the window half when it runs on X. The display is
// the X library's connection the toolkit opened (not owned here); the X headers stay in the one
// source file, their macros (KeyPress, None, Bool) would clash with the toolkit's names.
class X11Keyboard {
public:
  // The keysym of Esc.
  static constexpr unsigned long kEscape = 0xff1b;

  // Asks the server to send a held key's repeats to this connection as presses alone, with no
  // release before each (detectable auto-repeat, of the X keyboard extension): a release is then
  // always the key let go. Answers whether the server does so; one without the extension sends
  // each repeat as a release and a press of the same moment, as before.
  static bool DetectRepeats(void* display);

  // Whether the server has a key of this keysym down at this moment (false for a keysym no key
  // of the keyboard map gives).
  static bool KeysymDown(void* display, unsigned long keysym);

  // The key codes the server has down at this moment (one round trip); with modifiers false, the
  // keys of its modifiers (Shift, Control, Alt, the locks) are left out.
  static std::vector<unsigned> KeycodesDown(void* display, bool modifiers);

  // The server's key repeat: a held key's first repeat comes delayMs after its press, the next ones
  // every intervalMs. nullopt when the server does not say (no keyboard extension).
  struct Repeat {
    unsigned long delayMs = 0;
    unsigned long intervalMs = 0;
  };
  static std::optional<Repeat> RepeatRate(void* display);

  // Asks the server to tell the keys down each time the keyboard comes to this window of the
  // program's (a KeymapNotify right behind each FocusIn, KeymapOf): the keys as they were at that
  // moment, which a question asked once the program has got round to the FocusIn no longer tells.
  // The window's other events stay as its owner chose them. Answers whether the server took it.
  static bool ReportKeymapOnFocus(void* display, unsigned long window);

  // The window of the program's that the keyboard came (back) to, when an event the toolkit read
  // from the server is that: a FocusIn, after another window had it or another client grabbed it.
  // nullopt for any other event.
  static std::optional<unsigned long> KeyboardCameTo(const void* xcbEvent);

  // The key codes down at the moment the keyboard came to a window asked to tell them
  // (ReportKeymapOnFocus), when an event the toolkit read from the server is that report (a
  // KeymapNotify); nullopt for any other event.
  static std::optional<std::vector<unsigned>> KeymapOf(const void* xcbEvent);

  // A key going down or up as the server sent it: the key's code and the server's time.
  struct KeyEvent {
    bool press = false;
    unsigned keycode = 0;
    unsigned long time = 0;
  };
  // The key event an event the toolkit read from the server (an xcb_generic_event_t) is; nullopt
  // for any other event.
  static std::optional<KeyEvent> KeyEventOf(const void* xcbEvent);
};

}  // namespace qrv
