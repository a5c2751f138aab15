/*
 * Saves property lists to real files and checks three results together: the bytes on disk, the
 * state left in the list and the log. A test builds or loads a list, saves it, then looks at both
 * the file and the list. Success leaves the list holding what was saved, a refused list keeps its
 * content, and a file that cannot be written leaves the list with whatever re-opening that path
 * gives.
 */
#include "PlistTestSupport.h"

#include <unistd.h>

#include <functional>

namespace qrv::test {
namespace {

class SaveTest : public PlistTest {
protected:
  // The apostrophe needs escaping in memory, the empty stream gives a data element with no bytes,
  // and no key is called Old, so a result for that key can come only from a file.
  static std::shared_ptr<TestPlist> Sample() {
    auto list = std::make_shared<TestPlist>();
    list->Key("/Name") = "Bob's";
    list->Key("/Empty") = std::make_shared<BinaryStream>();
    list->Key("/Count") = 3;
    return list;
  }
  static bool Exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }
};

TEST_F(SaveTest, FormsAndTargets) {
  for (bool binary : {false, true}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(binary ? "binary" : "XML") + (existing ? ", over a file" : ", new file"));
      const auto folder = Sandbox::NewFolder();
      const auto path = folder / "Info.plist";
      if (existing) {
        WriteFile(path, XmlPlist("<dict><key>Old</key><true/></dict>"));
      }
      auto list = Sample();
      lines.clear();
      list->Save(File(path), binary);
      EXPECT_EQ(list->Error, 0);
      // On success errormsg holds the bare method name instead of being empty, so callers must
      // test Error for zero.
      EXPECT_EQ(list->errormsg, "bplist.save");
      EXPECT_TRUE(Logged("bplist.save " + path.string()));
      EXPECT_FALSE(Exists(folder / "Info.plist.old"));
      EXPECT_FALSE(Exists(folder / ".Info.plist.saving"));
      EXPECT_EQ(list->IsBinary, binary);
      ASSERT_TRUE(list->xmlplist);
      EXPECT_TRUE(list->Key("/Name") == "Bob's");
      EXPECT_TRUE(list->Key("/Old") == "Not Found");
      const std::string bytes = ReadFile(path);
      // rfind with position 0 can match only at the start, so this is a prefix test that must hold
      // for binary and fail for XML.
      EXPECT_EQ(bytes.rfind("bplist00", 0) == 0, binary);
      if (binary) {
        ASSERT_TRUE(list->pliststream);
        EXPECT_FALSE(list->pliststream->IsMemory());
      } else {
        EXPECT_NE(bytes.find("<data></data>"), std::string::npos) << bytes;
        EXPECT_EQ(bytes.find("<data/>"), std::string::npos);
      }
    }
  }
}

TEST_F(SaveTest, SavingBackKeepsTheFormAndTheComment) {
  const auto path = Sandbox::NewFolder() / "prefs.plist";
  WriteFile(path, XmlPlist("<dict><key>A</key><string>1</string></dict>"));
  // Owner-only rights are narrower than a new file gets under a usual umask, so finding them after
  // the save shows they were carried over.
  std::filesystem::permissions(path,
                               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TestPlist list(File(path), false);
  list.Key("/B") = "2";
  list.Save();
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<!--!DOCTYPE plist PUBLIC"), std::string::npos) << text;
  // The commented-out line has two dashes after the exclamation mark and does not match this
  // search; a match would mean a live document type declaration.
  EXPECT_EQ(text.find("<!DOCTYPE"), std::string::npos);
  EXPECT_NE(text.find("<key>B</key>"), std::string::npos);

  // A document that keeps whitespace is written as if it had none, indented afresh.
  auto indented = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(std::string(
      "<plist version=\"1.0\">\n\n\n   <dict>\n\t\t<key>K</key>\n\n<string>v</string></dict></plist>")));
  indented->Save(File(path), true);
  TestPlist reread(File(path), false);
  EXPECT_EQ(Markup(reread), "<plist version=\"1.0\"><dict><key>K</key><string>v</string></dict></plist>");
  indented->Save(File(path), false);
  EXPECT_NE(ReadFile(path).find("<plist version=\"1.0\">\n  <dict>\n    <key>K</key>"), std::string::npos);

  bplist never;
  EXPECT_THROW(never.Save(), NilObjectException);
}

