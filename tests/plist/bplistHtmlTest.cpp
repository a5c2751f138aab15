#include "PlistTestSupport.h"
#include "fixtures/BackupFixtures.h"

namespace qrv::test {
namespace {

class HtmlTest : public PlistTest {
protected:
  static std::shared_ptr<bplist> List(const std::string& root) {
    return FromXml("<plist version=\"1.0\">" + root + "</plist>");
  }
  // The content: what follows the style block.
  static std::string Content(const bplist& list) {
    const std::string noBody = list.private_AsHTMLNoBody();
    return noBody.substr(noBody.find("</style>") + 8);
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(HtmlTest, Content) {
  struct Case {
    std::string root;
    std::string content;
  } cases[] = {
      {"<dict/>", ""},
      {"<dict><key>Name</key><string>x</string><key>Sub</key><dict><key>A</key><string>b</string></dict></"
       "dict>",
       "<div class=\"key\">Name</div><div>x</div><div class=\"key\">Sub</div><div><div class=\"subindent\">"
       "<div class=\"key\">A</div><div>b</div></div></div>"},
      {"<array><string>a</string><string>b</string><string>c</string></array>",
       "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">0a1b2c</table>"},
      {"<dict><key>t</key><true/><key>f</key><false/><key>d</key><data>AAEC</data></dict>",
       "<div class=\"key\">t</div><div>YES</div><div class=\"key\">f</div><div>NO</div>"
       "<div class=\"key\">d</div><div>Data suppressed for preview.</div>"},
      {"<array><true/><data>AAEC</data><date>2001-01-01T00:00:00Z</date><array><integer>5</integer></array></"
       "array>",
       "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">0YES1Data suppressed for "
       "preview."
       "2001-01-01T00:00:00Z05</table>"},
      // Arrays inside dictionaries give balanced markup: a div for each member.
      {"<dict><key>L</key><array><string>a</string><dict><key>k</key><integer>1</integer></dict></array>"
       "<key>After</key><string>z</string></dict>",
       "<div class=\"key\">L</div><div><div>a</div><div><div class=\"subindent\"><div class=\"key\">k</div>"
       "<div>1</div></div></div></div><div class=\"key\">After</div><div>z</div>"},
      // Texts are escaped for HTML, after the escaped form is turned back.
      {"<dict><key>a&lt;b &amp; c</key><string>Bob&amp;apos;s &lt;x&gt;</string></dict>",
       "<div class=\"key\">a&lt;b &amp; c</div><div>Bob's &lt;x&gt;</div>"},
      {"<string>top</string>", "top"},
  };
  for (const Case& c : cases) {
    auto list = List(c.root);
    EXPECT_EQ(Content(*list), c.content) << c.root;
    EXPECT_EQ(list->private_AsHTML(), "<html><head>" +
                                          list->private_AsHTMLNoBody().substr(
                                              0, list->private_AsHTMLNoBody().size() - c.content.size()) +
                                          "</head><body>" + c.content + "</body></html>");
  }
}

// The first part of a list as a page shows it: cut in a dictionary, in an array, in nested
// dictionaries, inside one long text, inside a key, exactly at the bound and one byte short of it.
// Each cut closes what it opened and counts what it did not show in full.
TEST_F(HtmlTest, AListLongerThanTheBoundIsCutAfterItsFirstPart) {
  const std::string table = "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">";
  const std::string entry = "<div class=\"key\">a</div><div>1</div>";
  const std::string nestedRoot =
      "<dict><key>a</key><dict><key>b</key><dict><key>c</key><string>x</string><key>d</key>"
      "<string>y</string></dict></dict><key>e</key><string>z</string></dict>";
  const std::string toX =
      "<div class=\"key\">a</div><div><div class=\"subindent\"><div class=\"key\">b</div><div>"
      "<div class=\"subindent\"><div class=\"key\">c</div><div>x";
  std::string lessThans;
  for (int i = 0; i < 1000; ++i) lessThans += "&lt;\xC3\xA9";  // "<é", held escaped
  struct Case {
    const char* what;
    std::string root;
    std::size_t limit;
    std::string content;
    std::int64_t leftOut;
  } cases[] = {
      {"in a dictionary, after its first entry",
       "<dict><key>a</key><string>1</string><key>b</key><string>2</string><key>c</key><dict><key>d</key>"
       "<integer>4</integer></dict></dict>",
       entry.size(), entry, 3},
      {"in an array, after its first member",
       "<array><string>a</string><string>b</string><string>c</string></array>", table.size() + 2,
       table + "0a</table>", 2},
      {"in nested dictionaries, every one closed", nestedRoot, toX.size(),
       toX + "</div></div></div></div></div>", 2},
      {"an array inside a dictionary",
       "<dict><key>L</key><array><string>a</string><string>b</string><array><true/></array></array></dict>",
       std::string("<div class=\"key\">L</div><div><div>a").size(),
       "<div class=\"key\">L</div><div><div>a</div></div>", 3},
      {"one long text, cut on a character and never inside an escaped one",
       "<dict><key>s</key><string>" + lessThans + "</string></dict>",
       std::string("<div class=\"key\">s</div><div>").size() + 15,
       "<div class=\"key\">s</div><div>&lt;\xC3\xA9&lt;\xC3\xA9</div>", 1},
      {"a long key, left out with its value",
       "<dict><key>a</key><string>1</string><key>" + std::string(500, 'k') +
           "</key><string>2</string></dict>",
       entry.size() + 20, entry + "<div class=\"key\">" + std::string(3, 'k') + "</div><div></div>", 1},
      {"exactly at the bound: the texts end where it is", nestedRoot,
       std::string("<div class=\"key\">a</div><div><div class=\"subindent\"><div class=\"key\">b</div><div>"
                   "<div class=\"subindent\"><div class=\"key\">c</div><div>x</div><div class=\"key\">d</div>"
                   "<div>y</div></div></div></div></div><div class=\"key\">e</div><div>z")
           .size(),
       "", 0},
      {"one byte short of it: the last text is cut", nestedRoot,
       std::string("<div class=\"key\">a</div><div><div class=\"subindent\"><div class=\"key\">b</div><div>"
                   "<div class=\"subindent\"><div class=\"key\">c</div><div>x</div><div class=\"key\">d</div>"
                   "<div>y</div></div></div></div></div><div class=\"key\">e</div><div>z")
               .size() -
           1,
       "<div class=\"key\">a</div><div><div class=\"subindent\"><div class=\"key\">b</div><div>"
       "<div class=\"subindent\"><div class=\"key\">c</div><div>x</div><div class=\"key\">d</div>"
       "<div>y</div></div></div></div></div><div class=\"key\">e</div><div></div>",
       1},
      {"nothing at all", "<array><string>a</string></array>", 0, "", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = List(c.root);
    const HtmlPart part = list->private_AsHTMLNoBody(c.limit);
    const std::string content = part.html.substr(part.html.find("</style>") + 8);
    // An empty expectation: the whole list.
    EXPECT_EQ(content, c.content.empty() && c.leftOut == 0 ? Content(*list) : c.content);
    EXPECT_EQ(part.leftOut, c.leftOut);
    const HtmlPart page = list->private_AsHTML(c.limit);
    EXPECT_EQ(page.leftOut, c.leftOut);
    EXPECT_NE(page.html.find("<body>" + content + "</body></html>"), std::string::npos);
  }
}

// At every bound from none to the whole list, the markup of the first part is balanced, it holds
// no more than the bound and its own closing tags, and only the whole list counts nothing left out.
TEST_F(HtmlTest, EveryCutOfAListIsBalancedAndNoLongerThanTheBound) {
  auto list = List(
      "<dict>\n  <key>Name</key>\n  <string>x &amp; y</string>\n  <key>Sub</key>\n  <dict><key>A</key><array>"
      "<string>b</string><dict><key>k</key><true/></dict><array><integer>5</integer><data>AAEC</data></array>"
      "</array></dict>\n  <key>Last</key>\n  <string>\xE2\x82\xAC\xE2\x82\xAC</string></dict>");
  const std::string whole = Content(*list);
  for (std::size_t limit = 0; limit <= whole.size() + 1; ++limit) {
    SCOPED_TRACE(limit);
    const HtmlPart part = list->private_AsHTMLNoBody(limit);
    const std::string content = part.html.substr(part.html.find("</style>") + 8);
    EXPECT_EQ(Count(content, "<div"), Count(content, "</div>"));
    EXPECT_EQ(Count(content, "<table"), Count(content, "</table>"));
    // Beyond the bound no text of the list: only a value's tags and the closing tags of those it is in.
    const std::string over = content.size() > limit ? content.substr(limit) : std::string();
    for (const char* text : {"&amp;", "Last", "\xE2\x82\xAC", "Sub"})
      EXPECT_EQ(over.find(text), std::string::npos) << over;
    EXPECT_LE(content.size(), limit + 150);
    EXPECT_EQ(part.leftOut == 0, content == whole);
    // A cut never leaves half a character or half an escaped one.
    EXPECT_EQ(content.find("\xE2\x82<"), std::string::npos);
    EXPECT_EQ(content.find("&am<"), std::string::npos);
  }
  EXPECT_EQ(list->private_AsHTMLNoBody(0).leftOut, 11);
}

// A text longer than the pieces it is escaped in shows as one: an escape across the end of a
// piece is read whole, also one that is read as such only for what follows its "&" ("&amp;apos;"
// is the escaped form of the typed text "&apos;"), and so is a character of several bytes.
TEST_F(HtmlTest, ALongTextIsShownWholeAcrossThePiecesItIsEscapedIn) {
  for (std::size_t at = 65520; at <= 65540; ++at) {
    SCOPED_TRACE(at);
    std::string text(at, 'a');
    text += "&amp;apos;\xE2\x82\xAC&lt;&apos;";
    text += std::string(70000 - text.size(), 'b');
    auto list = List("<array><string>" + XmlEscape(text) + "</string></array>");
    const std::string content = Content(*list);
    // "&apos;" with its "&" escaped for HTML, the euro sign, "<" escaped for HTML, an apostrophe.
    const std::string expected =
        std::string(at, 'a') + "&amp;apos;\xE2\x82\xAC&lt;'" + std::string(70000 - at - 23, 'b');
    EXPECT_EQ(content, "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">0" + expected +
                           "</table>");
  }
}

TEST_F(HtmlTest, TwoNestedDictionariesAndBinaryTexts) {
  auto nested =
      List("<dict><key>a</key><dict><key>b</key><dict><key>c</key><string>x</string></dict></dict></dict>");
  const std::string html = nested->private_AsHTML();
  EXPECT_EQ(Count(html, "class=\"subindent\""), 2);
  EXPECT_EQ(Count(html, "<div"), Count(html, "</div>"));
  EXPECT_NE(
      html.find("<style type=\"text/css\">div.key { width: 100%; font-weight: bold; margin-top: 8px; }"),
      std::string::npos);

  // An ASCII string of a binary list is held escaped; it shows as written.
  auto binary = std::make_shared<bplist>(std::make_shared<BinaryStream>(
      BinaryPlist({Bytes({0xA2, 1, 2}), Bytes({0x55}) + "Bob's", Bytes({0x53}) + "a<b"})));
  EXPECT_EQ(Content(*binary),
            "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">0Bob's1a&lt;b</table>");
}

TEST_F(HtmlTest, XmlTextHelpers) {
  EXPECT_EQ(bplist::hlvXMLtab(0), "");
  EXPECT_EQ(bplist::hlvXMLtab(-3), "");
  EXPECT_EQ(bplist::hlvXMLtab(2), std::string(10, ' '));
  auto list = List("<dict><key>a</key><string>b</string></dict>");
  const std::string xml = list->hlvXMLprocess(list->xmlplist, 0);
  EXPECT_EQ(list->hlvXMLprocess(list->xmlplist->DocumentElement(), 3), xml);
  EXPECT_EQ(list->AsXML(), xml);
  EXPECT_NE(xml.find("\n  <dict>\n    <key>a</key>"), std::string::npos) << xml;
}

}  // namespace
}  // namespace qrv::test
