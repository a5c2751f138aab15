#include "PlistTestSupport.h"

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
