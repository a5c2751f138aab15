#include "platform/text/HtmlBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace qrv {
namespace {

using namespace std::string_literals;

// One input in each of the three places a value can go. Text keeps quotes and backslashes (they
// mean nothing outside a tag); Lines is Text with each line ending a break; Attr escapes
// everything that could end a quoted value or make a tag. Multibyte characters and control bytes
// pass unchanged everywhere, and nothing stops at a NUL.
TEST(HtmlBuilderTest, EachPlaceEscapesWhatCanBreakIt) {
  struct Case {
    std::string input;
    std::string text;
    std::string lines;
    std::string attr;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {"plain words", "plain words", "plain words", "plain words"},
      {"a & b", "a &amp; b", "a &amp; b", "a &amp; b"},
      {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;", "&lt;script&gt;x&lt;/script&gt;",
       "&lt;script&gt;x&lt;/script&gt;"},
      {R"(say "hi")", R"(say "hi")", R"(say "hi")", "say &quot;hi&quot;"},
      {"it's", "it's", "it's", "it&#39;s"},
      {R"(C:\dir\)", R"(C:\dir\)", R"(C:\dir\)", "C:&#92;dir&#92;"},
      // An entity already in the text is text: its ampersand is escaped again, so it shows as typed.
      {"&amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;"},
      {"&lt;b&gt;", "&amp;lt;b&amp;gt;", "&amp;lt;b&amp;gt;", "&amp;lt;b&amp;gt;"},
      // Line endings: only Lines turns them into breaks, CR LF counting once.
      {"a\nb", "a\nb", "a<br/>b", "a\nb"},
      {"a\rb", "a\rb", "a<br/>b", "a\rb"},
      {"a\r\nb", "a\r\nb", "a<br/>b", "a\r\nb"},
      {"a\n\rb", "a\n\rb", "a<br/><br/>b", "a\n\rb"},
      {"a\r\r\nb", "a\r\r\nb", "a<br/><br/>b", "a\r\r\nb"},
      {"\nx\n", "\nx\n", "<br/>x<br/>", "\nx\n"},
      {"<a>\r\n&", "&lt;a&gt;\r\n&amp;", "&lt;a&gt;<br/>&amp;", "&lt;a&gt;\r\n&amp;"},
      {"a\0<b>\0"s, "a\0&lt;b&gt;\0"s, "a\0&lt;b&gt;\0"s, "a\0&lt;b&gt;\0"s},
      {"tab\there", "tab\there", "tab\there", "tab\there"},
      // Multibyte UTF-8: accented letters, CJK, an emoji of four bytes and one joined of several.
      {"Zoë «quoted» 東京 😀 👩‍👧", "Zoë «quoted» 東京 😀 👩‍👧",
       "Zoë «quoted» 東京 😀 👩‍👧", "Zoë «quoted» 東京 😀 👩‍👧"},
      {"😀<\"'>\n😀", "😀&lt;\"'&gt;\n😀", "😀&lt;\"'&gt;<br/>😀", "😀&lt;&quot;&#39;&gt;\n😀"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlBuilder().Text(c.input).str(), c.text) << "text of: " << c.input;
    EXPECT_EQ(HtmlBuilder().Lines(c.input).str(), c.lines) << "lines of: " << c.input;
    EXPECT_EQ(HtmlBuilder().Attr(c.input).str(), c.attr) << "attribute of: " << c.input;
  }
}

// Elements and links: the tag is our own, the text and the address are escaped for their place,
// and no address can leave its attribute, whichever quote it holds.
TEST(HtmlBuilderTest, ElementsAndLinksEscapeTheirTextAndAddress) {
  struct Case {
    std::string built;
    std::string expected;
  };
  const Case cases[] = {
      {HtmlBuilder().Element("b", "Anna & <Ben>").str(), "<b>Anna &amp; &lt;Ben&gt;</b>"},
      {HtmlBuilder().Element("td", "").str(), "<td></td>"},
      {HtmlBuilder().Element("i", "line\none").str(), "<i>line\none</i>"},
      {HtmlBuilder().Link("mailto:a@example.com", "Write").str(),
       R"(<a href="mailto:a@example.com">Write</a>)"},
      {HtmlBuilder().Link("http://x/?a=1&b=2", "x & y").str(),
       R"(<a href="http://x/?a=1&amp;b=2">x &amp; y</a>)"},
      {HtmlBuilder().Link(R"(x" onclick="go)", "<b>").str(),
       R"(<a href="x&quot; onclick=&quot;go">&lt;b&gt;</a>)"},
      {HtmlBuilder().Link("x' onmouseover='y", "t").str(), R"(<a href="x&#39; onmouseover=&#39;y">t</a>)"},
      {HtmlBuilder().Link("", "").str(), R"(<a href=""></a>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
}

// Raw passes our own markup untouched (its entities and tags stay), Html appends another builder's
// fragment as it is, and the pieces come out in the order they were added.
TEST(HtmlBuilderTest, RawAndHtmlPassMarkupThroughInOrder) {
  constexpr const char* kHead = R"(<p class="x">&nbsp;<br/>)";
  HtmlBuilder row;
  row.Raw("<tr>").Element("td", "1 < 2").Raw("</tr>");
  HtmlBuilder page;
  EXPECT_TRUE(page.empty());
  page.Raw(kHead).Html(row).Text("&").Raw("\r\n").Lines("a\nb").Attr("'");
  EXPECT_FALSE(page.empty());
  EXPECT_EQ(page.str(), "<p class=\"x\">&nbsp;<br/><tr><td>1 &lt; 2</td></tr>&amp;\r\na<br/>b&#39;");
  // The appended fragment is copied: the first builder is unchanged and usable.
  EXPECT_EQ(row.str(), "<tr><td>1 &lt; 2</td></tr>");
  EXPECT_EQ(page.Take(), "<p class=\"x\">&nbsp;<br/><tr><td>1 &lt; 2</td></tr>&amp;\r\na<br/>b&#39;");
}

// A text written within a bound: whole when the fragment has room for it, else its first part,
// cut where a character starts and never inside an escaped character, the fragment no longer
// than the bound; nothing once the fragment has reached it.
TEST(HtmlBuilderTest, TextWithinABoundIsWholeOrItsFirstPart) {
  struct Case {
    std::string before;
    std::string text;
    std::size_t limit;
    std::string fragment;
    bool whole;
  };
  const Case cases[] = {
      {"", "a < b", 8, "a &lt; b", true},
      {"", "a < b", 7, "a &lt; ", false},
      {"", "a < b", 5, "a ", false},
      {"<p>", "x & y", 12, "<p>x &amp; y", true},
      {"<p>", "x & y", 9, "<p>x ", false},
      {"", "\xC3\xA9\xC3\xA9", 3, "\xC3\xA9", false},
      {"", "\xE2\x82\xAC", 2, "", false},
      {"", "", 0, "", true},
      {"<p>", "x", 3, "<p>", false},
      {"<p>", "x", 2, "<p>", false},
      {"", std::string(10'000'000, 'z'), 4, "zzzz", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20) + " within " + std::to_string(c.limit));
    HtmlBuilder html;
    html.Raw(c.before);
    EXPECT_EQ(html.TextWithin(c.text, c.limit), c.whole);
    EXPECT_EQ(html.str(), c.fragment);
  }
}

}  // namespace
}  // namespace qrv
