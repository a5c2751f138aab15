#include <gtest/gtest.h>

#include <string>

#include "export/SafeNames.h"

namespace qrv {
namespace {

using SafeNames::kMaxNameBytes;
using SafeNames::SafeFileName;

struct Case {
  std::string text;
  std::string extension;
  std::string expected;
};

TEST(SafeNamesTest, MakesOneSafeNameOfTheFirstLine) {
  const Case cases[] = {
      {"Anna Berg", ".vcf", "Anna Berg.vcf"},
      {"First line\nsecond line", ".txt", "First line.txt"},
      {"First\r\nsecond", ".txt", "First.txt"},
      {"First\rsecond", "", "First"},
      {"\nonly a second line", ".ics", "Untitled.ics"},
      {"../../etc/passwd", ".txt", ".._.._etc_passwd.txt"},
      {"a/b", "", "a_b"},
      {std::string("tab\there, nul\0here", 18), ".txt", "tab_here_ nul_here.txt"},
      {"esc\x1b"
       "del\x7f",
       "", "esc_del_"},
      {"c1\xc2\x85"
       "end",
       "", "c1_end"},
      {"?[]\\=+<>;\",:", ".txt", "____________.txt"},
      {"Wait\xe2\x80\xa6", "", "Wait..."},
      {"", ".ics", "Untitled.ics"},
      {".", ".txt", "Untitled.txt"},
      {"..", "", "Untitled"},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", ".vcf", "caf\xc3\xa9 \xf0\x9f\x98\x80.vcf"},
      {".hidden", "", ".hidden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SafeFileName(c.text, c.extension), c.expected);
  }
}

// True when the text is whole UTF-8: no character is cut.
bool WholeUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(SafeNamesTest, CutsLongNamesOnACharacterAndKeepsTheExtension) {
  // Each prefix length moves the cut across every byte of the multibyte characters.
  const std::string characters[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  for (const std::string& character : characters) {
    for (std::size_t prefix = 240; prefix < 256; ++prefix) {
      std::string text(prefix, 'a');
      for (int i = 0; i < 20; ++i) text += character;
      for (const std::string extension : {".txt", ""}) {
        SCOPED_TRACE(std::to_string(prefix) + " " + character + " '" + extension + "'");
        const std::string name = SafeFileName(text, extension);
        EXPECT_LE(name.size(), kMaxNameBytes);
        EXPECT_GT(name.size(), kMaxNameBytes - character.size());
        EXPECT_TRUE(WholeUtf8(name));
        EXPECT_TRUE(name.ends_with(extension));
        EXPECT_EQ(name.substr(0, std::min<std::size_t>(prefix, 200)),
                  std::string(std::min<std::size_t>(prefix, 200), 'a'));
      }
    }
  }
}

TEST(SafeNamesTest, KeepsTheNamesOwnExtensionWhenCutting) {
  const std::string text = std::string(300, 'x') + ".jpeg";
  const std::string name = SafeFileName(text);
  EXPECT_EQ(name.size(), kMaxNameBytes);
  EXPECT_EQ(name, std::string(kMaxNameBytes - 5, 'x') + ".jpeg");
  // A 255-byte name is kept whole; one byte more is cut.
  EXPECT_EQ(SafeFileName(std::string(251, 'n'), ".txt"), std::string(251, 'n') + ".txt");
  EXPECT_EQ(SafeFileName(std::string(252, 'n'), ".txt"), std::string(251, 'n') + ".txt");
}

// Stray continuation bytes (no character starts among them) must not let the cut step back to the
// start of the name: a name made only of the stops after it would be the folder or its parent.
TEST(SafeNamesTest, ACutOverStrayBytesNeverLeavesAStopOrTwo) {
  const std::string stray(300, '\x80');
  const Case cases[] = {
      // The cut falls 254 bytes in, whatever bytes lie there; the extension stays.
      {stray + ".", "", std::string(254, '\x80') + "."},
      {".\xC3" + stray + ".", "", ".\xC3" + std::string(252, '\x80') + "."},
      {stray, ".txt", std::string(251, '\x80') + ".txt"},
      // A real character across the limit is still stepped over whole.
      {std::string(253, 'a') + "\xF0\x9F\x98\x80" + ".", "", std::string(253, 'a') + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8));
    const std::string name = SafeFileName(c.text, c.extension);
    EXPECT_EQ(name, c.expected);
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
  }
  const struct {
    std::string text;
    std::size_t limit;
    std::size_t kept;
  } cuts[] = {
      {"ab\xC3\xA9", 3, 2},           {"a\xF0\x9F\x98\x80", 4, 1}, {"a\xF0\x9F\x98\x80", 5, 5},
      {std::string(9, '\x80'), 5, 5}, {"\x80\x80", 1, 1},          {"abc", 0, 0},
  };
  for (const auto& cut : cuts) {
    EXPECT_EQ(SafeNames::CutOnCharacter(cut.text, cut.limit).size(), cut.kept) << cut.limit;
  }
}

// A blank the cut ends on was typed between two words: a name cut there does not end in it, whichever
// blank it is (space, tab, no-break space, ideographic space, several). A name that fits keeps its
// blanks, and so does a cut that holds nothing else.
TEST(SafeNamesTest, ACutNameEndsInNoBlank) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  const struct {
    std::string what;
    std::string name;
    std::size_t limit;
    std::string cut;
  } cuts[] = {
      {"a space", "Phone of a long name", 11, "Phone of a"},
      {"a tab", "Phone\tof a long name", 6, "Phone"},
      {"a no-break space", "Phone" + nbsp + "of", 7, "Phone"},
      {"a no-break space cut in half", "Phone " + nbsp + "of", 7, "Phone"},
      {"an ideographic space", "Phone" + ideographic + "of", 8, "Phone"},
      {"a run of blanks", "Phone \t" + nbsp + ideographic + " of", 12, "Phone"},
      {"no blank at the cut", "Phone of a long name", 10, "Phone of a"},
      {"a name that fits", "Phone of ", 9, "Phone of "},
      {"blanks alone", "      name", 4, "    "},
      // A mark or an invisible joiner is no blank.
      {"a zero-width space",
       "Phone\xE2\x80\x8B"
       "of",
       8, "Phone\xE2\x80\x8B"},
  };
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SafeNames::CutName(c.name, c.limit), c.cut);
  }

