#include "fixtures/RepeatedText.h"
#include "platform/text/Graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrv {
namespace {

using test::Repeated;

const std::string kFlagJapan = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5";  // two regional indicators
const std::string kAccentedE = "e\xCC\x81";                         // e and a combining acute
const std::string kFamily =  // man, joiner, woman, joiner, girl: one picture of five characters
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
const std::string kSmile = "\xF0\x9F\x98\x80";

// Where a text may be cut: after each whole grapheme within the limit's characters; the limit's
// own character ends one only when the next does not continue it.
TEST(GraphemesTest, EndsFallAfterWholeGraphemesWithinTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    std::int64_t limit;
    std::vector<std::size_t> ends;
  };
  const std::string mixed = "a" + kAccentedE + kFlagJapan + kSmile;
  const std::vector<Case> cases = {
      {"mixed, whole", mixed, 100, {1, 4, 12, 16}},
      {"mixed, the limit in the flag", mixed, 4, {1, 4}},
      {"the limit before a mark", "ab" + kAccentedE, 3, {1, 2}},
      {"the limit after the mark", "ab" + kAccentedE, 4, {1, 2, 5}},
      {"a family is one", "x" + kFamily + "y", 5, {1}},
      {"a family is one, whole", "x" + kFamily + "y", 7, {1, 19, 20}},
      {"a run of flags pairs from its first", Repeated(kFlagJapan, 3), 6, {8, 16, 24}},
      {"CR LF is one", "a\r\nb", 3, {1, 3}},
      {"a byte that starts no character is one",
       "a\xFF"
       "b",
       3,
       {1, 2, 3}},
      {"nothing to cut", "", 5, {}},
      {"a limit below 1", "abc", 0, {}},
      {"a million emoji read only at their start", Repeated(kSmile, 1'000'000), 3, {4, 8, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Graphemes::Ends(c.text, c.limit), c.ends);
  }
}

// The first grapheme end at or after a place, the rules reading from where a grapheme starts;
// past the reach the first character boundary.
TEST(GraphemesTest, EndFromFindsTheFirstEndAtOrAfterAPlace) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t from, at;
    std::int64_t reach;
    std::size_t end;
  };
  const std::string flags = Repeated(kFlagJapan, 4);
  const std::vector<Case> cases = {
      {"at an end", "abc", 0, 1, 10, 1},
      {"inside a mark's grapheme", "x" + kAccentedE + "y", 0, 2, 10, 4},
      {"inside a character", kSmile + kSmile, 0, 2, 10, 4},
      {"inside a flag of a run, read from the run's start", flags, 0, 12, 10, 16},
      {"inside a family", "x" + kFamily + "y", 1, 5, 10, 19},
      {"no end within the reach", "e" + Repeated("\xCC\x81", 20), 0, 1, 3, 7},
      {"the text's end", "ab", 0, 5, 10, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Graphemes::EndFrom(c.text, c.from, c.at, c.reach), c.end);
  }
}

}  // namespace
}  // namespace qrv
