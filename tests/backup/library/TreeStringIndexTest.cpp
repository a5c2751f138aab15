// The index of a file tree's names answers as the search of the whole tree would, also after the
// tree changed under it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backup/library/TreeStringIndex.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace qrv {
namespace {

XmlDocumentPtr Tree(const std::string& body) {
  auto document = std::make_shared<XmlDocument>();
  document->LoadXml("<plist version=\"1.0\"><dict>" + body + "</dict></plist>");
  return document;
}

// The key element before the string found: which entry the name belongs to.
std::string KeyOf(const XmlNodePtr& found) {
  const XmlNodePtr key = found ? found->PreviousSibling() : nullptr;
  return key ? key->Value() : "(none)";
}

constexpr const char* kTwoFolders =
    "<key>Files</key><dict>"
    "<key>HomeDomain</key><dict><key>a.db</key><string>hash-a</string>"
    "<key>b.db</key><string>hash-b</string></dict>"
    "<key>MediaDomain</key><dict><key>c.jpg</key><string>hash-c</string>"
    "<key>again.db</key><string>hash-a</string></dict>"
    "</dict>";

TEST(TreeStringIndexTest, FindsTheFirstEntryInDocumentOrder) {
  const XmlDocumentPtr tree = Tree(kTwoFolders);
  TreeStringIndex index;
  EXPECT_EQ(KeyOf(index.Find(tree, "hash-a")), "a.db");
  EXPECT_EQ(KeyOf(index.Find(tree, "hash-c")), "c.jpg");
  EXPECT_EQ(index.Find(tree, "hash-x"), nullptr);
  // Texts of other elements are no names.
  EXPECT_EQ(index.Find(tree, "a.db"), nullptr);
  EXPECT_EQ(index.Find(nullptr, "hash-a"), nullptr);
}

TEST(TreeStringIndexTest, AChangedTreeIsNeverAnsweredFromAnOldIndex) {
  const XmlDocumentPtr tree = Tree(kTwoFolders);
  TreeStringIndex index;
  ASSERT_EQ(KeyOf(index.Find(tree, "hash-b")), "b.db");

  // A text changed in place: the old name is no longer there.
  const XmlNodePtr b = index.Find(tree, "hash-b");
  b->FirstChild()->Value("hash-renamed");
  EXPECT_EQ(index.Find(tree, "hash-b"), nullptr);

  // An entry taken out frees nodes: the index is made again, and the next entry of the name is
  // the first one now.
  const XmlNodePtr a = index.Find(tree, "hash-a");
  ASSERT_TRUE(a);
  const XmlNodePtr home = a->Parent();
  home->RemoveChild(a->PreviousSibling());
  home->RemoveChild(a);
  EXPECT_EQ(KeyOf(index.Find(tree, "hash-a")), "again.db");

  // Another document is indexed afresh.
  EXPECT_EQ(KeyOf(index.Find(Tree("<key>z</key><string>hash-a</string>"), "hash-a")), "z");
}

TEST(TreeStringIndexTest, AStringHoldingElementsLeavesTheAnswerToTheSearch) {
  // Its string value ("hash-a") comes first in the document; the index does not answer at all.
  const XmlDocumentPtr tree =
      Tree("<key>odd</key><string>hash-<b>a</b></string><key>plain</key><string>hash-a</string>");
  TreeStringIndex index;
  EXPECT_EQ(index.Find(tree, "hash-a"), nullptr);
}

}  // namespace
}  // namespace qrv
