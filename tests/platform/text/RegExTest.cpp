#include "platform/text/RegEx.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/Exceptions.h"

namespace qrv {
namespace {

std::string ReplaceWith(const std::string& pattern, const std::string& replacement, const std::string& target,
                        bool all = true) {
  RegEx re;
  re.SearchPattern = pattern;
  re.ReplacementPattern = replacement;
  re.Options.ReplaceAllMatches = all;
  return re.Replace(target);
}

TEST(RegExOptionsTest, DefaultsAreLazyCaselessAndLineBound) {
  const RegExOptions defaults;
  EXPECT_FALSE(defaults.CaseSensitive);
  EXPECT_FALSE(defaults.Greedy);
  EXPECT_FALSE(defaults.DotMatchAll);
  EXPECT_FALSE(defaults.ReplaceAllMatches);

  // Lazy: "<.*>" takes one tag at a time.
  EXPECT_EQ(ReplaceWith("<.*>", "", "a<b>c</b>d"), "acd");
  EXPECT_EQ(ReplaceWith("<.*>", "", "a<b>c</b>d", false), "ac</b>d");
  // Caseless.
  EXPECT_EQ(ReplaceWith("&NBSP;", " ", "a&nbsp;b"), "a b");
  EXPECT_EQ(ReplaceWith("\xC3\x89T\xC3\x89", "x", "\xC3\xA9t\xC3\xA9!"), "x!");
  // "." stops at every kind of line ending, so a tag split over lines stays.
  EXPECT_EQ(ReplaceWith("<.*>", "", "<a\nb>"), "<a\nb>");
  EXPECT_EQ(ReplaceWith("<.*>", "", "<a\rb>"), "<a\rb>");
  EXPECT_EQ(ReplaceWith("<.*>", "", "<a\r\nb><c>"), "<a\r\nb>");
}

TEST(RegExOptionsTest, EachOptionChangesTheMatch) {
  RegEx re;
  re.SearchPattern = "<.*>";
  re.ReplacementPattern = "";
  re.Options.Greedy = true;
  EXPECT_EQ(re.Replace("a<b>c</b>d"), "ad");

  re.SearchPattern = "abc";
  re.Options = RegExOptions{};
  re.Options.CaseSensitive = true;
  re.ReplacementPattern = "x";
  EXPECT_EQ(re.Replace("ABC abc"), "ABC x");
  re.Options.CaseSensitive = false;  // the cached pattern must follow the change
  EXPECT_EQ(re.Replace("ABC abc"), "x abc");

  re.SearchPattern = "a.b";
  re.Options.DotMatchAll = true;
  EXPECT_EQ(re.Replace("a\nb"), "x");
  re.Options.DotMatchAll = false;
  EXPECT_EQ(re.Replace("a\nb"), "a\nb");
}

TEST(RegExReplaceTest, ReplacementEscapes) {
  struct Case {
    std::string replacement;
    std::string want;
  };
  // Pattern "(b)(c)?" on "abd": group 1 is "b", group 2 takes no part.
  const Case cases[] = {
      {"\\0", "abd"},
      {"$0", "abd"},
      {"[\\1]", "a[b]d"},
      {"[$1]", "a[b]d"},
      {"[\\2]", "a[]d"},  // unset group
      {"[\\9]", "a[]d"},  // no such group
      {"\\n", "a\nd"},
      {"\\r\\t", "a\r\td"},
      {"\\x41", "aAd"},
      {"\\x3c", "a<d"},
      {"\\x00", std::string("a\0d", 3)},
      {"\\xE9",
       "a\xC3\xA9"
       "d"},               // the character U+00E9, in UTF-8
      {"\\xZ1", "axZ1d"},  // not two hexadecimal digits
      {"\\\\", "a\\d"},
      {"\\\\\\0", "a\\bd"},  // a backslash, then the match
      {"\\$1", "a$1d"},
      {"$", "a$d"},
      {"$x", "a$xd"},
      {"\\q", "aqd"},
      {"\\", "a\\d"},  // a trailing backslash stays
      {"", "ad"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceWith("(b)(c)?", c.replacement, "abd"), c.want) << c.replacement;
  }
}

TEST(RegExReplaceTest, FirstMatchOrAllMatches) {
  EXPECT_EQ(ReplaceWith("o", "0", "foo boo", false), "f0o boo");
  EXPECT_EQ(ReplaceWith("o", "0", "foo boo", true), "f00 b00");
  EXPECT_EQ(ReplaceWith("z", "0", "foo", true), "foo");
  EXPECT_EQ(ReplaceWith("o", "0", "", true), "");
  // Empty matches: one per position, and a CR LF is not split.
  EXPECT_EQ(ReplaceWith("x*", "-", "abc"), "-a-b-c-");
  EXPECT_EQ(ReplaceWith("a*?", "-", "baaac"), "-b--c-");      // "?" makes it greedy here
  EXPECT_EQ(ReplaceWith("a*", "-", "baaac"), "-b-------c-");  // lazy: every "a" on its own
  EXPECT_EQ(ReplaceWith("", "-", "\xC3\xA9\r\n"), "-\xC3\xA9-\r\n-");
  EXPECT_EQ(ReplaceWith("x*", "-", "", true), "-");
}

TEST(RegExReplaceTest, PhoneMaskFromSample) {
  // Digits become places, then every other character is escaped with a backslash.
  const std::string places = ReplaceWith("[0-9]", "#", "(000) 000-0000");
  EXPECT_EQ(places, "(###) ###-####");
  EXPECT_EQ(ReplaceWith("[^#]", "\\\\\\0", places), "\\(###\\)\\ ###\\-####");
}

TEST(RegExReplaceTest, MarkupStripping) {
  const std::string html = "one<br>two<BR/>three<div class=\"x\">four</div>&amp;&nbsp;";
  std::string text = ReplaceWith("<br.*>", "\\n", html);
  text = ReplaceWith("<div.*>", "\\n", text);
  text = ReplaceWith("<.*>", "", text);
  text = ReplaceWith("&nbsp;", " ", text);
  text = ReplaceWith("&amp;", "&", text);
  EXPECT_EQ(text, "one\ntwo\nthree\nfour& ");
  // Escaped angle brackets swapped for control characters and back.
  const std::string swapped = ReplaceWith("\\\\<", "\\x00", "a\\<b");
  EXPECT_EQ(swapped, std::string("a\0b", 3));
  EXPECT_EQ(ReplaceWith("\\x00", "\\\\<", swapped), "a\\<b");
}

TEST(RegExSearchTest, MatchGivesGroupsAndByteOffsets) {
  RegEx re;
  // Quantifiers are lazy by default: the word boundary makes the last group take every digit.
  re.SearchPattern = "(\\d+)-(x)?(\\d+)\\b";
  const std::string target = "\xC3\xA9\xC3\xA9 12-345 and 6-7";
  auto m = re.Search(target);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->SubExpressionCount(), 4);
  EXPECT_EQ(m->SubExpressionString(0), "12-345");
  EXPECT_EQ(m->SubExpressionStartB(0), 5);  // bytes: "éé " is 5 bytes
  EXPECT_EQ(m->SubExpressionString(1), "12");
  EXPECT_EQ(m->SubExpressionString(2), "");
  EXPECT_EQ(m->SubExpressionStartB(2), -1);
  EXPECT_EQ(m->SubExpressionString(3), "345");
  EXPECT_EQ(m->SubExpressionStartB(3), 8);
  EXPECT_THROW(m->SubExpressionString(4), OutOfBoundsException);
  EXPECT_THROW(m->SubExpressionStartB(-1), OutOfBoundsException);