  // The file names made from a backup's text: the blanks go from the name, before the extension.
  const std::string words = std::string(245, 'x') + " of a very long name";
  EXPECT_EQ(SafeFileName(words, ".txt"), std::string(245, 'x') + " of a.txt");
  EXPECT_EQ(SafeFileName(std::string(246, 'x') + " of " + nbsp + "name", ".vcf"),
            std::string(246, 'x') + " of.vcf");
  EXPECT_EQ(SafeFileName(std::string(300, ' '), ".txt"), std::string(251, ' ') + ".txt");
}

// The name a save dialog proposes for a text longer than a file's name: the start that fits, on a
// whole grapheme, never ending in a blank.
TEST(SafeNamesTest, AProposedNameIsTheStartThatFitsWithoutTheBlankItEndsOn) {
  const std::string tail = " a very long name of a phone";
  const std::string accent = "e\xCC\x81";  // an e and its combining acute accent
  const struct {
    std::string what;
    std::string text;
    std::string proposed;
  } cases[] = {
      {"a name that fits, its blank kept", "Phone of ", "Phone of "},
      {"a blank at the last byte", std::string(251, 'x') + " of " + tail, std::string(251, 'x') + " of"},
      {"blanks across the limit", std::string(250, 'x') + " \t\xC2\xA0\xE3\x80\x80" + tail,
       std::string(250, 'x')},
      {"a word across the limit", std::string(253, 'x') + " word" + tail, std::string(253, 'x') + " w"},
      {"an accent across the limit", std::string(251, 'x') + " " + accent + accent + tail,
       std::string(251, 'x') + " " + accent},
      {"an accent after the blank at the limit", std::string(253, 'x') + " " + accent + tail,
       std::string(253, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string proposed = SafeNames::ProposedName(c.text);
    EXPECT_EQ(proposed, c.proposed);
    EXPECT_LE(proposed.size(), kMaxNameBytes);
  }
}

}  // namespace
}  // namespace qrv
