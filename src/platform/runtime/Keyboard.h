#pragma once

#include <memory>

namespace qrv {

// The state of the keyboard at the moment of asking. The answers come from an installed provider
// (the window half installs one that reads the real keyboard; tests install their own); with
// none installed no key is down.
class Keyboard {
public:
  // The virtual key code of Esc.
  static constexpr int kEscapeKeyCode = 53;

  class Provider {
  public:
    virtual ~Provider() = default;
    virtual bool ShiftDown() const = 0;
    // Option on the original keyboard, Alt here.
    virtual bool OptionDown() const = 0;
    virtual bool KeyDown(int keyCode) const = 0;
  };

  // nullptr removes the provider.
  static void SetProvider(std::shared_ptr<Provider> provider);

  static bool ShiftKey();
  static bool OptionKey();
  // The same questions, asked of the keyboard now rather than of the current event; the provider
  // answers both alike: the keys held now, by the window system's own word where it has one (never
  // by a record that could outlive a key let go where the program did not hear it), and with them,
  // while a key or a click is being handled, the modifiers held with it.
  static bool AsyncShiftKey() { return ShiftKey(); }
  static bool AsyncOptionKey() { return OptionKey(); }
  static bool AsyncKeyDown(int keyCode);

  // Whether the key being handled is a repeat: while a key stays held, the window system sends it
  // again and again once its repeat delay has passed, and such a key is no new press, however it
  // comes (marked as a repeat, as a press of a key not let go, or as a release and a press of one
  // moment). The toolkit notes each key event as it delivers it (NoteKeyEvent), so a handler asks
  // before it lets other events run, after which the answer is the newest key's. False before
  // any key.
  static bool KeyRepeats();
  static void NoteKeyEvent(bool repeat);
};

}  // namespace qrv
