#include "platform/text/Strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qrv {
namespace {

// "é" is two bytes, "€" three, "😀" four.
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z

// Bytes that are not UTF-8: a stray continuation byte, a truncated sequence, an overlong "/",
// an encoded surrogate and 0xFF.
const std::string kBroken = "x\x80y\xE2\x82z\xC0\xAF\xED\xA0\x80\xFF";

std::string RandomBytes(std::mt19937& rng, std::size_t n) {
  // Biased towards bytes that start, continue or break UTF-8 sequences.
  static const unsigned char pool[] = {'a',  'B',  ' ',  '\n', 0x00, 0x80, 0xBF, 0xC3, 0xA9,
                                       0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0xED, 0xFF, 0xC0};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(pool) - 1);
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(pool[pick(rng)]);
  return s;
}

// --- Lengths and pieces -------------------------------------------------------------------------

TEST(StringsPieces, CountCharactersNotBytes) {
  EXPECT_EQ(Len(""), 0);
  EXPECT_EQ(Len(kMixed), 5);
  EXPECT_EQ(LenB(kMixed), 11);
  // Each byte that is not part of a well-formed sequence is one character.
  EXPECT_EQ(Len(kBroken), 12);
  EXPECT_EQ(Len(std::string("a\0b", 3)), 3);
}

