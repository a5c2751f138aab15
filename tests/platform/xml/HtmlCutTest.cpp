#include "platform/xml/HtmlCut.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace qrv {
namespace {

std::string Repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Where a fragment is cut and what closes it: the part is the fragment's own bytes up to a place a
// page engine reads as the same markup, then the end tags of what it left open, all within the
// limit.
TEST(HtmlCutTest, CutsBetweenPiecesOrOnACharacterAndClosesWhatItLeftOpen) {
  const struct {
    const char* what;
    std::string html;
    std::size_t limit;
    std::string part;
    std::size_t depth = 100;
  } cases[] = {
      {"a fragment that fits stays as it is, open elements and all", "<p>one</p><b>open", 17,
       "<p>one</p><b>open"},
      {"many small elements: whole ones only", "<p>a</p><p>b</p><p>c</p>", 20, "<p>a</p><p>b</p>"},
      {"a text is cut to leave room for the end tags", "<div><b>bold text</b></div>", 22,
       "<div><b>bold</b></div>"},
      {"never inside a two-byte character", "<p>\xC3\xA9\xC3\xA9\xC3\xA9</p>", 10, "<p>\xC3\xA9</p>"},
      {"never inside a four-byte character", "<p>\xF0\x9F\x98\x80\xF0\x9F\x98\x80</p>", 13,
       "<p>\xF0\x9F\x98\x80</p>"},
      {"never inside a named escape", "<p>fish &amp; chips</p>", 14, "<p>fish </p>"},
      {"never inside a numeric escape", "<p>caf&#233;s</p>", 12, "<p>caf</p>"},
      {"a quoted \">\" does not end a tag", "<p>k</p><a title=\"x>y\">text</a>", 26, "<p>k</p>"},
      {"nor a single-quoted one", "<p>k</p><a title='x>y'>text</a>", 26, "<p>k</p>"},
      {"void elements get no end tag", "<p>a<br>b<img src=\"i.png\">cdef</p>", 32,
       "<p>a<br>b<img src=\"i.png\">cd</p>"},
      {"nor when written closed, in any case", "<p>a<BR/>bcdef</p>", 14, "<p>a<BR/>b</p>"},
      {"\"<div/>\" opens a division, as a page engine reads it", "<div/>abcdefghij", 14, "<div/>ab</div>"},
      {"an end tag closes what opened inside it; a stray one changes nothing",
       "<div><b>x</div></span>yyyyyyyy", 25, "<div><b>x</div></span>yyy"},
      {"unclosed elements are closed innermost first", "<b>one<i>two<u>three and more text", 30,
       "<b>one<i>two<u>thr</u></i></b>"},
      {"an element is not opened where its end tag leaves no room", "<b>one<i>two<u>three and more", 26,
       "<b>one<i>two</i></b>"},
      {"names in any case; the end tags written in lower case", "<DIV>abc</div><SPAN>defghijkl", 28,
       "<DIV>abc</div><SPAN>d</span>"},
      {"a comment is kept whole or not at all, a \">\" in it or not",
       "<p>a</p><!-- a comment > with a bracket -->tail", 30, "<p>a</p>"},
      {"a script's \"<\" opens nothing, and it is kept whole or not at all",
       "<p>a</p><script>if (a<b) go();</script>rest of it", 30, "<p>a</p>"},
      {"a script kept whole", "<p>a</p><script>if (a<b) go();</script>rest of it", 41,
       "<p>a</p><script>if (a<b) go();</script>re"},
      {"a tag that does not end within the limit is left out", "<p>a</p><img src=\"" + std::string(100, 'x'),
       60, "<p>a</p>"},
      {"a \"<\" that starts no tag is text", "1 < 2 and 3 < 4 and so on", 10, "1 < 2 and "},
      {"nothing fits", "<p>abc</p>", 0, ""},
      {"no element opens inside as many as the depth allows", "<div><ul><li>a</li></ul></div><p>bcdefgh", 38,
       "<div><ul></ul></div>", 2},
      {"a fragment that fits is kept whatever its depth", "<div><ul><li>a</li></ul></div>", 30,
       "<div><ul><li>a</li></ul></div>", 2},
  };
  for (const auto& c : cases) {
    const std::string part = HtmlCut::FirstPart(c.html, c.limit, c.depth);
    EXPECT_EQ(part, c.part) << c.what;
    EXPECT_LE(part.size(), c.limit) << c.what;
  }
}

// Nesting deeper than any stack: the elements open at the cut are closed from a list, as many as
// the limit has room for with their end tags and the depth allows.
TEST(HtmlCutTest, AnyNestingIsClosedWithinTheLimit) {
  constexpr std::size_t kDepth = 200000;
  const std::string html = Repeated("<div>", kDepth) + "x" + Repeated("</div>", kDepth);
  // 372 divisions with their end tags take 4,092 bytes; one more would take 4,103.
  EXPECT_EQ(HtmlCut::FirstPart(html, 4096, kDepth), Repeated("<div>", 372) + Repeated("</div>", 372));
  EXPECT_EQ(HtmlCut::FirstPart(html, 1 << 20, 1024), Repeated("<div>", 1024) + Repeated("</div>", 1024));
  // End tags that close nothing, under a deep nesting, are passed over without a walk down it.
  const std::string stray = Repeated("<b>", kDepth / 2) + Repeated("</i>", kDepth);
  // The bold elements and their end tags take 700,000 bytes: 87,144 end tags of four fill the rest.
  EXPECT_EQ(HtmlCut::FirstPart(stray, 1 << 20, kDepth),
            Repeated("<b>", kDepth / 2) + Repeated("</i>", 87144) + Repeated("</b>", kDepth / 2));
}

}  // namespace
}  // namespace qrv