  // Searching on from the end of the first match finds the second one.
  const auto next = re.Search(
      target, m->SubExpressionStartB(0) + static_cast<std::int64_t>(m->SubExpressionString(0).size()));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->SubExpressionString(0), "6-7");
  EXPECT_EQ(re.Search(target, next->SubExpressionStartB(0) + 3), nullptr);
  EXPECT_EQ(re.Search(target, 1000), nullptr);
  EXPECT_EQ(re.Search("no digits"), nullptr);
}

TEST(RegExSearchTest, StartInsideACharacterAndBadBytes) {
  RegEx re;
  re.SearchPattern = ".";
  // Byte 1 is inside "é": the search starts at the next character.
  const auto m = re.Search("\xC3\xA9x", 1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->SubExpressionString(0), "x");
  EXPECT_EQ(re.Search("abc", -4)->SubExpressionStartB(0), 0);

  // Bytes that are not UTF-8 match nothing but do not stop the search or the replacement.
  re.SearchPattern = "b+";
  const std::string broken =
      "a\xFF\xC3"
      "bb\x80"
      "b";
  const auto hit = re.Search(broken);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->SubExpressionStartB(0), 3);
  re.ReplacementPattern = "_";
  re.Options.ReplaceAllMatches = true;
  re.Options.Greedy = true;
  EXPECT_EQ(re.Replace(broken), "a\xFF\xC3_\x80_");
}

TEST(RegExErrorTest, BadPatternRaisesWithTheEngineMessage) {
  RegEx re;
  re.SearchPattern = "(unclosed";
  try {
    re.Replace("text");
    FAIL() << "no exception";
  } catch (const RegExException& e) {
    EXPECT_NE(std::string(e.what()).find("missing closing parenthesis"), std::string::npos) << e.what();
  }
  EXPECT_THROW(re.Search("text"), RegExException);  // still bad on the next use
  re.SearchPattern = "[";
  EXPECT_THROW(re.Search("text"), RegExException);
  re.SearchPattern = "\xFF";  // a pattern that is not UTF-8
  EXPECT_THROW(re.Search("text"), RegExException);

  re.SearchPattern = "t";  // fixed: works again
  re.ReplacementPattern = "T";
  EXPECT_EQ(re.Replace("text"), "Text");
}

TEST(RegExErrorTest, ResourceLimitIsAnErrorNotANonMatch) {
  // Nested unbounded repeats backtrack exponentially; the engine's limit must surface as an
  // exception instead of "no match".
  RegEx re;
  re.SearchPattern = "^(\\w+\\s?)*$";
  re.Options.Greedy = true;
  const std::string target = std::string(5000, 'a') + "!";
  EXPECT_THROW(re.Search(target), RegExException);
}

TEST(RegExCopyTest, CopiesAreIndependent) {
  RegEx a;
  a.SearchPattern = "a";
  a.ReplacementPattern = "1";
  EXPECT_EQ(a.Replace("abc"), "1bc");
  RegEx b = a;
  b.SearchPattern = "b";
  EXPECT_EQ(b.Replace("abc"), "a1c");
  EXPECT_EQ(a.Replace("abc"), "1bc");
}

}  // namespace
}  // namespace qrv
