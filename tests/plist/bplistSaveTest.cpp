#include "PlistTestSupport.h"

#include <unistd.h>

namespace qrv::test {
namespace {

class SaveTest : public PlistTest {
protected:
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
      EXPECT_EQ(list->errormsg, "bplist.save");
      EXPECT_TRUE(Logged("bplist.save " + path.string()));
      EXPECT_FALSE(Exists(folder / "Info.plist.old"));
      EXPECT_FALSE(Exists(folder / ".Info.plist.saving"));
      EXPECT_EQ(list->IsBinary, binary);
      ASSERT_TRUE(list->xmlplist);
      EXPECT_TRUE(list->Key("/Name") == "Bob's");
      EXPECT_TRUE(list->Key("/Old") == "Not Found");
      const std::string bytes = ReadFile(path);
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
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  TestPlist list(File(path), false);
  list.Key("/B") = "2";
  list.Save();
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("<!--!DOCTYPE plist PUBLIC"), std::string::npos) << text;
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

TEST_F(SaveTest, FailuresLeaveThePreviousFile) {
  const auto folder = Sandbox::NewFolder();
  const auto path = folder / "Info.plist";
  const std::string previous = XmlPlist("<dict><key>Old</key><true/></dict>");

  // The binary form cannot be built: nothing on disk changes.
  WriteFile(path, previous);
  auto broken = Sample();
  broken->Key("/Bad") = 1;
  XmlNodePtr bad = broken->Key("/Bad", true).As<XmlNode>();
  bad->RemoveChild(bad->FirstChild());  // an integer without a value
  lines.clear();
  broken->Save(File(path), true);
  EXPECT_EQ(ReadFile(path), previous);
  EXPECT_FALSE(Exists(folder / "Info.plist.old"));
  EXPECT_EQ(broken->Error, 0);
  EXPECT_TRUE(Logged("! EXCEPTION bplist.save " + path.string()));

  // The written file does not read back (nested deeper than the reader takes): the previous
  // content stays in the ".old" sibling and the object has no document.
  auto doc = std::make_shared<XmlDocument>();
  std::string nested = "<plist version=\"1.0\"><dict><key>Deep</key>";
  for (int i = 0; i < 220; ++i) nested += "<array>";
  for (int i = 0; i < 220; ++i) nested += "</array>";
  doc->LoadXml(nested + "</dict></plist>");
  TestPlist tooDeep(doc);
  tooDeep.Save(File(path), true);
  EXPECT_FALSE(tooDeep.xmlplist);
  EXPECT_EQ(tooDeep.Error, 0);
  EXPECT_EQ(ReadFile(folder / "Info.plist.old"), previous);
  std::filesystem::remove(folder / "Info.plist.old");

  // The file cannot be created.
  const auto nowhere = folder / "missing" / "Info.plist";
  auto list = Sample();
  lines.clear();
  list->Save(File(nowhere), false);
  EXPECT_EQ(list->Error, -34);
  EXPECT_EQ(list->errormsg, "bplist.save: couldn't write.");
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
    EXPECT_TRUE(again->Key("/Old") == true);
    EXPECT_FALSE(Exists(folder / "Info.plist.old"));
  }
}

}  // namespace
}  // namespace qrv::test
