#include "platform/xml/XmlNodeHandle.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlTestSupport.h"
#include "platform/xml/XmlTreeBuilder.h"

namespace qrv {
namespace {

using test::ParsedKeepingWhitespace;

// Texts of every length class (held inside the node below 16 bytes, on their own beyond), markup
// characters, a NUL byte that ends the text, and nothing at all: the document reads and writes
// as one made through the wrappers.
TEST(XmlNodeHandleTest, AppendedElementsAreThoseTheWrappersMake) {
  auto built = ParsedKeepingWhitespace("<plist version=\"1.0\"><dict/></plist>");
  auto made = ParsedKeepingWhitespace("<plist version=\"1.0\"><dict/></plist>");
  const XmlNodeHandle dict = built->DocumentElementHandle().FirstChild();
  XmlNodePtr madeDict = made->DocumentElement()->FirstChild();
  const std::string texts[] = {"fifteen chars..", "sixteen chars...", "<&> 'q' \"t\"\r\nline two of it", "",
                               std::string("cut\0off", 7)};
  for (const std::string& text : texts) {
    const XmlNodeHandle key = built->AppendElement(dict, "key", text);
    EXPECT_TRUE(key.IsElementNamed("key"));
    EXPECT_EQ(key.ParentElement(), dict);
    XmlNodePtr element = made->CreateElement("key");
    if (!text.empty()) element->AppendChild(made->CreateTextNode(text.c_str()));
    madeDict->AppendChild(element);
  }
  EXPECT_EQ(built->ToString(), made->ToString());
  EXPECT_EQ(dict.LastChild().FirstChild().Content(), "cut");
  EXPECT_FALSE(dict.LastChild().PreviousSibling().FirstChild());

  // Wrapped again, the nodes take every change; XPath sees them.
  XmlNodePtr first = built->NodeFor(dict.FirstChild());
  EXPECT_TRUE(first->SameNode(built->XQL("//key[1]")->Item(0)));
  first->FirstChild()->Value("a longer text than fits in a node");
  first->Name("string");
  EXPECT_EQ(built->XQL("//string")->Item(0)->Value(), "a longer text than fits in a node");
  built->SetAttribute(dict.FirstChild(), "hash", "0123");
  EXPECT_EQ(first->GetAttribute("hash"), "0123");
  EXPECT_EQ(built->NodeFor(XmlNodeHandle()), nullptr);
}

// The count of elements of a name is the query's count, whatever the document holds around them:
// prefixed and namespaced namesakes, elements made but never placed, placed and then taken out
// (kept alive by a wrapper, or freed), and elements appended after the parse.
TEST(XmlNodeHandleTest, CountOfNamedElementsIsTheQuerysCount) {
  auto doc = ParsedKeepingWhitespace(
      "<plist xmlns:p=\"urn:p\"><dict><key>a</key><dict/><array><dict/></array><p:dict/>"
      "<dict xmlns=\"urn:d\"/></dict></plist>");
  const auto queried = [&doc] { return static_cast<std::size_t>(doc->XQL("//dict")->Length()); };
  EXPECT_EQ(queried(), 3U);
  EXPECT_EQ(doc->CountElementsNamed("dict"), queried());
  XmlNodePtr unplaced = doc->CreateElement("dict");
  const XmlNodeHandle top = doc->DocumentElementHandle().FirstChild();
  doc->AppendElement(top, "dict", "");
  XmlNodePtr kept = doc->NodeFor(top.FirstChild().NextSibling());
  kept->Parent()->RemoveChild(kept);
  XmlNodePtr array = doc->XQL("//array")->Item(0);
  array->Parent()->RemoveChild(array);
  EXPECT_EQ(queried(), 2U);  // the top one and the one appended
  EXPECT_EQ(doc->CountElementsNamed("dict"), queried());
  EXPECT_EQ(doc->CountElementsNamed("nothing"), 0U);
}

// A parsed document, one made by the tree builder and one made node by node through the wrappers
// all take appended elements, their names kept in the document's dictionary.
TEST(XmlNodeHandleTest, EveryKindOfDocumentTakesAppendedElements) {
  XmlTreeBuilder builder;
  const auto plist = builder.Name("plist");
  builder.Open(plist);
  builder.Leaf(builder.Name("dict"), "");
  builder.Close();
  auto made = std::make_shared<XmlDocument>();
  XmlNodePtr root = made->CreateElement("plist");
  made->AppendChild(root);
  root->AppendChild(made->CreateElement("dict"));
  const XmlDocumentPtr documents[] = {ParsedKeepingWhitespace("<plist><dict/></plist>"), builder.Finish(),
                                      made};
  for (const XmlDocumentPtr& doc : documents) {
    const XmlNodeHandle dict = doc->DocumentElementHandle().FirstChild();
    ASSERT_TRUE(dict.IsElementNamed("dict"));
    const XmlNodeHandle key = doc->AppendElement(dict, "key", "a long key that is no short text");
    doc->AppendElement(dict, "key", "b");
    EXPECT_EQ(doc->DocumentElement()->ToString(),
              "<plist><dict><key>a long key that is no short text</key><key>b</key></dict></plist>");
    EXPECT_EQ(key.ElementName().data(), dict.LastChild().ElementName().data());
  }
}

TEST(XmlNodeHandleTest, RefusesWhatAWrapperRefuses) {
  auto doc = ParsedKeepingWhitespace("<plist><dict/><!--c--></plist>");
  auto other = ParsedKeepingWhitespace("<plist><dict/></plist>");
  const XmlNodeHandle dict = doc->DocumentElementHandle().FirstChild();
  EXPECT_THROW(doc->AppendElement(dict, "not a name", "x"), XmlException);
  EXPECT_THROW(doc->AppendElement(dict, std::string("a\0b", 3), "x"), XmlException);
  EXPECT_THROW(doc->AppendElement(dict.NextSibling(), "key", "x"), XmlException);  // a comment
  EXPECT_THROW(doc->AppendElement(XmlNodeHandle(), "key", "x"), XmlException);
  EXPECT_THROW(other->AppendElement(dict, "key", "x"), XmlException);
  EXPECT_THROW(other->NodeFor(dict), XmlException);
  EXPECT_THROW(doc->SetAttribute(dict, "not a name", "x"), XmlException);
  EXPECT_THROW(doc->SetAttribute(dict.NextSibling(), "a", "x"), XmlException);
  EXPECT_EQ(doc->XQL("//dict")->Item(0)->ChildCount(), 0);
}

// Handles are plain pointers: the generation tells when they may no longer be used.
TEST(XmlNodeHandleTest, GenerationChangesWhenNodesMayHaveBeenFreed) {
  auto doc = ParsedKeepingWhitespace("<plist><dict><key>a</key><string>1</string></dict></plist>");
  auto other = ParsedKeepingWhitespace("<plist/>");
  EXPECT_NE(doc->NodeGeneration(), other->NodeGeneration());
  XmlNodePtr dict = doc->DocumentElement()->FirstChild();
  std::uint64_t generation = doc->NodeGeneration();

  // Growing the tree frees nothing.
  doc->AppendElement(dict->Handle(), "key", "b");
  dict->AppendChild(doc->CreateElement("string"));
  dict->AppendChild(dict->FirstChild());  // moved, not freed
  dict->FirstChild()->Value("renamed");
  EXPECT_EQ(doc->NodeGeneration(), generation);

  dict->RemoveChild(dict->LastChild());
  EXPECT_NE(doc->NodeGeneration(), generation);
  generation = doc->NodeGeneration();
  dict->ReplaceChild(doc->CreateElement("x"), dict->FirstChild());
  EXPECT_NE(doc->NodeGeneration(), generation);
  generation = doc->NodeGeneration();
  doc->LoadXml("<plist/>");
  EXPECT_NE(doc->NodeGeneration(), generation);
}

}  // namespace
}  // namespace qrv
