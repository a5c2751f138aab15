// A look-up by names at any depth answers from the index of the document's keys exactly as the
// XPath query over the whole document answers, on awkward names and after the list changes.
#include <random>

#include "PlistTestSupport.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

// The value's text, or what went wrong, so that a raised exception is compared too.
std::string Answer(const std::function<std::string()>& lookUp) {
  try {
    return lookUp();
  } catch (const NilObjectException&) {
    return "<NilObjectException>";
  }
}

std::string Indexed(bplist& tree, const std::string& path) {
  return Answer([&] { return tree.Util_GetDataFromPath(path); });
}
std::string Queried(bplist& tree, const std::string& path) {
  return Answer([&] { return tree.Util_GetDataFromPathByQuery(path); });
}

// Names that differ in case only, quotes, "&", a literal "&apos;", non-ASCII capitals, the same
// name at several depths, a key without a value before one with a value, an empty name, and a
// dictionary after a key that holds a name the key's own value lacks.
const char* kAwkwardTree =
    "<plist version=\"1.0\"><dict>"
    "<key>Files</key><dict>"
    "<key>Library</key><dict>"
    "<key>SMS</key><dict>"
    "<key>sms.db</key><string>h-sms</string>"
    "<key>Parts</key><dict>"
    "<key>05</key><dict><key>21-1.jpg</key><string>h-21-1</string>"
    "<key>21-1-preview</key><string>h-21-1p</string></dict>"
    "<key>06</key><dict><key>22-1.JPG</key><string>h-22</string></dict>"
    "</dict>"
    "<key>lonely</key>"
    "</dict>"
    "<key>Other</key><dict><key>SMS.db</key><string>h-other-sms</string>"
    "<key>deep</key><dict><key>05</key><dict><key>21-1.jpg</key><string>h-deep</string></dict></dict></dict>"
    "</dict>"
    "<key>Media</key><dict>"
    "<key>Bob's &quot;Photo&quot;.JPG</key><string>h-bob</string>"
    "<key>A &amp; B.txt</key><string>h-amp</string>"
    "<key>it's</key><string>h-its</string>"
    "<key>&amp;apos;lit</key><string>h-lit</string>"
    "<key>Empty</key><string/>"
    "<key>Caf\xc3\xa9.JPG</key><string>h-cafe</string>"
    "<key>CAF\xc3\x89.png</key><string>h-cafe-capital</string>"
    "<key>dup.txt</key><string>h-dup-shallow</string>"
    "<key>sub</key><dict><key>DUP.txt</key><string>h-dup-deep</string></dict>"
    "</dict>"
    "<key>dup.txt</key><string>h-dup-later</string>"
    "<key>folder</key><dict><key>x</key><string>h-x</string><key>lonely</key><string>h-lonely</string></dict>"
    "<key></key><string>h-no-name</string>"
    "</dict>"
    "<key>Device Name</key><string>Phone</string>"
    "</dict></plist>";

using PathIndexTest = PlistTest;

TEST_F(PathIndexTest, AnswersAsTheQueryOnAwkwardNames) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"*/library/sms/sms.db", "h-sms"},
      {"*/SMS.DB", "h-sms"},  // the first of three in document order
      {"*/other/sms.db", "h-other-sms"},
      {"*/05/21-1.jpg", "h-21-1"},  // before the deeper one
      {"*/deep/05/21-1.jpg", "h-deep"},
      {"*/05/21-1-preview", "h-21-1p"},
      {"*/06/22-1.jpg", "h-22"},
      {"*/06/21-1.jpg", "*/06/21-1.jpg"},  // each name there, not in that folder
      {"*/library/sms.db", "*/library/sms.db"},
      // A name's step looks in every element after the key in its dictionary, not only in the
      // key's own value: Media's dictionary comes after the key "Library".
      {"*/library/dup.txt", "h-dup-shallow"},
      {"*/files/dup.txt", "h-dup-later"},
      {"*/dup.txt", "h-dup-shallow"},
      {"*/sub/dup.txt", "h-dup-deep"},
      {"*/bob's \"photo\".jpg", "h-bob"},
      {"*/a & b.TXT", "h-amp"},
      {"*/IT'S", "h-its"},
      // A key parsed from XML holding an escape's text stands for the character (see bplist): a
      // name finds it by the character, and a name holding that text finds nothing.
      {"*/'lit", "h-lit"},
      {"*/&apos;lit", "*/&apos;lit"},
      {"*/it&apos;s", "*/it&apos;s"},
      {"*/CAF\xc3\x89.jpg", "h-cafe"},  // all lower-cased in the path, ASCII only in the key
      {"*/caf\xc3\xa9.png", "*/caf\xc3\xa9.png"},
      {"*/lonely", "h-lonely"},  // the first one has no value
      {"*/", "h-no-name"},
      {"*/library//sms.db", "*/library//sms.db"},
      {"*/device name", "Phone"},
      {"*/empty", "<NilObjectException>"},
      {"*/nothing.db", "*/nothing.db"},
      {"*/device name/x", "*/device name/x"},
      // Forms only the query answers.
      {"/Files/Library", "/Files/Library"},
      {"files/dup.txt", "files/dup.txt"},
      {"*/library/*/sms.db", "*/library/*/sms.db"},
  };
  auto plain = FromXml(kAwkwardTree);
  // The same tree kept with its whitespace, as a cached tree is read back.
  auto indented = FromXml(kAwkwardTree);
  indented->xmlplist->PreserveWhitespace(true);
  indented->Util_PrettyPrint();
  ASSERT_NE(Markup(*indented).find("\n"), std::string::npos);
  for (const Case& c : cases) {
    for (bplist* tree : {plain.get(), indented.get()}) {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(Queried(*tree, c.path), c.expected);
      EXPECT_EQ(Indexed(*tree, c.path), c.expected);
    }
  }
  // A dictionary's answer is whatever its first child gives: the same either way.
  EXPECT_EQ(Indexed(*plain, "*/folder"), Queried(*plain, "*/folder"));
  EXPECT_EQ(Indexed(*plain, "*/05"), Queried(*plain, "*/05"));
}

