#include "platform/xml/XmlCharacter.h"

#include <gtest/gtest.h>

#include <string>

namespace qrv {
namespace {

// The characters XML 1.0 can hold, at each edge of the ranges it leaves out; each is one
// well-formed UTF-8 sequence, as the callers hand them over.
TEST(XmlCharacterTest, XmlCanHoldAllButControlsAndTheTwoNonCharacters) {
  const struct {
    std::string character;
    bool held;
  } cases[] = {
      {std::string(1, '\0'), false},
      {"\x01", false},
      {"\x08", false},
      {"\t", true},
      {"\n", true},
      {"\x0B", false},
      {"\x0C", false},
      {"\r", true},
      {"\x1F", false},
      {" ", true},
      {"\x7F", true},
      {"\xC2\x80", true},          // U+0080
      {"\xC3\xA9", true},          // é
      {"\xED\x9F\xBF", true},      // U+D7FF, below the surrogates
      {"\xEE\x80\x80", true},      // U+E000, above them
      {"\xEF\xBF\xBD", true},      // U+FFFD
      {"\xEF\xBF\xBE", false},     // U+FFFE
      {"\xEF\xBF\xBF", false},     // U+FFFF
      {"\xF0\x9F\x98\x80", true},  // U+1F600
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XmlCanHold(c.character), c.held) << testing::PrintToString(c.character);
  }
}

}  // namespace
}  // namespace qrv
