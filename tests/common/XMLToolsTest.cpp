/*
 * Checks the copying of an XML node without its indentation. A small property list is loaded with
 * its blanks preserved, and the copy is compared with the node it came from: only elements remain
 * as children, their own text is kept, and the source document does not change. The last test
 * covers the inputs that raise.
 */
#include "common/XMLTools.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

namespace qrv {
namespace {

std::shared_ptr<XmlDocument> IndentedDocument() {
  auto document = std::make_shared<XmlDocument>();
  // Has to be set before loading, since it decides whether the parser keeps the indentation as
  // text nodes; without them there would be nothing to strip.
  document->PreserveWhitespace(true);
  document->LoadXml(
      "<plist>\n"
      "  <dict>\n"
      "    <key>Name</key>\n"
      "    <string> </string>\n"
      "    <key>Path</key>\n"
      "    <string>a b</string>\n"
      "  </dict>\n"
      "</plist>\n");
  return document;
}

TEST(NoWhiteSpaceTest, IndentationNoLongerCountsAsChildren) {
  const auto document = IndentedDocument();
  const XmlNodePtr dict = document->DocumentElement()->XQL("dict")->Item(0);
  ASSERT_EQ(dict->ChildCount(), 9);  // four elements between five runs of indentation

  const XmlNodePtr copy = XMLTools::NoWhiteSpace(dict);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), "dict");
  ASSERT_EQ(copy->ChildCount(), 4);
  for (int i = 0; i < copy->ChildCount(); ++i) {
    EXPECT_EQ(copy->Child(i)->Type(), XmlNodeType::Element) << i;
  }
  // Text inside the elements is content, not indentation: it stays, blanks and all.
  EXPECT_EQ(copy->Child(1)->Value(), " ");
  EXPECT_EQ(copy->Child(3)->Value(), "a b");
}

TEST(NoWhiteSpaceTest, CopyBelongsToANewDocumentAndTheOriginalIsUnchanged) {
  const auto document = IndentedDocument();
  const XmlNodePtr dict = document->DocumentElement()->XQL("dict")->Item(0);
  // Serialized before the call, so a change anywhere in the source document shows, not only below
  // dict.
  const std::string before = document->ToString();

  const XmlNodePtr copy = XMLTools::NoWhiteSpace(dict);
  ASSERT_TRUE(copy->OwnerDocument());
  EXPECT_NE(copy->OwnerDocument().get(), document.get());
  EXPECT_EQ(document->ToString(), before);
  EXPECT_EQ(dict->ChildCount(), 9);
}

TEST(NoWhiteSpaceTest, NoNodeOrANodeThatIsNoDocumentRaises) {
  EXPECT_THROW(XMLTools::NoWhiteSpace(nullptr), NilObjectException);
  const auto document = IndentedDocument();
  // The line feed and blanks ahead of dict. A text node cannot be the root of a document, which
  // the copy needs.
  const XmlNodePtr indentation = document->DocumentElement()->FirstChild();
  ASSERT_EQ(indentation->Type(), XmlNodeType::Text);
  EXPECT_THROW(XMLTools::NoWhiteSpace(indentation), XmlException);
}

}  // namespace
}  // namespace qrv
