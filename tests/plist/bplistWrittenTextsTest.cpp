// Texts a list is given are the texts another reader finds in the files it writes: the list holds
// them in an escaped form in memory, and neither the XML nor the binary form may let that show.
#include "PlistTestSupport.h"

#include <algorithm>
#include <map>

#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

// Every text entry of each list named on the command line as plistlib reads it, one line each:
// the file, the key (nested keys joined by "/") and the value, the two as UTF-8 hex.
const char* kDump = R"PY(
import plistlib, sys

def walk(path, d, prefix):
    for k, v in d.items():
        if isinstance(v, dict):
            walk(path, v, prefix + k + "/")
        else:
            print("%s\t%s\t%s" % (path, (prefix + k).encode("utf-8").hex(), v.encode("utf-8").hex()))

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        walk(path, plistlib.load(f), "")
)PY";

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// What kDump printed: by file, its entries as "key = value", sorted.
std::map<std::string, std::vector<std::string>> Dump(const std::vector<std::string>& files) {
  std::string output;
  EXPECT_EQ(RunPython(kDump, files, output), 0) << output;
  std::map<std::string, std::vector<std::string>> dumped;
  for (const std::string& line : Split(output, "\n")) {
    const std::vector<std::string> fields = Split(line, "\t");
    if (fields.size() == 3) dumped[fields[0]].push_back(FromHex(fields[1]) + " = " + FromHex(fields[2]));
  }
  for (auto& [file, entries] : dumped) std::sort(entries.begin(), entries.end());
  return dumped;
}

// What a person may type as a name: the characters the list escapes, an ampersand alone and
// before text that looks like an escape, a literal escape typed as text, non-ASCII letters (a
// binary list holds them as UTF-16) and an emoji (two UTF-16 units), and an escape typed as text
// beside non-ASCII letters (a UTF-16 string of the binary form).
const std::vector<std::string> kNames = {
    "Anna's iPhone",
    "Anna's <iPhone> \"4\"Z",
    "Tom & Jerry",
    "R&amp;D",
    "&apos;typed&apos; &LT;x&gt;",
    "&amp;amp;",
    "a & b; &c &",
    "don''t",
    "Zo\xC3\xAB's \xE2\x80\x9C"
    "caf\xC3\xA9\xE2\x80\x9D <\xF0\x9F\x93\xB1>",
    "Caf\xC3\xA9 &lt;3",
    "\xF0\x9F\x93\xB1 &amp;apos;s &quot;R&amp;D&quot;",
};

class WrittenTextsTest : public PlistTest {
protected:
  // A list holding each name as a key of the root and as that key's value, and again one level
  // down under a key that needs escaping itself.
  static void Fill(bplist& list) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const std::string key = "k" + std::to_string(i) + " " + kNames[i];
      list.Key(key) = kNames[i];
      list.Key("/Outer's <dict>/" + key) = kNames[i];
    }
  }

  // Dump's entries of the list Fill makes; `fromXml`: of that list written as XML and read back,
  // where an escape typed as text reads as its character (see bplist).
  static std::vector<std::string> Expected(bool fromXml = false) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const std::string name = fromXml ? UnescapeKeyText(kNames[i]) : kNames[i];
      const std::string key = "k" + std::to_string(i) + " " + name;
      entries.push_back(key + " = " + name);
      entries.push_back("Outer's <dict>/" + key + " = " + name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }
};

