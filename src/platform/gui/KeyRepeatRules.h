#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace qrv {

// Tells a key's press from the repeats the window system sends while the key stays held, from the
// key events as they come (no window system behind it: the caller feeds the events and asks).
//
// A press is a repeat only when the window system says so:
// - by its mark, where it marks its repeats (a platform that marks them is trusted for them: a
//   press it does not mark is a new one, whatever came before it, even of a key whose release never
//   reached the program);
// - on X, which may send a held key's repeats unmarked, by its own times: a repeat comes within the
//   server's repeat delay (after the key's press) or interval (after a repeat) of the key's last
//   press or repeat, or at the very time of the key's release (a repeat sent as a release and a
//   press of one time); a key down by the server's word at the moment the keyboard comes back
//   from another client repeats with its next press, however long it was held elsewhere, and so
//   does one the program never saw go down (pressed while another client held the keyboard).
// A press of a key counted down that comes later than that is a new press: the key's release went
// elsewhere (another client's grab), and the press the user gives now is not lost.
//
// Presses are numbered as they come, from 1; a repeat keeps the number of the press it repeats (0
// for a key that went down where the program did not see it: no press of the program's holds it).
class KeyRepeatRules {
public:
  // How the window system tells its repeats.
  enum class Marks {
    // Every repeat comes marked: a press without the mark is a new one.
    Trusted,
    // Repeats may come unmarked, told by the window system's times (X; and inputs a test sends as X
    // does). A marked repeat is one all the same.
    Times,
  };

  // The server's key repeat, in milliseconds: the first repeat comes delayMs after the press, the
  // next ones every intervalMs. The defaults are the X server's own.
  struct Timing {
    unsigned long delayMs = 660;
    unsigned long intervalMs = 40;
  };

  // A busy server's repeat timer fires late: a repeat may come this much after the delay or the
  // interval. A press this late is no repeat of a key held, whose repeats would have come before.
  static constexpr unsigned long kLatenessMs = 500;

  // Keys are named by the caller (a window system's key code, say); any number names one.
  using Key = std::uint64_t;

  // A press as judged: whether it repeats the press that holds the key down, and the number of that
  // press (its own number when it is a new one); and whether it follows the key's release: a new
  // press of a key counted let go (on a platform that marks its repeats, every press it does not
  // mark). A new press of a key counted down (whose release went elsewhere, as far as the times
  // tell) is the user's too, but only the window system's own release makes it certain.
  struct Press {
    bool repeat = false;
    unsigned number = 0;
    bool afterRelease = false;
  };

  // With the X server's default repeat.
  explicit KeyRepeatRules(Marks marks);
  KeyRepeatRules(Marks marks, Timing timing) : marks_(marks), timing_(timing) {}

  Marks MarksKind() const { return marks_; }
  void SetTiming(Timing timing) { timing_ = timing; }
  Timing CurrentTiming() const { return timing_; }
  // Whether a held key's repeats may come as a release and a press of one time (X without
  // detectable repeats; true by default). False once the server sends them as presses alone,
  // when two presses of a busy server's backlog may well share their millisecond.
  void SetPairedRepeats(bool paired) { pairedRepeats_ = paired; }

  // A press at the window system's time (milliseconds, wrapping at 2^32; 0 for a sender that
  // gives none), marked as a repeat or not. A press of a key counted down with no time to judge it
  // by stays a repeat, as it was.
  Press Pressed(Key key, unsigned long time, bool marked);
  // A release at the window system's time (0 for none). A release the window system marks as a
  // repeat's half is no release: the caller does not report it.
  void Released(Key key, unsigned long time);
  // The keyboard came back to the program from another client that held it, these keys down by
  // the window system's own word at that moment (not later: a key let go there and pressed again
  // since is down now, and its press is a new one). A key counted down and not among them was let
  // go meanwhile; each one among them repeats with its next press, pressed here or not (press 0).
  void KeyboardBack(const std::vector<Key>& down);
  // Every key counts as let go (the program lost the keyboard, and hears no release).
  void LetGoOfEveryKey();

  bool Down(Key key) const;
  std::vector<Key> KeysDown() const;
  // The newest press's number (0 before any).
  unsigned Presses() const { return presses_; }

private:
  struct Track {
    bool down = false;
    // Still down when the keyboard came back: its next press repeats, whenever it comes.
    bool heldAcross = false;
    // Whether the last press or repeat was a repeat: the next comes after the interval, not the delay.
    bool repeating = false;
    // The window system's time of the last press or repeat, and of the last release (0: none known).
    unsigned long lastAt = 0;
    unsigned long releasedAt = 0;
    unsigned number = 0;
  };

  bool RepeatsByTime(const Track& track, unsigned long time) const;

  Marks marks_;
  Timing timing_;
  bool pairedRepeats_ = true;
  std::map<Key, Track> keys_;
  unsigned presses_ = 0;
};

}  // namespace qrv
