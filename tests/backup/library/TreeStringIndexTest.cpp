// The index of a file tree's names answers as the search of the whole tree would, also after the
// tree changed under it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backup/library/TreeStringIndex.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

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

std::shared_ptr<bplist> ListOf(const std::string& body) { return std::make_shared<bplist>(Tree(body)); }

TEST(TreeStringIndexTest, ALookUpInACoveredTreeNeverSearches) {
  const auto tree = ListOf(kTwoFolders);
  TreeStringIndex index;
  EXPECT_EQ(KeyOf(index.Lookup(*tree, "hash-b")), "b.db");
  EXPECT_EQ(KeyOf(index.Lookup(*tree, "hash-a")), "a.db");
  // A name no file has (a part the backup lacks) is settled by the index alone.
  EXPECT_EQ(index.Lookup(*tree, "hash-missing"), nullptr);
  EXPECT_EQ(index.Lookup(*tree, "a.db"), nullptr);

  // Names written through the list after the index was made are seen, and so are names taken
  // away by a write.
  tree->Key("/Files/MediaDomain/d.jpg") = "hash-d";
  EXPECT_EQ(KeyOf(index.Lookup(*tree, "hash-d")), "d.jpg");
  tree->Key("/Files/HomeDomain/b.db") = "hash-b2";
  EXPECT_EQ(index.Lookup(*tree, "hash-b"), nullptr);
  EXPECT_EQ(KeyOf(index.Lookup(*tree, "hash-b2")), "b.db");
  // So is a write made after the index was made for the document alone.
  ASSERT_TRUE(index.Find(tree->xmlplist, "hash-c"));
  tree->Key("/Files/MediaDomain/e.jpg") = "hash-e";
  EXPECT_EQ(KeyOf(index.Lookup(*tree, "hash-e")), "e.jpg");
  EXPECT_EQ(index.Searches(), 0u);

  // A tree loaded afresh in its place.
  tree->xmlplist = Tree("<key>z</key><string>hash-z</string>");
  EXPECT_EQ(KeyOf(index.Lookup(*tree, "hash-z")), "z");
  EXPECT_EQ(index.Lookup(*tree, "hash-a"), nullptr);
  EXPECT_EQ(index.Searches(), 0u);
}

TEST(TreeStringIndexTest, TreesTheIndexDoesNotCoverAreSearched) {
  // A string holding elements: its string value comes first in the document, and only the search
  // sees it.
  const auto odd = ListOf(
      "<key>odd</key><string>hash-<b>a</b></string><key>plain</key><string>hash-a</string>"
      "<key>x</key><string>hash-x</string>");
  TreeStringIndex index;
  EXPECT_EQ(KeyOf(index.Lookup(*odd, "hash-a")), "odd");
  EXPECT_EQ(KeyOf(index.Lookup(*odd, "hash-x")), "x");
  EXPECT_EQ(index.Lookup(*odd, "hash-missing"), nullptr);
  EXPECT_EQ(index.Searches(), 3u);

  // Entries renamed behind the list's back: the next entry that holds the name still answers;
  // where none is left, the index cannot tell the name is gone and the search answers.
  const auto tree = ListOf(kTwoFolders);
  TreeStringIndex other;
  const XmlNodePtr a = other.Lookup(*tree, "hash-a");
  ASSERT_TRUE(a);
  a->FirstChild()->Value("hash-renamed");
  EXPECT_EQ(KeyOf(other.Lookup(*tree, "hash-a")), "again.db");
  EXPECT_EQ(other.Searches(), 0u);
  other.Lookup(*tree, "hash-b")->FirstChild()->Value("hash-b2");
  EXPECT_EQ(other.Lookup(*tree, "hash-b"), nullptr);
  EXPECT_EQ(other.Searches(), 1u);

  EXPECT_EQ(other.Lookup(bplist(), "hash-a"), nullptr);
}

}  // namespace
}  // namespace qrv