TEST_F(WrittenTextsTest, AnotherReaderFindsEachTextAsItWasGiven) {
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  const auto folder = Sandbox::NewFolder("written");
  const std::string xml = (folder / "list.xml").string();
  const std::string binary = (folder / "list.bin").string();
  const std::string asXml = (folder / "asxml.xml").string();
  {
    bplist list;
    Fill(list);
    WriteFile(asXml, list.AsXML());  // the text handed out to be written elsewhere
    list.Save(FolderItem::FromPath(xml), false);
    ASSERT_EQ(list.Error, 0);
  }
  {
    bplist list;
    Fill(list);
    list.Save(FolderItem::FromPath(binary), true);
    ASSERT_EQ(list.Error, 0);
  }
  // Written again from the lists read back, each into the other form.
  const std::string xmlToBinary = (folder / "again.bin").string();
  const std::string binaryToXml = (folder / "again.xml").string();
  bplist fromXml(FolderItem::FromPath(xml), false);
  fromXml.Save(FolderItem::FromPath(xmlToBinary), true);
  bplist fromBinary(FolderItem::FromPath(binary), false);
  fromBinary.Save(FolderItem::FromPath(binaryToXml), false);

  const std::map<std::string, std::vector<std::string>> dumped =
      Dump({xml, binary, asXml, xmlToBinary, binaryToXml});
  for (const std::string& file : {xml, binary, asXml, xmlToBinary, binaryToXml}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(dumped.count(file));
    EXPECT_EQ(dumped.at(file), Expected(file == xmlToBinary));
  }
}

// The program reads its own files back: every name from the binary form, and from the XML form
// every name but those holding an escape as text, which the XML form cannot tell from what the
// program wrote before (see the next test): they read as the characters they name.
TEST_F(WrittenTextsTest, TheProgramReadsItsOwnFilesBack) {
  const auto folder = Sandbox::NewFolder("readback");
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    const FolderItemPtr file = FolderItem::FromPath((folder / (binary ? "l.bin" : "l.xml")).string());
    {
      bplist list;
      Fill(list);
      list.Save(file, binary);
      ASSERT_EQ(list.Error, 0);
    }
    bplist back(file, false);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const std::string& name = kNames[i];
      SCOPED_TRACE(name);
      if (!binary && UnescapeKeyText(name) != name) continue;
      const std::string key = "k" + std::to_string(i) + " " + name;
      EXPECT_EQ(back.KeyValue(key).StringValue(), name);
      EXPECT_EQ(back.KeyValue("/Outer's <dict>/" + key).StringValue(), name);
    }
    // A key found is written in place: no second key of the same name.
    back.Key("k0 Anna's iPhone") = "again";
    EXPECT_EQ(back.KeyValue("k0 Anna's iPhone").StringValue(), "again");
    EXPECT_EQ(back.xmlplist->XQL("/plist/dict/key")->Length(), static_cast<int>(kNames.size()) + 1);
  }
}

// A binary list of another writer (plistlib: ASCII strings where a text is ASCII, UTF-16 where
// not) reads as that writer wrote it, every text of it whichever form it took; the program writes
// it back, in either form, as it read it.
TEST_F(WrittenTextsTest, ABinaryListOfAnotherWriterReadsAndIsWrittenBackAsItWas) {
  if (!HavePython()) GTEST_SKIP() << "python3 with plistlib is not available";
  static const char* const kWrite = R"PY(
import plistlib, sys
names = [bytes.fromhex(h).decode("utf-8") for h in sys.argv[2:]]
d = {}
for i, n in enumerate(names):
    k = "k%d %s" % (i, n)
    d[k] = n
    d.setdefault("Outer's <dict>", {})[k] = n
with open(sys.argv[1], "wb") as f:
    plistlib.dump(d, f, fmt=plistlib.FMT_BINARY)
)PY";
  const auto folder = Sandbox::NewFolder("theirs");
  const std::string theirs = (folder / "theirs.bin").string();
  std::vector<std::string> arguments{theirs};
  for (const std::string& name : kNames) {
    std::string hex;
    static const char* const kDigits = "0123456789abcdef";
    for (const unsigned char c : name) {
      hex.push_back(kDigits[c >> 4]);
      hex.push_back(kDigits[c & 15]);
    }
    arguments.push_back(hex);
  }
  std::string output;
  ASSERT_EQ(RunPython(kWrite, arguments, output), 0) << output;

  bplist list(FolderItem::FromPath(theirs), false);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE(kNames[i]);
    const std::string key = "k" + std::to_string(i) + " " + kNames[i];
    EXPECT_EQ(list.KeyValue(key).StringValue(), kNames[i]);
    EXPECT_EQ(list.KeyValue("/Outer's <dict>/" + key).StringValue(), kNames[i]);
  }
  const std::string binary = (folder / "again.bin").string();
  const std::string xml = (folder / "again.xml").string();
  list.Save(FolderItem::FromPath(binary), true);
  ASSERT_EQ(list.Error, 0);
  list.Save(FolderItem::FromPath(xml), false);
  ASSERT_EQ(list.Error, 0);
  const std::map<std::string, std::vector<std::string>> dumped = Dump({binary, xml});
  for (const std::string& file : {binary, xml}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(dumped.count(file));
    EXPECT_EQ(dumped.at(file), Expected());
  }
}

