#include "platform/xml/XmlTreeBuilder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlTestSupport.h"

namespace qrv {
namespace {

std::string Markup(const XmlDocumentPtr& doc) { return doc->DocumentElement()->ToString(); }

using test::ParsedKeepingWhitespace;

// Texts of every length class (held inside the node up to 15 bytes, on their own beyond), with
// markup characters, a carriage return, whitespace only and nothing at all.
TEST(XmlTreeBuilderTest, BuildsWhatParsingTheSameMarkupGives) {
  XmlTreeBuilder builder;
  const auto plist = builder.Name("plist");
  const auto dict = builder.Name("dict");
  const auto key = builder.Name("key");
  const auto text = builder.Name("string");
  EXPECT_EQ(builder.Name("dict"), dict);

  builder.Open(plist);
  builder.Attribute("version", "1.0");
  builder.Open(dict);
  builder.Leaf(key, "a");
  builder.Leaf(text, "fifteen chars..");
  builder.Leaf(key, "b");
  builder.Leaf(text, "sixteen chars...");
  builder.Leaf(key, "c");
  builder.Leaf(text, "<&> 'quoted' \"too\"\r\nsecond line of a longer text");
  builder.Leaf(key, "d");
  builder.Leaf(text, " \n\t");
  builder.Leaf(key, "e");
  builder.Leaf(text, "");
  builder.Close();
  EXPECT_EQ(builder.Depth(), 1u);
  builder.Close();
  XmlDocumentPtr built = builder.Finish();

  const std::string markup =
      "<plist version=\"1.0\"><dict><key>a</key><string>fifteen chars..</string>"
      "<key>b</key><string>sixteen chars...</string>"
      "<key>c</key><string>&lt;&amp;&gt; 'quoted' \"too\"&#13;\nsecond line of a longer text</string>"
      "<key>d</key><string> \n\t</string><key>e</key><string/></dict></plist>";
  EXPECT_EQ(Markup(built), markup);
  EXPECT_EQ(built->ToString(), ParsedKeepingWhitespace(markup)->ToString());
  EXPECT_EQ(built->DocumentElement()->GetAttribute("version"), "1.0");
  EXPECT_EQ(built->XQL("/plist/dict/key[text()='b']/following-sibling::*[1]")->Item(0)->Value(),
            "sixteen chars...");
  EXPECT_EQ(built->XQL("//string[not(node())]")->Length(), 1);
}

// Text is stored as given: a character no XML text may hold is kept, and a text ends at its
// first NUL byte (one that begins with it leaves an empty text node).
TEST(XmlTreeBuilderTest, KeepsTextExactlyAsGiven) {
  XmlTreeBuilder builder;
  const auto list = builder.Name("array");
  const auto text = builder.Name("string");
  const XmlTreeBuilder::SharedText shared = builder.Share(std::string("a\0b", 3));
  builder.Open(list);
  builder.Leaf(text, std::string("a\x01"
                                 "b&apos;"));
  builder.Leaf(text, std::string("a\0b", 3));
  builder.Leaf(text, std::string("\0b", 2));
  builder.Leaf(text, shared);
  builder.Leaf(text, builder.Share(std::string("\0b", 2)));
  builder.Leaf(text, builder.Share(""));
  builder.Close();
  XmlDocumentPtr doc = builder.Finish();
  XmlNodePtr first = doc->DocumentElement()->FirstChild();
  EXPECT_EQ(first->Value(),
            "a\x01"
            "b&apos;");
  EXPECT_EQ(Markup(doc),
            "<array><string>a\x01"
            "b&amp;apos;</string><string>a</string><string></string>"
            "<string>a</string><string></string><string/></array>");
}

// Elements that share a text each read it, and a change to one of them leaves the others and
// the shared text as they were; nodes taken out of the tree outlive the document's other nodes.
TEST(XmlTreeBuilderTest, SharedTextsStayIndependentNodes) {
  XmlTreeBuilder builder;
  const auto list = builder.Name("array");
  const auto text = builder.Name("string");
  const std::string longText = "a text long enough to live outside its node";
  const XmlTreeBuilder::SharedText shared = builder.Share(longText);
  const XmlTreeBuilder::SharedText brief = builder.Share("short");
  builder.Open(list);
  for (int i = 0; i < 3; ++i) {
    builder.Leaf(text, shared);
    builder.Leaf(text, brief);
  }
  builder.Close();
  XmlDocumentPtr doc = builder.Finish();
  XmlNodeListPtr strings = doc->XQL("/array/string");
  ASSERT_EQ(strings->Length(), 6);

  strings->Item(0)->Value("changed");
  strings->Item(1)->FirstChild()->Value("also changed, and longer than before");
  EXPECT_EQ(strings->Item(0)->Value(), "changed");
  EXPECT_EQ(strings->Item(2)->Value(), longText);
  EXPECT_EQ(strings->Item(3)->Value(), "short");
  EXPECT_EQ(doc->XQL("/array/string[text()='" + longText + "']")->Length(), 2);

  XmlNodePtr removed = doc->DocumentElement()->RemoveChild(strings->Item(4));
  auto other = std::make_shared<XmlDocument>();
  XmlNodePtr copy = other->ImportNode(strings->Item(2), true);
  doc.reset();
  strings.reset();
  EXPECT_EQ(removed->Value(), longText);
  EXPECT_EQ(copy->Value(), longText);
}

TEST(XmlTreeBuilderTest, RefusesWhatNoDocumentCanHold) {
  XmlTreeBuilder builder;
  EXPECT_THROW(builder.Name("1st"), XmlException);
  EXPECT_THROW(builder.Name(""), XmlException);
  EXPECT_THROW(builder.Name(std::string("a\0b", 3)), XmlException);
  const auto element = builder.Name("e");
  EXPECT_THROW(builder.Finish(), XmlException);  // no document element
  EXPECT_THROW(builder.Close(), XmlException);
  EXPECT_THROW(builder.Attribute("a", "b"), XmlException);
  EXPECT_THROW(builder.Open(element + 1), XmlException);  // a number never given

  builder.Open(element);
  EXPECT_THROW(builder.Attribute("no name", "b"), XmlException);
  EXPECT_THROW(builder.Finish(), XmlException);  // still open
  builder.Close();
  EXPECT_THROW(builder.Open(element), XmlException);  // a second document element
  EXPECT_THROW(builder.Leaf(element, "x"), XmlException);
  EXPECT_EQ(Markup(builder.Finish()), "<e/>");

  // As deep as a load accepts, and not one level more.
  const auto level = builder.Name("e");  // names start afresh with each document
  for (std::size_t i = 0; i < XmlTreeBuilder::kMaxDepth; ++i) builder.Open(level);
  EXPECT_THROW(builder.Open(level), XmlException);
  EXPECT_THROW(builder.Leaf(level, ""), XmlException);
  for (std::size_t i = 0; i < XmlTreeBuilder::kMaxDepth; ++i) builder.Close();
  XmlDocumentPtr deep = builder.Finish();
  EXPECT_EQ(ParsedKeepingWhitespace(deep->ToString())->XQL("//e")->Length(),
            static_cast<int>(XmlTreeBuilder::kMaxDepth));
}

// Finish hands over a document of its own; the builder starts afresh, names included.
TEST(XmlTreeBuilderTest, EachFinishGivesAnIndependentDocument) {
  XmlTreeBuilder builder;
  builder.Leaf(builder.Name("first"), "one");
  XmlDocumentPtr first = builder.Finish();
  EXPECT_EQ(builder.Name("second"), 0u);
  builder.Leaf(0, "two");
  const XmlTreeBuilder::SharedText stale = builder.Share("a text of the second document");
  XmlDocumentPtr second = builder.Finish();
  builder.Leaf(builder.Name("third"), "three");
  EXPECT_THROW(builder.Leaf(0, stale), XmlException);
  EXPECT_THROW(builder.Leaf(0, XmlTreeBuilder::SharedText()), XmlException);
  EXPECT_EQ(Markup(first), "<first>one</first>");
  EXPECT_EQ(Markup(second), "<second>two</second>");
  EXPECT_FALSE(first->DocumentElement()->SameNode(second->DocumentElement()));
  first->DocumentElement()->AppendChild(first->CreateElement("child"));
  EXPECT_EQ(Markup(first), "<first>one<child/></first>");
  EXPECT_EQ(first->DocumentElement()->OwnerDocument(), first);
}

}  // namespace
}  // namespace qrv