// Keys and values written by key assignment (a file tree as the program builds it) are held
// escaped: each name is found by its own text, whatever it holds, and the value's text comes back
// as it was written.
TEST_F(PathIndexTest, FindsKeysWrittenByKeyAssignmentByTheirOwnNames) {
  const std::vector<std::string> names = {"Bob's \"Photo\" <1>.JPG", "&apos;lit", "R&amp;D &lt;x&gt;.txt",
                                          "a & b.txt", "Caf\xC3\xA9 &lt;3.png"};
  bplist tree;
  for (std::size_t i = 0; i < names.size(); ++i) {
    tree.Key("/Files/Media/" + names[i]) = "h" + std::to_string(i) + " it's <" + names[i] + ">";
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string expected = "h" + std::to_string(i) + " it's <" + names[i] + ">";
    EXPECT_EQ(Queried(tree, "*/" + names[i]), expected);
    EXPECT_EQ(Indexed(tree, "*/" + names[i]), expected);
    EXPECT_EQ(Indexed(tree, "*/media/" + Uppercase(names[i])), expected);
    EXPECT_EQ(Queried(tree, "*/media/" + Uppercase(names[i])), expected);
  }
  // An escape typed as text names that text: "&apos;lit" is not the key "'lit", nor the reverse.
  EXPECT_EQ(Indexed(tree, "*/'lit"), "*/'lit");
  EXPECT_EQ(Queried(tree, "*/'lit"), "*/'lit");
  EXPECT_EQ(Indexed(tree, "*/R&D <x>.txt"), "*/R&D <x>.txt");
}

// Random trees of few names in both cases, nested and repeated: every path of up to three names
// is answered alike.
TEST_F(PathIndexTest, AgreesWithTheQueryOnRandomTrees) {
  const char* names[] = {"a", "A", "b", "c", "B"};
  std::mt19937 random(7);
  int serial = 0;
  std::function<std::string(int)> dict = [&](int depth) {
    std::string out = "<dict>";
    const int entries = static_cast<int>(random() % 5);
    for (int i = 0; i < entries; ++i) {
      out += std::string("<key>") + names[random() % 5] + "</key>";
      const unsigned kind = random() % 4;
      if (depth < 4 && kind < 2) {
        out += dict(depth + 1);
      } else if (kind == 2) {
        out += "<string>v" + std::to_string(++serial) + "</string>";
      } else if (kind == 3 && random() % 3 == 0) {
        // a key without a value
      } else {
        out += "<string>w" + std::to_string(++serial) + "</string>";
      }
    }
    return out + "</dict>";
  };
  std::vector<std::string> paths;
  for (const char* x : {"a", "b", "c", "d"}) {
    paths.push_back(std::string("*/") + x);
    for (const char* y : {"a", "b", "c"}) {
      paths.push_back(std::string("*/") + x + "/" + y);
      for (const char* z : {"a", "B", "c"}) paths.push_back(std::string("*/") + x + "/" + y + "/" + z);
    }
  }
  int found = 0;
  for (int round = 0; round < 40; ++round) {
    auto tree = FromXml("<plist version=\"1.0\">" + dict(0) + "</plist>");
    for (const std::string& path : paths) {
      SCOPED_TRACE(Markup(*tree) + " " + path);
      const std::string expected = Queried(*tree, path);
      ASSERT_EQ(Indexed(*tree, path), expected);
      if (expected != path) ++found;
    }
  }
  // The trees are not so sparse that nothing is ever found.
  EXPECT_GT(found, 100);
}

TEST_F(PathIndexTest, AChangedListIsNeverAnsweredFromAnOldIndex) {
  auto tree = FromXml(kAwkwardTree);
  ASSERT_EQ(Indexed(*tree, "*/late.txt"), "*/late.txt");
  ASSERT_EQ(Indexed(*tree, "*/dup.txt"), "h-dup-shallow");

  // A key written after the index was made.
  tree->Key("/Files/Media/late.txt") = "h-late";
  EXPECT_EQ(Indexed(*tree, "*/late.txt"), "h-late");
  EXPECT_EQ(Indexed(*tree, "*/media/late.txt"), "h-late");

  // A value written in place.
  tree->Key("/Files/Library/SMS/sms.db") = "h-new";
  EXPECT_EQ(Indexed(*tree, "*/sms.db"), "h-new");

  // A dictionary replaced whole: its keys are freed (a stale handle would be read after its
  // free), and the next of the name answers.
  tree->Key("/Files/Media") = "flat";
  EXPECT_EQ(Indexed(*tree, "*/dup.txt"), "h-dup-later");
  EXPECT_EQ(Indexed(*tree, "*/late.txt"), "*/late.txt");

  // The document reloaded from its own text.
  tree->Util_PrettyPrint();
  EXPECT_EQ(Indexed(*tree, "*/deep/05/21-1.jpg"), "h-deep");

  // Another document put in its place.
  auto other = std::make_shared<XmlDocument>();
  other->LoadXml(
      "<plist version=\"1.0\"><dict><key>dup.txt</key><string>h-elsewhere</string></dict></plist>");
  tree->xmlplist = other;
  EXPECT_EQ(Indexed(*tree, "*/dup.txt"), "h-elsewhere");

  tree->xmlplist.reset();
  EXPECT_EQ(Indexed(*tree, "*/dup.txt"), "*/dup.txt");
}

}  // namespace
}  // namespace qrv::test
