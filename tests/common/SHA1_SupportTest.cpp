/*
 * Checks the conversion of raw bytes to hexadecimal text: two lower-case digits for each byte,
 * with an optional blank between pairs. A table holds the edge cases, a loop builds the expected
 * text for all 256 byte values, and a SHA-1 digest shows the conversion on a real result.
 */
#include "common/SHA1_Support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/SHA1.h"

namespace qrv {
namespace {

struct HexCase {
  const char* name;
  std::string bytes;
  bool blanks;
  const char* hex;
};

void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class HexifyTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexifyTest, GivesLowerCaseDigitPairs) {
  EXPECT_EQ(SHA1_Support::Hexify(GetParam().bytes, GetParam().blanks), GetParam().hex);
}

// The edge bytes are given with their length, 3, because the first is zero and a plain literal
// would end there.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexifyTest,
    ::testing::Values(HexCase{"EmptyPlain", "", false, ""}, HexCase{"EmptyWithBlanks", "", true, ""},
                      HexCase{"EdgeBytesPlain", std::string("\x00\x1a\xff", 3), false, "001aff"},
                      HexCase{"EdgeBytesWithBlanks", std::string("\x00\x1a\xff", 3), true, "00 1a ff"},
                      HexCase{"OneByteWithBlanksHasNoBlank", "\xAB", true, "ab"},
                      HexCase{"TwoBytesWithBlanks", "\x01\x80", true, "01 80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HexifyTest, EveryByteValueGetsItsOwnTwoDigits) {
  std::string bytes;
  std::string expected;
  for (int v = 0; v < 256; ++v) {
    bytes += static_cast<char>(v);
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", v);
    expected += pair;
  }
  EXPECT_EQ(SHA1_Support::Hexify(bytes, false), expected);
}

TEST(HexifyTest, DigestBecomesFortyOrFiftyNineCharacters) {
  const std::string digest = SHA1::Hash("abc");
  EXPECT_EQ(SHA1_Support::Hexify(digest, false), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(SHA1_Support::Hexify(digest, true),
            "a9 99 3e 36 47 06 81 6a ba 3e 25 71 78 50 c2 6c 9c d0 d8 9d");
  // Twenty pairs are 40 digits, and 19 blanks between them make 59; no blank follows the last
  // pair.
  EXPECT_EQ(SHA1_Support::Hexify(digest, true).size(), 59u);
}

}  // namespace
}  // namespace qrv