// A list that cannot be written in a form that reads back is refused before anything on disk
// changes: the file keeps its content, no copy is made, and the caller learns of it through Error.
TEST_F(SaveTest, ListsThatWouldNotReadBackAreRefused) {
  const auto folder = Sandbox::NewFolder();
  const auto path = folder / "Info.plist";
  const std::string previous = XmlPlist("<dict><key>Old</key><true/></dict>");
  auto fromXml = [](const std::string& body) {
    auto doc = std::make_shared<XmlDocument>();
    doc->LoadXml("<plist version=\"1.0\">" + body + "</plist>");
    return std::make_shared<TestPlist>(doc);
  };
  std::string nested = "<dict><key>Deep</key>";
  // The XML parser takes this nesting, so the refusal comes from the save and not from loading.
  for (int i = 0; i < 220; ++i) nested += "<array>";
  for (int i = 0; i < 220; ++i) nested += "</array>";
  nested += "</dict>";

  struct Case {
    const char* what;
    // A function rather than a ready list, so each pass starts from a fresh list that an earlier
    // save has not touched.
    std::function<std::shared_ptr<TestPlist>()> make;
    bool binary;
  } cases[] = {
      {"an integer without a value",
       [] {
         auto list = Sample();
         list->Key("/Bad") = 1;
         XmlNodePtr bad = list->Key("/Bad", true).As<XmlNode>();
         bad->RemoveChild(bad->FirstChild());
         return list;
       },
       true},
      {"nested deeper than the reader takes", [&] { return fromXml(nested); }, true},
      {"a date after the year 9999",
       [&] { return fromXml("<dict><key>When</key><date>10000-01-01T00:00:00Z</date></dict>"); }, true},
      {"a control character as XML text",
       [] {
         // A dictionary of one pair: 0xD1 is followed by object numbers 1 and 2, 0x54 opens the
         // four-letter key, and 0x53 opens a three-character value whose middle byte is 0x01,
         // which XML 1.0 cannot hold.
         return std::make_shared<TestPlist>(std::make_shared<BinaryStream>(
             BinaryPlist({Bytes({0xD1, 1, 2}), Bytes({0x54}) + "Text", Bytes({0x53, 'a', 0x01, 'b'})})));
       },
       false},
  };
  for (const Case& c : cases) {
    for (bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", over a file" : ", new file"));
      // Both passes share one path, so what the previous pass left must go first; removing a file
      // that is not there is no error.
      std::filesystem::remove(path);
      if (existing) {
        WriteFile(path, previous);
      }
      auto list = c.make();
      ASSERT_TRUE(list->xmlplist);
      lines.clear();
      list->Save(File(path), c.binary);
      EXPECT_EQ(list->Error, -34);
      EXPECT_EQ(list->errormsg, "bplist.save: couldn't write.");
      EXPECT_TRUE(Logged("! EXCEPTION bplist.save " + path.string()));
      if (existing) {
        EXPECT_EQ(ReadFile(path), previous);
      } else {
        EXPECT_FALSE(Exists(path));
      }
      EXPECT_FALSE(Exists(folder / "Info.plist.old"));
      EXPECT_FALSE(Exists(folder / ".Info.plist.saving"));
      EXPECT_TRUE(list->xmlplist);  // the list keeps what it holds
    }
  }
}

// Texts read from a binary list keep control characters that XML text cannot carry; the binary
// form carries them, so such a list saves back in binary.
TEST_F(SaveTest, ControlCharactersSaveInBinary) {
  const std::string bytes =
      BinaryPlist({Bytes({0xD1, 1, 2}), Bytes({0x54}) + "Text", Bytes({0x54, 'a', 0x01, 0x1F, 'b'})});
  const FolderItemPtr file = WriteTo("Control.plist", bytes);
  TestPlist list(file, false);
  ASSERT_TRUE(list.IsBinary);
  // The added key makes the saved file differ from the loaded one, so finding it below proves a
  // new write and not the untouched original.
  list.Key("/Added") = "yes";
  list.Save();
  EXPECT_EQ(list.Error, 0);
  EXPECT_FALSE(LoggedStarting("! EXCEPTION"));
  EXPECT_FALSE(std::filesystem::exists(file->NativePath() + ".old"));
  TestPlist saved(file, false);
  EXPECT_TRUE(saved.IsBinary);
  // The literal is split because a hex escape takes in as many hex digits as follow, so the letter
  // b would be read as part of \x1F.
  EXPECT_TRUE(saved.Key("/Text") == std::string("a\x01\x1F"
                                                "b"));
  EXPECT_TRUE(saved.Key("/Added") == "yes");
}

TEST_F(SaveTest, FailuresLeaveThePreviousFile) {
  const auto folder = Sandbox::NewFolder();
  const auto path = folder / "Info.plist";
  const std::string previous = XmlPlist("<dict><key>Old</key><true/></dict>");

  // The file cannot be created.
  const auto nowhere = folder / "missing" / "Info.plist";
  auto list = Sample();
  lines.clear();
  list->Save(File(nowhere), false);
  EXPECT_EQ(list->Error, -34);
  EXPECT_EQ(list->errormsg, "bplist.save: couldn't write.");
  // Unlike a refused list, this one ends without a document, so its entries are gone after the
  // failed save.
  EXPECT_FALSE(list->xmlplist);
  EXPECT_TRUE(Logged("! EXCEPTION bplist.save: couldn't write. " + nowhere.string()));

  // A read-only file is not replaced; it is re-opened as it is.
  WriteFile(path, previous);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  if (::access(path.c_str(), W_OK) != 0) {  // not when the tests run with every permission
    auto again = Sample();
    again->Save(File(path), false);
    EXPECT_EQ(again->Error, -34);
    EXPECT_EQ(ReadFile(path), previous);
    // Old comes from the file and Sample has no such key, so the list's own entries have given way
    // to the file's.
    EXPECT_TRUE(again->Key("/Old") == true);
    EXPECT_FALSE(Exists(folder / "Info.plist.old"));
  }
}

}  // namespace
}  // namespace qrv::test
