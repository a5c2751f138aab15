#include "platform/gui/KeyRepeatRules.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qrv {
namespace {

using Marks = KeyRepeatRules::Marks;

// Plays key events written one a word, and tells how each press was judged.
//   P1000   the key pressed at the window system's time 1000 (P0: a press with no time)
//   M / M40 a press the window system marks as a repeat (with no time, or at 40)
//   R1700   the key let go at 1700
//   B+ / B- the keyboard comes back from another client, the key down there (+) or up (-) at that
//           moment, and every other key up
//   L       the program loses the keyboard: every key counts as let go
// A word may start with a small letter naming another key than "k": "aP1000".
// Each press is told as p<n> (a new press, numbered n) or r<n> (a repeat of press n); with
// `releases`, a new press that follows no release of its key is told as n<n>.
std::string Play(KeyRepeatRules& rules, const std::string& events, bool releases = false) {
  std::istringstream words(events);
  std::string word;
  std::vector<std::string> told;
  while (words >> word) {
    KeyRepeatRules::Key key = 'k';
    std::size_t at = 0;
    if (std::islower(static_cast<unsigned char>(word[0])) != 0) key = static_cast<unsigned char>(word[at++]);
    const char what = word.at(at++);
    const std::string rest = word.substr(at);
    const unsigned long time = rest.empty() || rest == "+" || rest == "-" ? 0 : std::stoul(rest);
    switch (what) {
      case 'P':
      case 'M': {
        const KeyRepeatRules::Press press = rules.Pressed(key, time, what == 'M');
        const char* kind = press.repeat ? "r" : (releases && !press.afterRelease ? "n" : "p");
        told.push_back(kind + std::to_string(press.number));
        break;
      }
      case 'R':
        rules.Released(key, time);
        break;
      case 'B':
        rules.KeyboardBack(rest == "+" ? std::vector<KeyRepeatRules::Key>{key}
                                       : std::vector<KeyRepeatRules::Key>{});
        break;
      case 'L':
        rules.LetGoOfEveryKey();
        break;
      default:
        ADD_FAILURE() << "no such event: " << word;
    }
  }
  std::string out;
  for (const std::string& t : told) out += (out.empty() ? "" : " ") + t;
  return out;
}

struct Case {
  const char* what;
  const char* events;
  const char* told;
  Marks marks = Marks::Times;
  KeyRepeatRules::Timing timing = {};
  bool paired = true;
};

// The X server's default repeat: 660 ms to the first repeat, 40 between the next ones; a repeat may
// come up to 500 ms later than due.
TEST(KeyRepeatRulesTest, APressIsARepeatOnlyWhenTheWindowSystemSaysSo) {
  const Case cases[] = {
      // A held key's repeats as presses alone, then the key pressed anew.
      {"held", "P1000 P1660 P1700 P1740 R1750 P3000", "p1 r1 r1 r1 p2"},
      {"held on a busy server, every repeat late", "P1000 P2100 P2600 P3140 R3200", "p1 r1 r1 r1"},
      // The release went to another client's grab: the next press, well after any repeat would
      // have come, is a press the user gave.
      {"release lost, pressed again later", "P1000 P4000 P4660 R4700", "p1 p2 r2"},
      {"release lost after repeats", "P1000 P1660 P1700 P3000", "p1 r1 r1 p2"},
      // The edges: a repeat is due by the delay after the press, by the interval after a repeat.
      {"first repeat at its latest", "P1000 P2160", "p1 r1"},
      {"a press just past the first repeat's latest", "P1000 P2161", "p1 p2"},
      {"a repeat at its latest", "P1000 P1660 P2200", "p1 r1 r1"},
      {"a press just past a repeat's latest", "P1000 P1660 P2201", "p1 r1 p2"},
      // X without detectable repeats: each repeat a release and a press of one time.
      {"paired", "P1000 R1660 P1660 R1700 P1700 R1900 P3000", "p1 r1 r1 p2"},
      {"paired repeats not sent by the server", "P1000 R1660 P1660", "p1 p2", Marks::Times, {}, false},
      {"a release and a press of other times", "P1000 R1100 P1101", "p1 p2"},
      // The toolkit's own mark is a repeat however it comes.
      {"marked", "P0 M M R0 P0", "p1 r1 r1 p2"},
      {"marked, late", "P1000 M9000 R9100", "p1 r1"},
      // A sender with no times: a key counted down stays held.
      {"no times", "P0 P0 R0 P0", "p1 r1 p2"},
      // The keyboard came back from another client's grab: the server's word on each key.
      {"held across a grab", "P1000 B+ P9000 P9040 R9100 P9500", "p1 r1 r1 p2"},
      {"let go during a grab, pressed again at once", "P1000 B- P1300", "p1 p2"},
      // A key the program never saw go down (pressed while another client held the keyboard, or
      // let go here and pressed again there) is held, not pressed, as the keyboard comes back: its
      // repeats are no press of the program's, until it is let go.
      {"held across a grab, never pressed here", "B+ P9000 P9040 R9100 P9500", "r0 r0 p1"},
      {"let go here, pressed again during a grab", "P1000 R1100 B+ P9000 R9100 P9500", "p1 r0 p2"},
      {"another key pressed beside one held from elsewhere", "aB+ bP9000 aP9010 bR9050 bP9100", "p1 r0 p2"},
      {"held from elsewhere, let go during the next grab", "B+ P9000 B- P9300", "r0 p1"},
      {"the program lost the keyboard", "P1000 L P1100", "p1 p2"},
      // Each key is followed on its own.
      {"two keys", "aP1000 bP1100 aP1660 bP1760 aR1700 bR1800 aP2000 bP2100", "p1 p2 r1 r2 p3 p4"},
      {"a key's repeats do not hold another", "aP1000 bP1100 bR1150 bP1700", "p1 p2 p3"},
      // X's times wrap at 2^32 ms.
      {"across the wrap of the server's time", "P4294967000 P364 P404", "p1 r1 r1"},
      // The server's own repeat: a shorter delay takes a slower press for a new one.
      {"a server of a short delay", "P1000 P1800 P1830 P1900", "p1 p2 r2 r2", Marks::Times, {250, 30}},
      {"a server of a long delay", "P1000 P2400", "p1 r1", Marks::Times, {1000, 30}},
      // A platform that marks its repeats is trusted for them: a press it does not mark is new,
      // even of a key whose release it dropped (a modal dialog blocked the window).
      {"trusted marks", "P1000 M1660 M1700 R1750 P3000", "p1 r1 r1 p2", Marks::Trusted},
      {"trusted marks, release dropped", "P1000 P1040", "p1 p2", Marks::Trusted},
      {"trusted marks, a release and a press of one time", "P1000 R1660 P1660", "p1 p2", Marks::Trusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyRepeatRules rules(c.marks, c.timing);
    rules.SetPairedRepeats(c.paired);
    EXPECT_EQ(Play(rules, c.events), c.told) << c.events;
  }
}

// A new press follows its key's release when the key counted let go before it (its release came,
// or the keyboard came back with it up); a press the window system does not mark as a repeat, on
// a platform that marks them, follows one by the window system's word. A press late past a
// repeat's due, of a key counted down, is new by its time but follows no release.
TEST(KeyRepeatRulesTest, APressTellsWhetherItFollowsTheKeysRelease) {
  const Case cases[] = {
      {"pressed, repeated, let go and pressed anew", "P1000 P1660 R1750 P3000", "p1 r1 p2"},
      {"a repeat late past its due", "P1000 P1660 P2201", "p1 r1 n2"},
      {"release lost, pressed again later", "P1000 P4000", "p1 n2"},
      {"paired repeat", "P1000 R1660 P1660", "p1 r1"},
      {"let go during a grab, pressed again", "P1000 B- P1300", "p1 p2"},
      {"held across a grab, let go, pressed", "B+ P9000 R9100 P9500", "r0 p1"},
      {"trusted marks, release dropped", "P1000 P1040", "p1 p2", Marks::Trusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeyRepeatRules rules(c.marks, c.timing);
    EXPECT_EQ(Play(rules, c.events, true), c.told) << c.events;
  }
}

// Which keys count as down: a key from its press to its release, down or let go by the server's
// word when the keyboard comes back, and none once the program lost the keyboard.
TEST(KeyRepeatRulesTest, KeysCountAsDownUntilLetGo) {
  KeyRepeatRules rules(Marks::Times);
  Play(rules, "aP1000 bP1010 cP1020 cR1030");
  EXPECT_TRUE(rules.Down('a'));
  EXPECT_FALSE(rules.Down('c'));
  EXPECT_FALSE(rules.Down('z')) << "a key never pressed";
  rules.KeyboardBack({'b', 'y'});
  EXPECT_EQ(rules.KeysDown(), (std::vector<KeyRepeatRules::Key>{'b', 'y'})) << "y went down elsewhere";
  EXPECT_EQ(rules.Presses(), 3U);
  rules.LetGoOfEveryKey();
  EXPECT_TRUE(rules.KeysDown().empty());
}

}  // namespace
}  // namespace qrv