TEST(StringsPieces, LeftRightMidAtTheirEdges) {
  struct Case {
    std::string got;
    std::string want;
  };
  const Case cases[] = {
      {Left(kMixed, 2), "a\xC3\xA9"},
      {Left(kMixed, 0), ""},
      {Left(kMixed, -3), ""},
      {Left(kMixed, 99), kMixed},
      {Right(kMixed, 2), "\xF0\x9F\x98\x80z"},
      {Right(kMixed, 0), ""},
      {Right(kMixed, 99), kMixed},
      {Mid(kMixed, 3), "\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      {Mid(kMixed, 3, 1), "\xE2\x82\xAC"},
      {Mid(kMixed, 0, 2), "a\xC3\xA9"},  // a start below 1 counts as 1
      {Mid(kMixed, 5, 10), "z"},
      {Mid(kMixed, 6), ""},
      {Mid(kMixed, 2, 0), ""},
      {Mid(kMixed, 2, -1), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
      {Mid("", 1, 1), ""},
      {LeftB(kMixed, 2), "a\xC3"},
      {LeftB(kMixed, 50), kMixed},
      {MidB(kMixed, 2, 2), "\xC3\xA9"},
      {MidB(kMixed, 11), "z"},
      {MidB(kMixed, 12), ""},
      {MidB(kMixed, 0, 1), "a"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
  }
}

TEST(StringsPieces, CharacterPiecesReassembleAnyBytes) {
  // Whatever the bytes, cutting by characters loses and invents nothing.
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::string s = RandomBytes(rng, round % 40);
    const std::int64_t n = Len(s);
    std::string joined;
    for (std::int64_t i = 1; i <= n; ++i) joined += Mid(s, i, 1);
    ASSERT_EQ(joined, s);
    for (std::int64_t k = 0; k <= n; ++k) {
      ASSERT_EQ(Left(s, k) + Mid(s, k + 1), s);
      ASSERT_EQ(Left(s, k) + Right(s, n - k), s);
    }
  }
}

// --- Searching ----------------------------------------------------------------------------------

TEST(StringsSearch, InStrPositionsAreCharactersAndOneBased) {
  struct Case {
    std::int64_t start;
    std::string source;
    std::string find;
    std::int64_t want;
  };
  const Case cases[] = {
      {1, "abcabc", "c", 3},
      {4, "abcabc", "c", 6},
      {0, "abcabc", "a", 1},  // start 0 counts as 1
      {-5, "abcabc", "a", 1},
      {7, "abcabc", "a", 0},  // past the end
      {6, "abcabc", "c", 6},  // the last character
      {1, "abcabc", "", 0},   // empty find
      {1, "", "a", 0},        // empty source
      {1, "", "", 0},
      {1, "abc", "abcd", 0},
      {1, "abc", "B", 0},  // case-sensitive
      {1, kMixed, "\xE2\x82\xAC", 3},
      {1, kMixed, "z", 5},
      {4, kMixed, "\xC3\xA9", 0},
      {1, kBroken, "z", 6},
      {1, kBroken, "\xFF", 12},
      // A find that starts with a continuation byte: its byte match inside "é" is no match,
      // the stray byte later on is.
      {1, "\xC3\x80\x80", "\x80", 2},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(InStr(c.start, c.source, c.find), c.want) << "case " << i;
  }
  EXPECT_EQ(InStr("hello", "l"), 3);
  EXPECT_EQ(InStr("\xC3\xA9\xA9", "\xA9"), 2);  // the stray byte, not the inside of "é"
}

TEST(StringsSearch, InStrBCountsBytes) {
  EXPECT_EQ(InStrB(kMixed, "z"), 11);
  EXPECT_EQ(InStrB(kMixed, "\xE2"), 4);
  EXPECT_EQ(InStrB(5, kMixed, "\xE2"), 0);
  EXPECT_EQ(InStrB(0, "aXa", "a"), 1);
  EXPECT_EQ(InStrB(3, "aXa", "a"), 3);
  EXPECT_EQ(InStrB(4, "aXa", "a"), 0);
  EXPECT_EQ(InStrB("aXa", ""), 0);
  // Finding a byte and taking the bytes around it, as a byte-level caller does.
  const std::string emoji = "x\xEE\x80\x81y";
  const std::int64_t at = InStrB(emoji, "\xEE");
  EXPECT_EQ(MidB(emoji, at, 3), "\xEE\x80\x81");
}

TEST(StringsSearch, CIInStrIgnoresCaseAndCountsCharacters) {
  EXPECT_EQ(CIInStr("Backup.MDINFO", ".mdinfo"), 7);
  EXPECT_EQ(CIInStr(8, "abcABC", "b"), 0);
  EXPECT_EQ(CIInStr(3, "abcABC", "b"), 5);
  EXPECT_EQ(CIInStr(0, "abcABC", "A"), 1);
  EXPECT_EQ(CIInStr("abc", ""), 0);
  EXPECT_EQ(CIInStr("", "a"), 0);
  // "É" and "é" have the same length, the Kelvin sign (3 bytes) folds to "k" (1 byte): the
  // positions stay in characters either way.
  EXPECT_EQ(CIInStr("\xC3\xA9t\xC3\xA9 CAF\xC3\x89", "caf\xC3\xA9"), 5);
  EXPECT_EQ(CIInStr("\xE2\x84\xAA"
                    "elvin",
                    "KELVIN"),
            1);
  EXPECT_EQ(CIInStr("xx\xE2\x84\xAA", "k"), 3);
  EXPECT_EQ(CIInStr(kBroken, "Z"), 6);
  EXPECT_EQ(CIInStr(kBroken, "\xFF"), 12);
  EXPECT_EQ(CIInStr(kBroken, "\xFE"), 0);  // bad bytes match only themselves
}

// --- Letter case --------------------------------------------------------------------------------

TEST(StringsCase, EqualityIgnoresCaseAcrossScripts) {
  const std::pair<std::string, std::string> equal[] = {
      {"AddressBook.sqlitedb", "addressbook.SQLITEDB"},
      {"\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C", "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC"},  // ÀÉÎÕÜ
      {"\xC5\x81\xC3\x93"
       "D\xC5\xB9",
       "\xC5\x82\xC3\xB3"
       "d\xC5\xBA"},                                                                             // ŁÓDŹ
      {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ
      {"\xCF\x82", "\xCF\x83"},  // final sigma
      {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",
       "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА
      {"\xD0\x81", "\xD1\x91"},                              // Ё ё
      {"\xE2\x84\xAA", "k"},                                 // Kelvin sign
      {"\xC5\xBF", "S"},                                     // long s
      {"\xC3\xBF", "\xC5\xB8"},                              // ÿ Ÿ
      {"\xE1\xBA\xA0", "\xE1\xBA\xA1"},                      // Ạ ạ
      {"", ""},
  };
  for (const auto& [a, b] : equal) {
    EXPECT_TRUE(CIEquals(a, b)) << a << " / " << b;
    EXPECT_EQ(CICompare(a, b), 0) << a << " / " << b;
  }
  const std::pair<std::string, std::string> different[] = {
      {"a", "b"}, {"abc", "ab"}, {"\xC3\x9F", "ss"}, {"\x80", "\x81"}, {"\xC3\xA9", "e"},
  };
  for (const auto& [a, b] : different) EXPECT_FALSE(CIEquals(a, b)) << a << " / " << b;
}

// Case folding covers every script with case, not only the common ones, and keeps to one
// character for one: what it leaves apart stays apart.
TEST(StringsCase, FoldingCoversAllScriptsOneCharacterForOne) {
  const std::pair<std::string, std::string> equal[] = {
      {"\xE1\x82\xA0", "\xE2\xB4\x80"},          // Georgian Ⴀ ⴀ
      {"\xE2\xB0\x80", "\xE2\xB0\xB0"},          // Glagolitic Ⰰ ⰰ
      {"\xE1\x8E\xA0", "\xEA\xAD\xB0"},          // Cherokee Ꭰ ꭰ (folds to the capital)
      {"\xF0\x9E\xA4\x80", "\xF0\x9E\xA4\xA2"},  // Adlam 𞤀 𞤢
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret 𐐀 𐐨
      {"\xE2\x84\xA6", "\xCF\x89"},              // Ohm sign, omega
      {"\xE2\x84\xAB", "\xC3\xA5"},              // Angstrom sign, a with ring
      {"\xC2\xB5", "\xCE\xBC"},                  // micro sign, mu
  };
  for (const auto& [a, b] : equal) {
    EXPECT_TRUE(CIEquals(a, b)) << a << " / " << b;
    EXPECT_EQ(CICompare(a, b), 0) << a << " / " << b;
    EXPECT_EQ(CIInStr("x" + a + "y", b), 2) << a << " / " << b;
  }
  const std::pair<std::string, std::string> different[] = {
      {"\xC3\x9F", "ss"},      // ß would need two characters
      {"\xEF\xAC\x81", "fi"},  // the ligature likewise
      {"\xC4\xB1", "i"},       // Turkish dotless i
      {"\xC4\xB0", "i"},       // Turkish dotted capital I
  };
  for (const auto& [a, b] : different) EXPECT_FALSE(CIEquals(a, b)) << a << " / " << b;
  EXPECT_EQ(Uppercase("\xE2\xB4\x80"), "\xE1\x82\xA0");
  EXPECT_EQ(Lowercase("\xF0\x9E\xA4\x80"), "\xF0\x9E\xA4\xA2");
  EXPECT_EQ(Uppercase("\xC4\xB1"), "I");
  EXPECT_EQ(Lowercase("\xC4\xB0"), "i");
}

TEST(StringsCase, CompareOrdersByFoldedCharacters) {
  EXPECT_LT(CICompare("apple", "Banana"), 0);
  EXPECT_GT(CICompare("banana", "APPLE"), 0);
  EXPECT_LT(CICompare("ab", "ABC"), 0);
  EXPECT_GT(CICompare("abc", "AB"), 0);
  EXPECT_LT(CICompare("z", "\xC3\xA9"), 0);             // code point order, not bytes of case
  EXPECT_LT(CICompare("\xF0\x9F\x98\x80", "\xFF"), 0);  // a bad byte sorts after characters
}

TEST(StringsCase, BeginsAndEndsWith) {
  EXPECT_TRUE(CIBeginsWith("ListFiles/x", "listfiles"));
  EXPECT_TRUE(CIBeginsWith("abc", ""));
  EXPECT_FALSE(CIBeginsWith("ab", "abc"));
  EXPECT_TRUE(CIBeginsWith("\xC3\x89t\xC3\xA9", "\xC3\xA9T"));
  EXPECT_TRUE(CIEndsWith("photo.JPG", ".jpg"));
  EXPECT_TRUE(CIEndsWith("x\xE2\x84\xAA", "K"));  // suffix shorter in bytes than what it matches
  EXPECT_TRUE(CIEndsWith("abc", ""));
  EXPECT_FALSE(CIEndsWith("bc", "abc"));
  EXPECT_FALSE(CIEndsWith("photo.jpeg", ".jpg"));
}

TEST(StringsCase, UpperAndLowerCase) {
  EXPECT_EQ(Uppercase("mobile"), "MOBILE");
  EXPECT_EQ(Lowercase("IMG_0001.JPG"), "img_0001.jpg");
  EXPECT_EQ(Uppercase("stra\xC3\x9F"
                      "e \xC3\xA9t\xC3\xA9"),
            "STRA\xC3\x9F"
            "E \xC3\x89T\xC3\x89");  // ß stays
  EXPECT_EQ(Lowercase("\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91"),
            "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1");
  EXPECT_EQ(Uppercase("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"),
            "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2");
  EXPECT_EQ(Uppercase("\xC5\xBF"), "S");  // the length in bytes may change
  EXPECT_EQ(Lowercase("\xE2\x84\xAA"), "k");
  EXPECT_EQ(Uppercase("\xC3\xBF"), "\xC5\xB8");
  EXPECT_EQ(Lowercase("\xC5\xB8"), "\xC3\xBF");
  EXPECT_EQ(Uppercase("i"), "I");                                            // not the dotted capital
  EXPECT_EQ(Uppercase(kBroken), "X\x80Y\xE2\x82Z\xC0\xAF\xED\xA0\x80\xFF");  // bad bytes kept
  EXPECT_EQ(Uppercase(std::string("a\0b", 3)), std::string("A\0B", 3));
}

// --- Replacing ----------------------------------------------------------------------------------

TEST(StringsReplace, FirstAndAll) {
  EXPECT_EQ(Replace("a-b-c", "-", "+"), "a+b-c");
  EXPECT_EQ(ReplaceAll("a-b-c", "-", "+"), "a+b+c");
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");  // left to right, no overlaps, no rescan
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(Replace("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
  EXPECT_EQ(ReplaceAll("a  b  c", "  ", " "), "a b c");
  EXPECT_EQ(Replace("abc", "Abc", "x"), "abc");  // case-sensitive
  EXPECT_EQ(ReplaceAll(std::string("a\0b\0", 4), std::string("\0", 1), "|"), "a|b|");
}

TEST(StringsReplace, IgnoringCaseKeepsTheRestOfTheText) {
  EXPECT_EQ(CIReplace("CREATE TABLE Msg (x)", "table msg", "TABLE tmp"), "CREATE TABLE tmp (x)");
  EXPECT_EQ(CIReplace("Thumb.JPG.jpg", ".jpg", ".png"), "Thumb.png.jpg");
  EXPECT_EQ(CIReplaceAll("Thumb.JPG.jpg", ".jpg", ".png"), "Thumb.png.png");
  EXPECT_EQ(CIReplaceAll("\xE2\x84\xAA-k-K", "k", "_"), "_-_-_");
  EXPECT_EQ(CIReplaceAll("AAAA", "aa", "a"), "aa");
  EXPECT_EQ(CIReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(CIReplaceAll(kBroken, "Y", "!"), "x\x80!\xE2\x82z\xC0\xAF\xED\xA0\x80\xFF");
}

TEST(StringsReplace, LineEndingsOfEveryKind) {
  const std::string mixed = "a\r\nb\rc\nd\n\re\r\r\n";
  EXPECT_EQ(ReplaceLineEndings(mixed, "\n"), "a\nb\nc\nd\n\ne\n\n");
  EXPECT_EQ(ReplaceLineEndings(mixed, "\r\n"), "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n\r\n");
  EXPECT_EQ(ReplaceLineEndings(mixed, "<br/>"), "a<br/>b<br/>c<br/>d<br/><br/>e<br/><br/>");
  EXPECT_EQ(ReplaceLineEndings(mixed, ""), "abcde");
  EXPECT_EQ(ReplaceLineEndings("no breaks", "\n"), "no breaks");
  EXPECT_EQ(EndOfLine(), "\n");
}

TEST(StringsReplace, TrimUsesAFixedWhiteSpaceSet) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  const std::string padded = " \t\r\n" + nbsp + "a b" + ideographic + "\v\f ";
  EXPECT_EQ(Trim(padded), "a b");
  EXPECT_EQ(LTrim(padded), "a b" + ideographic + "\v\f ");
  EXPECT_EQ(RTrim(padded), " \t\r\n" + nbsp + "a b");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  // NUL, the byte-order mark and bad bytes are not white space.
  EXPECT_EQ(Trim(std::string(" \0x\0 ", 5)), std::string("\0x\0", 3));
  EXPECT_EQ(Trim("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");
  EXPECT_EQ(Trim(" \xA0 "), "\xA0");
}

// --- Fields -------------------------------------------------------------------------------------

TEST(StringsFields, NthFieldAndCountFields) {
  struct Case {
    std::string s;
    std::string sep;
    std::int64_t count;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {"a,,c,", ",", 4, {"a", "", "c", ""}},
      {",", ",", 2, {"", ""}},
      {"abc", ",", 1, {"abc"}},
      {"", ",", 0, {}},
      {"a::b::::c", "::", 4, {"a", "b", "", "c"}},
      {"abc", "", 1, {"abc"}},
      {"", "", 0, {}},
      {std::string("x\0y", 3), std::string("\0", 1), 2, {"x", "y"}},
      {"1\xE2\x82\xAC"
       "2",
       "\xE2\x82\xAC",
       2,
       {"1", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.s + "\" by \"" + c.sep + "\"");
    EXPECT_EQ(CountFields(c.s, c.sep), c.count);
    EXPECT_EQ(Split(c.s, c.sep), c.fields);
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      EXPECT_EQ(NthField(c.s, c.sep, static_cast<std::int64_t>(i) + 1), c.fields[i]);
    }
    EXPECT_EQ(NthField(c.s, c.sep, 0), "");
    EXPECT_EQ(NthField(c.s, c.sep, -1), "");
    EXPECT_EQ(NthField(c.s, c.sep, c.count + 1), "");  // a missing field is ""
    if (!c.s.empty()) {
      EXPECT_EQ(Join(c.fields, c.sep), c.s);
    }
  }
}

TEST(StringsFields, SplitKeepsEmptyTokensAndJoinRestores) {
  EXPECT_EQ(Split("a  b", " "), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Split("key\nrange", EndOfLine()), (std::vector<std::string>{"key", "range"}));
  EXPECT_EQ(Join({}, ","), "");
  EXPECT_EQ(Join({"", ""}, ","), ",");
  EXPECT_EQ(Join({"only"}, ", "), "only");
}

// --- Characters and codes -----------------------------------------------------------------------

TEST(StringsCodes, ChrAscHex) {
  EXPECT_EQ(Chr(0), std::string(1, '\0'));
  EXPECT_EQ(Chr(9), "\t");
  EXPECT_EQ(Chr(13), "\r");
  EXPECT_EQ(Chr(0xA7), "\xC2\xA7");
  EXPECT_EQ(Chr(0x2026), "\xE2\x80\xA6");
  EXPECT_EQ(Chr(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Chr(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(Chr(0x110000), "\xEF\xBF\xBD");
  EXPECT_EQ(Chr(-1), "\xEF\xBF\xBD");

  EXPECT_EQ(Asc("A"), 65);
  EXPECT_EQ(Asc("\xE2\x99\xA6x"), 0x2666);
  EXPECT_EQ(Asc(""), 0);
  EXPECT_EQ(Asc("\xFF"), 0xFFFD);
  for (std::int64_t cp : {0x0, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF}) {
    EXPECT_EQ(Asc(Chr(cp)), cp);
  }

  EXPECT_EQ(Hex(0), "0");
  EXPECT_EQ(Hex(10), "A");
  EXPECT_EQ(Hex(255), "FF");
  EXPECT_EQ(Hex(0x1A2B), "1A2B");
  EXPECT_EQ(Hex(-1), "FFFFFFFFFFFFFFFF");
}

// --- Numbers ------------------------------------------------------------------------------------

TEST(StringsNumbers, ValReadsTheLeadingNumber) {
  struct Case {
    std::string s;
    double want;
  };
  const Case cases[] = {
      {"12C34", 12},
      {"abc", 0},
      {"", 0},
      {"-3.5x", -3.5},
      {"  42", 42},
      {"\t-7", -7},
      {"+8", 8},
      {"3.", 3},
      {".5", 0.5},
      {"-.25", -0.25},
      {".", 0},
      {"-", 0},
      {"+-1", 0},
      {"- 1", 0},
      {"1e3", 1000},
      {"1E-2", 0.01},
      {"1e", 1},
      {"1e+", 1},
      {"2.5e1x", 25},
      {"007", 7},
      {"1,234", 1},
      {"0x1F", 0},
      {"1.2.3", 1.2},
      {"300102", 300102},
      {"03b201", 3},
      {"00Not Found", 0},
      {"1e999", std::numeric_limits<double>::infinity()},
      {"-1e999", -std::numeric_limits<double>::infinity()},
      {"1e-999", 0},
      {"0e999", 0},
      {"12345678901234567890", 12345678901234567890.0},
  };
  for (const Case& c : cases) EXPECT_EQ(Val(c.s), c.want) << "\"" << c.s << "\"";
  EXPECT_TRUE(std::signbit(Val("-0")));
}

TEST(StringsNumbers, StrIsExactAndReadsBack) {
  struct Case {
    double value;
    std::string want;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {3.0, "3"},
      {-42.0, "-42"},
      {3715203600.0, "3715203600"},  // a date's total seconds keep every digit
      {999999999999999.0, "999999999999999"},
      {1e15, "1e+15"},
      {0.1, "0.1"},
      {2.5, "2.5"},
      {-1234.5678, "-1234.5678"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000001, "1e-06"},
      {1.5e-7, "1.5e-07"},
      {1e20, "1e+20"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.value), c.want);

  EXPECT_EQ(Str(std::int64_t{-9007199254740993}), "-9007199254740993");
  EXPECT_EQ(Str(7), "7");
  EXPECT_EQ(Str(std::uint64_t{18446744073709551615u}), "18446744073709551615");
  EXPECT_EQ(Str(static_cast<unsigned char>(200)), "200");

  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  for (int i = 0; i < 2000; ++i) {
    const double x = std::ldexp(mantissa(rng), exponent(rng) * 3);
    ASSERT_EQ(Val(Str(x)), x) << Str(x);
  }
}

TEST(StringsNumbers, FormatPatterns) {
  struct Case {
    double value;
    std::string pattern;
    std::string want;
  };
  const Case cases[] = {
      // whole numbers
      {1234, "#", "1234"},
      {-1234, "#", "-1234"},
      {2.5, "#", "3"},  // half away from zero
      {-2.5, "#", "-3"},
      {0.4, "#", "0"},
      {0.5, "#", "1"},
      {-0.5, "0", "-1"},
      {0.05, "0.0", "0.1"},
      {-0.4, "#", "0"},  // rounds to zero: no sign
      {0, "#", "0"},     // a number never vanishes
      {0, "###", "0"},
      {12, "#\\C", "12C"},
      {0, "#\\C", "0C"},
      {-5, "#\\C", "-5C"},
      // required places and overflow
      {1, "000\\-", "001-"},
      {1234, "000\\-", "1234-"},
      {0, "0 \\B", "0 B"},
      {1023, "0 \\B", "1023 B"},
      {512.5, "0\\K", "513K"},
      {5120, "0\\K\\B", "5120KB"},
      {7, "0\\:", "7:"},
      {5, "00", "05"},
      {123, "00", "123"},
      {3, "0000", "0003"},
      {3, "\\-000", "-003"},
      {-3, "\\-000", "--003"},
      {2, "\\(\\P\\R0\\)", "(PR2)"},
      {-2, "\\(\\P\\R0\\)", "(PR-2)"},
      // fractions
      {1.0, "0.0\\M", "1.0M"},
      {1.5, "0.0\\M", "1.5M"},
      {1.25, "0.0", "1.3"},
      {-1.25, "0.0", "-1.3"},
      {2.675, "0.00", "2.68"},  // the decimal form decides, not the binary one
      {1.005, "0.00", "1.01"},
      {0.125, "0.00", "0.13"},
      {9.999, "0.00", "10.00"},
      {-0.001, "0.00", "0.00"},
      {12.3456, "0.00", "12.35"},
      {0.5, "#.##", ".5"},
      {3, "#.##", "3."},
      {3.1, "0.0#", "3.1"},
      {3.14159, "0.0#", "3.14"},
      {0, "#.##", "0."},
      {0, ".##", ".0"},
      {-0.5, "#.00", "-.50"},
      {12, ".00", "12.00"},
      {1.5, "0.0.0", "1.5.0"},  // only the first point is the decimal point
      // masks: digits fill places from the right, literals always appear
      {1234567, "\\(###\\)\\ ###\\-####", "() 123-4567"},
      {5551234567, "\\(###\\)\\ ###\\-####", "(555) 123-4567"},
      {15551234567, "\\(###\\)\\ ###\\-####", "(1555) 123-4567"},  // in front of the leftmost place
      {1234567, "####################\\ \\(###\\)\\ ###\\-####", " () 123-4567"},
      {42, "\\(###\\)", "(42)"},
      {1234, "#,###", "1,234"},  // "," is an ordinary character
      // unusual patterns
      {42, "abc", "abc"},
      {42, "", ""},
      {42, "0\\", "42\\"},
      {5, "0\xC2\xB0", "5\xC2\xB0"},
      {5,
       "\\\xC2\xB0"
       "0",
       "\xC2\xB0"
       "5"},
      {1e20, "0", "100000000000000000000"},
      {std::numeric_limits<double>::quiet_NaN(), "0", "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.value, c.pattern), c.want) << c.value << " with \"" << c.pattern << "\"";
  }
}

// --- Encodings ----------------------------------------------------------------------------------

TEST(StringsEncodings, ValidUTF8) {
  EXPECT_TRUE(IsValidUTF8(""));
  EXPECT_TRUE(IsValidUTF8(kMixed));
  EXPECT_TRUE(IsValidUTF8(std::string("\0", 1)));
  EXPECT_TRUE(IsValidUTF8("\xF4\x8F\xBF\xBF"));  // U+10FFFF
  const char* bad[] = {"\x80",
                       "\xC3",
                       "\xC0\xAF",
                       "\xE0\x80\xAF",
                       "\xED\xA0\x80",
                       "\xF4\x90\x80\x80",
                       "\xF8\x88\x80\x80\x80",
                       "\xFF",
                       "a\xE2\x82"};
  for (const char* b : bad) EXPECT_FALSE(IsValidUTF8(b)) << b;
}

// The one table for the sequence length that the index reader, the file viewer and the test
// report build on: every boundary of the well-formed ranges, and each way a sequence breaks.
TEST(StringsEncodings, Utf8SequenceLengthAtEachBoundary) {
  struct Case {
    std::string text;
    std::size_t at;
    std::size_t want;
  };
  const Case cases[] = {
      {"a", 0, 1},
      {std::string("\0", 1), 0, 1},
      {"\x7F", 0, 1},
      {"\xC2\x80", 0, 2},          // U+0080, the first two-byte value
      {"\xDF\xBF", 0, 2},          // U+07FF
      {"\xE0\xA0\x80", 0, 3},      // U+0800
      {"\xED\x9F\xBF", 0, 3},      // U+D7FF, below the surrogates
      {"\xEE\x80\x80", 0, 3},      // U+E000, above them
      {"\xEF\xBF\xBF", 0, 3},      // U+FFFF
      {"\xF0\x90\x80\x80", 0, 4},  // U+10000
      {"\xF4\x8F\xBF\xBF", 0, 4},  // U+10FFFF
      {kMixed, 1, 2},
      {kMixed, 3, 3},
      {kMixed, 6, 4},
      {kMixed, 2, 0},              // inside a sequence
      {"\x80", 0, 0},              // stray continuation byte
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xC1\xBF", 0, 0},          // overlong
      {"\xE0\x9F\xBF", 0, 0},      // overlong
      {"\xF0\x8F\xBF\xBF", 0, 0},  // overlong
      {"\xED\xA0\x80", 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\xE2\x82", 0, 0},   // cut by the end
      {"\xE2\x82z", 0, 0},  // cut by an ASCII byte
      {"\xF0\x9F\x98", 0, 0},
      {"a", 1, 0},  // at the end
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.text, c.at), c.want) << "at " << c.at << " of " << Hex(c.text.size());
  }
}

// The one table for appending a code point, shared by the case mapping, the UTF-16 reader, the
// Latin-1 readers and Chr: every boundary of the encoding, and what is no scalar value.
TEST(StringsEncodings, AppendUtf8AtEachBoundary) {
  struct Case {
    char32_t codePoint;
    std::string want;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {0, std::string("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0xFF, "\xC3\xBF"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, fffd},
      {0xDFFF, fffd},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, fffd},
      {0xFFFFFFFF, fffd},
  };
  for (const Case& c : cases) {
    std::string out = "<";
    AppendUtf8(out, c.codePoint);
    EXPECT_EQ(out, "<" + c.want) << Hex(c.codePoint);
    // What it appends is one whole sequence.
    EXPECT_EQ(Utf8SequenceLength(out, 1), c.want.size()) << Hex(c.codePoint);
  }
}

TEST(StringsEncodings, UTF16BigEndianRoundTrip) {
  const std::string utf16 = ConvertToUTF16BE(kMixed);
  EXPECT_EQ(utf16, std::string("\x00\x61\x00\xE9\x20\xAC\xD8\x3D\xDE\x00\x00\x7A", 12));
  EXPECT_EQ(UTF16Length(kMixed), 6);
  EXPECT_EQ(ConvertFromUTF16BE(utf16), kMixed);
  EXPECT_EQ(ConvertToUTF16BE(""), "");
  EXPECT_EQ(ConvertFromUTF16BE(""), "");

  // Bad input never fails: bad UTF-8 bytes and lone surrogates become U+FFFD.
  EXPECT_EQ(ConvertToUTF16BE("a\xFF"), std::string("\x00\x61\xFF\xFD", 4));
  EXPECT_EQ(UTF16Length("a\xFF"), 2);
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(ConvertFromUTF16BE(std::string("\xD8\x3D\x00\x61", 4)), fffd + "a");  // high alone
  EXPECT_EQ(ConvertFromUTF16BE(std::string("\xDE\x00\x00\x61", 4)), fffd + "a");  // low alone
  EXPECT_EQ(ConvertFromUTF16BE(std::string("\x00\x61\xD8\x3D", 4)), "a" + fffd);  // high at end
  EXPECT_EQ(ConvertFromUTF16BE(std::string("\x00\x61\x00", 3)), "a" + fffd);      // odd byte
  EXPECT_EQ(ConvertFromUTF16BE(std::string("\xFE\xFF\x00\x61", 4)),
            "\xEF\xBB\xBF"
            "a");
  EXPECT_EQ(ConvertFromUTF16BE(std::string("\x00\x00", 2)), std::string("\0", 1));
}

// --- XPath --------------------------------------------------------------------------------------

TEST(StringsXPath, LiteralQuotesAnyText) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"abc", "'abc'"},
      {"", "''"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's", "\"it's\""},
      {"a'b\"c", "concat('a',\"'\",'b\"c')"},
      {"'\"", "concat(\"'\",'\"')"},
      {"\"'", "concat('\"',\"'\")"},
      {"O''Neil \"x\"", "concat('O',\"''\",'Neil \"x\"')"},
      {"'a\"'", "concat(\"'\",'a\"',\"'\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(XPathLiteral(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace qrv