// A list written before texts were written as given holds "&amp;apos;" (the escaped form with its
// ampersand escaped again): the program still shows the apostrophe and finds such keys, and a
// save writes the text as it was meant.
TEST_F(WrittenTextsTest, ListsWrittenBeforeReadAsTheyWereMeant) {
  const FolderItemPtr file = WriteTo(
      "Info.plist", XmlPlist("<dict><key>Display Name</key><string>Anna&amp;apos;s &amp;lt;iPhone&amp;gt; "
                             "&amp;quot;4&amp;quot;Z</string><key>it&amp;apos;s</key><string>x</string>"
                             "<key>Tom &amp; Jerry</key><string>R&amp;D</string></dict>"));
  bplist list(file, false);
  EXPECT_EQ(list.KeyValue("Display Name").StringValue(), "Anna's <iPhone> \"4\"Z");
  EXPECT_EQ(list.KeyValue("it's").StringValue(), "x");
  EXPECT_EQ(list.KeyValue("Tom & Jerry").StringValue(), "R&D");
  list.Key("Product Version") = "4.2.1";
  list.Save();
  ASSERT_EQ(list.Error, 0);
  const std::string written = ReadFile(file->NativePath());
  EXPECT_NE(written.find("<string>Anna's &lt;iPhone&gt; \"4\"Z</string>"), std::string::npos) << written;
  EXPECT_NE(written.find("<key>it's</key>"), std::string::npos) << written;
  EXPECT_EQ(list.KeyValue("Display Name").StringValue(), "Anna's <iPhone> \"4\"Z");
  EXPECT_EQ(list.KeyValue("it's").StringValue(), "x");
}

// A document parsed from XML text holds the characters as they are; a key path finds its keys as
// it finds the ones key assignment made, and writes to them in place.
TEST_F(WrittenTextsTest, KeyPathsFindKeysInEitherForm) {
  auto parsed = FromXml(
      "<plist version=\"1.0\"><dict><key>it's &lt;a&gt;</key><dict><key>\"q\"</key><string>v</string>"
      "</dict></dict></plist>");
  EXPECT_EQ(parsed->KeyValue("it's <a>/\"q\"").StringValue(), "v");
  parsed->Key("it's <a>/\"q\"") = "w";
  parsed->Key("it's <a>/new's") = "n";
  EXPECT_EQ(parsed->KeyValue("it's <a>/\"q\"").StringValue(), "w");
  EXPECT_EQ(parsed->KeyValue("it's <a>/new's").StringValue(), "n");
  EXPECT_EQ(parsed->xmlplist->XQL("//key")->Length(), 3);

  // A path holding an escape as text names that text, not the character: it does not find a key
  // whose text is the character.
  EXPECT_EQ(parsed->KeyValue("it&apos;s <a>/\"q\"").StringValue(), bplist::kNotFound);
}

}  // namespace
}  // namespace qrv::test
