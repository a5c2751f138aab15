#include "fixtures/RepeatedText.h"
#include "platform/xml/HtmlCut.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace qrv {
namespace {

using test::Repeated;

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

// A long text goes to the page engine in pieces, each ended by an empty comment, and each at least
// as long as asked: ended before an ASCII character outside a character reference, or on the
// boundary of a character that stands on its own; never inside markup or a script. What the pieces
// say together is the page's text, byte for byte.
TEST(HtmlCutTest, ALongTextGoesInPieces) {
  const std::string e = std::string(HtmlCut::kPieceEnd);
  const std::string acute = "\xCC\x81";          // U+0301, a mark on the letter before it
  const std::string joiner = "\xE2\x80\x8D";     // U+200D
  const std::string han = "\xE4\xB8\xAD";        // U+4E2D
  const std::string flag = "\xF0\x9F\x87\xA9";   // U+1F1E9, a regional indicator
  const std::string man = "\xF0\x9F\x91\xA8";    // U+1F468
  const std::string woman = "\xF0\x9F\x91\xA9";  // U+1F469
  const struct {
    const char* what;
    std::string html;
    std::size_t longest;
    std::string pieces;
  } cases[] = {
      {"a page without a long text stays as it is", "<p>abcd</p><p>efgh</p>", 4, "<p>abcd</p><p>efgh</p>"},
      {"a long text in pieces of the length asked", "<p>abcdefghij</p>", 4,
       "<p>abcd" + e + "efgh" + e + "ij</p>"},
      {"a piece no shorter: the rest stays with the last", "<p>abcdefgh</p>", 4, "<p>abcd" + e + "efgh</p>"},
      {"never inside a character reference", "<p>ab&amp;cdefg</p>", 3,
       "<p>ab&amp;" + e + "cde" + e + "fg</p>"},
      {"nor between the two bytes of a line end", "<p>abc\r\ndefg</p>", 4, "<p>abc\r\n" + e + "defg</p>"},
      {"nor inside a tag, whatever its attributes hold",
       "<p>ab<a title=\"" + std::string(20, 'x') + "\">cd</a>ef</p>", 3,
       "<p>ab<a title=\"" + std::string(20, 'x') + "\">cd</a>ef</p>"},
      {"nor in a script, a style sheet or a title",
       "<title>abcdefgh</title><style>abcdefgh</style><script>abcdefgh</script>", 3,
       "<title>abcdefgh</title><style>abcdefgh</style><script>abcdefgh</script>"},
      {"a text that is no ASCII ends its piece on a character", "<p>" + han + han + han + "</p>", 4,
       "<p>" + han + han + e + han + "</p>"},
      {"never before a mark of the character before", "<p>" + han + han + acute + han + "</p>", 4,
       "<p>" + han + han + acute + e + han + "</p>"},
      {"nor after a joiner that joins two pictures", "<p>" + man + joiner + woman + han + "</p>", 4,
       "<p>" + man + joiner + woman + e + han + "</p>"},
      {"an ASCII character near ends the piece first", "<p>" + han + han + "x" + han + "</p>", 4,
       "<p>" + han + han + e + "x" + han + "</p>"},
      {"nor between two regional indicators", "<p>" + flag + flag + han + "</p>", 4,
       "<p>" + flag + flag + e + han + "</p>"},
  };
  for (const auto& c : cases) {
    const std::string pieces = HtmlCut::TextsInPieces(c.html, c.longest);
    EXPECT_EQ(pieces, c.pieces) << c.what;
    std::string joined = pieces;
    for (std::size_t at = joined.find(e); at != std::string::npos; at = joined.find(e, at))
      joined.erase(at, e.size());
    EXPECT_EQ(joined, c.html) << c.what;
  }
  // A text of marks only still ends its pieces, on a character, a few hundred bytes on.
  const std::string marks = Repeated(acute, 2000);
  const std::string pieces = HtmlCut::TextsInPieces("<p>" + marks + "</p>", 1000);
  const std::size_t first = pieces.find(e);
  ASSERT_NE(first, std::string::npos);
  EXPECT_GE(first, 3 + 1000u);
  EXPECT_LT(first, 3 + 1000u + 300);
  EXPECT_EQ((first - 3) % acute.size(), 0u);
}

// A character reference that straddles where a piece could end goes whole into one piece, whatever
// characters stand around it: split ("&am" + "p;"), the page would show "&amp;" as it is written.
// The piece ends at the nearest place outside it: before its "&" when that comes at the piece's
// length or later, else just after it (with a mark that sits on its ";"), else on the first
// character boundary from the piece's length.
TEST(HtmlCutTest, APieceNeverEndsInsideACharacterReference) {
  const std::string e = std::string(HtmlCut::kPieceEnd);
  constexpr std::size_t kLongest = 64;
  const std::string fillers[] = {"x", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};  // 1 to 4 bytes
  const std::string references[] = {"&amp;", "&lt;", "&#233;", "&#x1F600;",
                                    "&CounterClockwiseContourIntegral;"};
  const std::string acute = "\xCC\x81";  // a mark: what stands after the ";" is one grapheme with it
  for (const std::string& filler : fillers) {
    for (const std::string& reference : references) {
      for (const std::string& after : {std::string(), acute}) {
        // The reference's "&" at each byte from well before the piece's length to past it: a
        // letter or two ahead of the characters, where no piece ends, moves it by less than one.
        for (std::size_t amp = kLongest - reference.size() - 8; amp <= kLongest + 8; ++amp) {
          const std::size_t letters = amp % filler.size();
          const std::string text = std::string(letters, 'y') + Repeated(filler, amp / filler.size()) +
                                   reference + after + Repeated(filler, 40);
          const std::size_t past = amp + reference.size() + after.size();
          SCOPED_TRACE(std::to_string(filler.size()) + "-byte characters, " + reference +
                       (after.empty() ? "" : " and a mark") + " at byte " + std::to_string(amp));
          const std::string html = "<p>" + text + "</p>";
          const std::string pieces = HtmlCut::TextsInPieces(html, kLongest);
          const std::size_t first = pieces.find(e);
          ASSERT_NE(first, std::string::npos);
          const std::size_t cut = first - 3;  // in the text
          EXPECT_FALSE(cut > amp && cut < past)
              << "cut at " << cut << ", inside [" << amp << ", " << past << ")";
          EXPECT_GE(cut, kLongest);
          const bool onACharacter = cut <= amp ? (cut - letters) % filler.size() == 0
                                               : cut >= past && (cut - past) % filler.size() == 0;
          EXPECT_TRUE(onACharacter) << "at " << cut;
          if (amp >= kLongest) {
            EXPECT_LE(cut, amp) << "the reference's \"&\" ends the piece at the latest";
          } else if (past > kLongest) {
            EXPECT_EQ(cut, past) << "just after the reference";
          } else {
            EXPECT_LT(cut, kLongest + filler.size()) << "the first character boundary";
          }
          std::string joined = pieces;
          for (std::size_t at = joined.find(e); at != std::string::npos; at = joined.find(e, at))
            joined.erase(at, e.size());
          EXPECT_EQ(joined, html);
        }
      }
    }
  }
  // As the page engine's pieces are cut: a run of three-byte characters with "&amp;" where the
  // piece's 8,192 bytes end just after its "&".
  const std::string han = "\xE4\xB8\xAD";
  const std::string page = "<p>" + Repeated(han, 2730) + "x&amp;" + Repeated(han, 3000) + "</p>";
  const std::string pieces = HtmlCut::TextsInPieces(page, 8192);
  EXPECT_NE(pieces.find("&amp;" + e), std::string::npos) << pieces.substr(8190, 20);
}

// The longest word of a page, as a view breaks its lines: between blanks, read on across the
// markup that goes on in a line and ended by the markup that starts one.
TEST(HtmlCutTest, TheLongestWordOfAPage) {
  const struct {
    const char* what;
    std::string html;
    std::size_t longest;
  } cases[] = {
      {"words between blanks", "<p>one three\tfive\nseven\r\n</p>", 5},
      {"characters, not bytes", "<p>\xC3\xA9\xC3\xA9\xC3\xA9 ab</p>", 3},
      {"a reference counts as it is written", "<p>a&amp;b</p>", 7},
      {"on across a link, a bold text or a comment", "<p>ab<a href=\"x y z\">cd</a><b>ef</b><!-- -->gh</p>",
       8},
      {"a picture is a character", "<p>ab<img src=\"data:image/png;base64,AAAA\">cd</p>", 5},
      {"ended by a break, a division or a cell", "<p>ab<br>cd</p><div>ef</div>gh<td>ij", 2},
      {"nothing of markup, a script or a title", "<title>abcdefgh</title><script>abcdefgh</script>xy", 2},
      {"an empty page", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlCut::LongestWord(c.html), c.longest) << c.what;
}

}  // namespace
}  // namespace qrv
