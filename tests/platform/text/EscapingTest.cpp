#include "platform/text/Escaping.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qrv {
namespace {

// One input through every escaper: what each set takes and what it leaves is the contract that
// pages, the message markup and stored property lists rely on.
struct EscapeCase {
  std::string input;
  std::string htmlText;
  std::string htmlAttribute;
  std::string keyText;
  std::string htmlLines;
};

TEST(EscapingTest, EachPlaceEscapesItsOwnSet) {
  const EscapeCase cases[] = {
      {"", "", "", "", ""},
      {"plain text", "plain text", "plain text", "plain text", "plain text"},
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&c", "a&lt;b&gt;&c"},
      {"Bob's \"x\"", "Bob's \"x\"", "Bob&#39;s &quot;x&quot;", "Bob&apos;s &quot;x&quot;", "Bob's \"x\""},
      {"C:\\dir\\", "C:\\dir\\", "C:&#92;dir&#92;", "C:\\dir\\", "C:\\dir\\"},
      // Line endings are text everywhere but in the lines form, where each kind is one break.
      {"a\rb\nc\r\nd\n\re", "a\rb\nc\r\nd\n\re", "a\rb\nc\r\nd\n\re", "a\rb\nc\r\nd\n\re",
       "a<br/>b<br/>c<br/>d<br/><br/>e"},
      // An entity already in the text: escaped again for HTML and for key text (where it would
      // read as its character), kept by lines.
      {"&lt;&apos;", "&amp;lt;&amp;apos;", "&amp;lt;&amp;apos;", "&amp;lt;&amp;apos;", "&lt;&apos;"},
      // UTF-8 passes byte for byte (no byte of a multi-byte character is ASCII).
      {"\xC3\xA9t\xC3\xA9 \xE2\x80\x9C<\xE2\x80\x9D", "\xC3\xA9t\xC3\xA9 \xE2\x80\x9C&lt;\xE2\x80\x9D",
       "\xC3\xA9t\xC3\xA9 \xE2\x80\x9C&lt;\xE2\x80\x9D", "\xC3\xA9t\xC3\xA9 \xE2\x80\x9C&lt;\xE2\x80\x9D",
       "\xC3\xA9t\xC3\xA9 \xE2\x80\x9C&lt;\xE2\x80\x9D"},
      {std::string("a\0>", 3), std::string("a\0&gt;", 6), std::string("a\0&gt;", 6),
       std::string("a\0&gt;", 6), std::string("a\0&gt;", 6)},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(EscapeForHtmlText(c.input), c.htmlText);
    EXPECT_EQ(EscapeForHtmlAttribute(c.input), c.htmlAttribute);
    EXPECT_EQ(EscapeForKeyText(c.input), c.keyText);
    EXPECT_EQ(EscapeForHtmlLinesKeepingEntities(c.input), c.htmlLines);
    EXPECT_EQ(KeyTextNeedsEscaping(c.input), c.keyText != c.input);
  }
}

// Key text read back gives exactly the text it was made from, whatever that holds: an "&" is
// escaped where it would begin an escape (also "&amp;" before one), and only there, so an entity
// that is the text's own elsewhere ("&amp;", "&#38;") is held as it is.
TEST(EscapingTest, KeyTextReadsBackAsTheTextItWasMadeFrom) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tom & Jerry.txt", "Tom & Jerry.txt"},
      {"Tom &amp; Jerry.txt", "Tom &amp; Jerry.txt"},
      {"a&#38;b &nbsp; &quote; &lt &", "a&#38;b &nbsp; &quote; &lt &"},
      {"<O'Neil \"x\">", "&lt;O&apos;Neil &quot;x&quot;&gt;"},
      {"&apos;", "&amp;apos;"},
      {"&LT;&Quot;", "&amp;LT;&amp;Quot;"},
      {"&amp;gt;", "&amp;amp;gt;"},
      {"&amp;amp;", "&amp;amp;amp;"},
      {"&amp;AMP;D", "&amp;amp;AMP;D"},
      {"&&apos;'", "&&amp;apos;&apos;"},
      {"&amp;&", "&amp;&"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EscapeForKeyText(text), escaped);
    EXPECT_EQ(KeyTextNeedsEscaping(text), escaped != text);
    EXPECT_EQ(UnescapeKeyText(escaped), text);
  }
  // Every short text made of the letters of the escapes, their ";" and "&" and the escaped
  // characters: the place where a wrong rule would show.
  const std::string alphabet = "&&&;ampltgquosAMPLTQ'\"<>x";
  std::mt19937 rng(7);
  for (int n = 0; n < 20000; ++n) {
    std::string text(rng() % 14, ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    const std::string escaped = EscapeForKeyText(text);
    ASSERT_EQ(UnescapeKeyText(escaped), text) << "escaped as " << escaped;
    ASSERT_EQ(KeyTextNeedsEscaping(text), escaped != text) << text;
  }
  // The escapes in any letter case, read once from the left.
  EXPECT_EQ(UnescapeKeyText("&LT;b&Gt;&APOS;"), "<b>'");
  EXPECT_EQ(UnescapeKeyText("&amp;lt; &amp;amp;quot; &amp;x"), "&lt; &amp;quot; &amp;x");
}

TEST(EscapingTest, KeyTextFromLatin1AlwaysGivesUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"it's <ok>", "it&apos;s &lt;ok&gt;"},
      {"caf\xE9", "caf\xC3\xA9"},
      {"\x80\xFF\"", "\xC2\x80\xC3\xBF&quot;"},
      {std::string("\0&", 2), std::string("\0&", 2)},
      {"&apos;\xE9&amp;x", "&amp;apos;\xC3\xA9&amp;x"},
  };
  std::string out = "left over from the last string";
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(bytes);
    EscapeForKeyTextFromLatin1(bytes, out);
    EXPECT_EQ(out, expected);
  }
  // ASCII input gives what EscapeForKeyText gives.
  EscapeForKeyTextFromLatin1("a'b\"c<d>e&f", out);
  EXPECT_EQ(out, EscapeForKeyText("a'b\"c<d>e&f"));
}

// References are decoded once; one that names no character, or is no reference, stays as written.
TEST(EscapingTest, DecodeHtmlReferencesReadsEachReferenceOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"5 &lt; 6 &amp;&amp; 7 &gt; 3", "5 < 6 && 7 > 3"},
      {"&quot;q&quot; &apos;a&apos; x&nbsp;y", "\"q\" 'a' x y"},
      {"&#60;tag&#x3E; &#X41;&#66;", "<tag> AB"},
      {"&#233; &#x1F600;", "\xC3\xA9 \xF0\x9F\x98\x80"},
      {"Tom &amp;amp; Jerry", "Tom &amp; Jerry"},
      {"&#0; &#xD800; &#1114112; &#; &#x; &#12a;", "&#0; &#xD800; &#1114112; &#; &#x; &#12a;"},
      {"&eacute; &LT; &unknown; & &lt", "&eacute; &LT; &unknown; & &lt"},
      {"&amp far away; &lt;", "&amp far away; <"},
      {"", ""},
  };
  for (const auto& [text, decoded] : cases) {
    EXPECT_EQ(DecodeHtmlReferences(text), decoded) << text;
  }
}

}  // namespace
}  // namespace qrv
