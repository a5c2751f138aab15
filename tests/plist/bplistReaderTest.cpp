#include "PlistTestSupport.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "platform/time/Date.h"
#include "plist/bplistReader.h"

namespace qrv::test {
namespace {

std::string Double(double value) { return BigEndian(std::bit_cast<std::uint64_t>(value), 8); }

class ReaderTest : public PlistTest {
protected:
  // Reads a list whose root is an array holding object 1.
  std::string ReadOne(const std::string& object) { return Read({Bytes({0xA1, 1}), object}); }
  std::string Read(const std::vector<std::string>& objects, int refSize = 1) {
    auto list = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(BinaryPlist(objects, refSize)));
    return Markup(*list);
  }
  static std::string InArray(const std::string& markup) {
    return "<plist version=\"1.0\"><array>" + markup + "</array></plist>";
  }
};

TEST_F(ReaderTest, ObjectKinds) {
  struct Case {
    std::string object;
    std::string markup;
  } cases[] = {
      {Bytes({0x08}), "<false/>"},
      {Bytes({0x09}), "<true/>"},
      {Bytes({0x00}), "<true/>"},
      {Bytes({0x0F}), "<true/>"},
      {Bytes({0x10, 0xFF}), "<integer>255</integer>"},
      {Bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF}), "<integer>4294967295</integer>"},
      {Bytes({0x13}) + BigEndian(5, 8), "<integer>5</integer>"},
      {Bytes({0x13}) + BigEndian(~0ull, 8), "<integer>-1</integer>"},
      {Bytes({0x13, 0x80}) + BigEndian(0, 7), "<integer>-9223372036854775808</integer>"},
      {Bytes({0x14}) + BigEndian(0, 8) + BigEndian(~0ull, 8), "<integer>18446744073709551615</integer>"},
      {Bytes({0x22, 0x3F, 0xC0, 0, 0}), "<real>1.5</real>"},
      {Bytes({0x23}) + Double(0.1), "<real>0.1</real>"},
      {Bytes({0x33}) + Double(0), "<date>2001-01-01T00:00:00Z</date>"},
      {Bytes({0x33}) + Double(86400), "<date>2001-01-02T00:00:00Z</date>"},
      {Bytes({0x33}) + Double(-1), "<date>2000-12-31T23:59:59Z</date>"},
      {Bytes({0x33}) + Double(-0.5), "<date>2000-12-31T23:59:59Z</date>"},
      {Bytes({0x33}) + Double(-3124224000.0), "<date>1902-01-01T00:00:00Z</date>"},
      {Bytes({0x80, 0x07}), "<dict><key>CF$UID</key><integer>7</integer></dict>"},
      {Bytes({0xC1, 0x00}), "<string>hlvBPlistClass: Unimplemented Node Type (1100)</string>"},
      {Bytes({0x5E}) + "abcdefghijklmn", "<string>abcdefghijklmn</string>"},
      {Bytes({0x5F, 0x10, 0x0F}) + "abcdefghijklmno", "<string>abcdefghijklmno</string>"},
      {Bytes({0x5F, 0x13}) + BigEndian(3, 8) + "abc", "<string>abc</string>"},       // 8-byte count
      {Bytes({0x53}) + "a<b", "<string>a&amp;lt;b</string>"},                        // held escaped
      {Bytes({0x63, 0, 'a', 0, '<', 0, 'b'}), "<string>a&amp;lt;b</string>"},        // escaped too
      {Bytes({0x62, 0xD8, 0x3D, 0xDE, 0x00}), "<string>\xF0\x9F\x98\x80</string>"},  // a surrogate pair
      {Bytes({0x61, 0xD8, 0x3D}), "<string>\xEF\xBF\xBD</string>"},                  // a lone surrogate
      {Bytes({0x53, 'a', '\r', 'b'}), "<string>a&#13;b</string>"},
      {Bytes({0x52, ' ', '\n'}), "<string> \n</string>"},
      {Bytes({0x53, 'a', 0x01, 'b'}),
       "<string>a\x01"
       "b</string>"},                                         // no XML text can hold it
      {Bytes({0x53, 'a', 0x00, 'b'}), "<string>a</string>"},  // a text ends at a NUL
      {Bytes({0x53, 0x00, 'a', 'b'}), "<string></string>"},
      {Bytes({0x43, 0, 1, 2}), "<data>AAEC\n</data>"},
      {Bytes({0x40}), "<data>\n</data>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadOne(c.object), InArray(c.markup)) << ::testing::PrintToString(c.object);
  }
}

// Dates whose year has four digits are read, year 0 too (the "distant past" that lists write for
// a date never set is 0000-12-30), and each reads back as the same date: through Key, and through
// the binary form written again. The first and last seconds of years 0 and 9999 bound them.
TEST_F(ReaderTest, DatesOfYearsZeroTo9999ReadAndWriteBack) {
  struct Case {
    double seconds;
    std::string text;
    double written;  // the seconds written back: whole ones
    int year;
  } cases[] = {
      {-63114076800.0, "0000-12-30T00:00:00Z", -63114076800.0, 0},
      {-63145526400.0, "0000-01-01T00:00:00Z", -63145526400.0, 0},
      {-63113904001.0, "0000-12-31T23:59:59Z", -63113904001.0, 0},
      {-63113904000.0, "0001-01-01T00:00:00Z", -63113904000.0, 1},
      {-63113903999.5, "0001-01-01T00:00:00Z", -63113904000.0, 1},
      {63113904000.0, "4001-01-01T00:00:00Z", 63113904000.0, 4001},  // the "distant future"
      {252423993599.9, "9999-12-31T23:59:59Z", 252423993599.0, 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto list = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(
        BinaryPlist({Bytes({0xD1, 1, 2}), Bytes({0x51, 'd'}), Bytes({0x33}) + Double(c.seconds)})));
    ASSERT_TRUE(list->xmlplist);
    EXPECT_EQ(Markup(*list),
              "<plist version=\"1.0\"><dict><key>d</key><date>" + c.text + "</date></dict></plist>");
    const std::shared_ptr<Date> date = list->Key("/d", false).DateValue();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->Year(), c.year);

    const std::string again = list->AsBinary()->Bytes();
    EXPECT_NE(again.find(Bytes({0x33}) + Double(c.written)), std::string::npos);
    auto back = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(again));
    EXPECT_EQ(Markup(*back), Markup(*list));
  }
}

TEST_F(ReaderTest, ContainersAndTheTopObject) {
  // {"k": [1, "k"]}, read from object 0 although the trailer names object 3 as the top.
  std::vector<std::string> objects = {Bytes({0xD1, 1, 2}), Bytes({0x51, 'k'}), Bytes({0xA2, 3, 1}),
                                      Bytes({0x10, 1})};
  auto list = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(BinaryPlist(objects, 1, 1, 3)));
  EXPECT_EQ(Markup(*list),
            "<plist version=\"1.0\"><dict><key>k</key><array><integer>1</integer><string>k</string>"
            "</array></dict></plist>");
  EXPECT_TRUE(list->IsBinary);
  EXPECT_EQ(list->objectcount, 4);

  // Two-byte references, and a dictionary of 15 pairs with its count in an integer object.
  std::vector<std::string> wide = {Bytes({0xDF, 0x10, 0x0F})};
  for (int i = 0; i < 15; ++i) wide[0] += BigEndian(1 + i, 2);
  for (int i = 0; i < 15; ++i) wide[0] += BigEndian(16, 2);
  for (int i = 0; i < 15; ++i) wide.push_back(Bytes({0x51, 'a' + i}));
  wide.push_back(Bytes({0x09}));
  const std::string markup = Read(wide, 2);
  EXPECT_NE(markup.find("<key>a</key><true/><key>b</key><true/>"), std::string::npos);
  EXPECT_NE(markup.find("<key>o</key><true/></dict>"), std::string::npos);
}

// Writers store a value once and refer to it from every place it stands; each place still gets
// an element of its own, which a change through one key leaves the others untouched.
TEST_F(ReaderTest, SharedObjectsGiveIndependentElements) {
  const std::string longKey = "com.example.settings.LastOpened";
  const std::string longText = "a <long> text that many values share";
  // {longKey: S, "List": [S, S, 7, U, U, D, D], "Inner": {longKey: S, "n": 7}}, U a UTF-16 text
  // and D data
  std::vector<std::string> objects = {Bytes({0xD3, 1, 2, 3, 4, 5, 6}),
                                      Bytes({0x5F, 0x10, static_cast<int>(longKey.size())}) + longKey,
                                      Bytes({0x54}) + "List",
                                      Bytes({0x55}) + "Inner",
                                      Bytes({0x5F, 0x10, static_cast<int>(longText.size())}) + longText,
                                      Bytes({0xA7, 4, 4, 8, 9, 9, 10, 10}),
                                      Bytes({0xD2, 1, 7, 4, 8}),
                                      Bytes({0x51, 'n'}),
                                      Bytes({0x10, 7}),
                                      Bytes({0x6F, 0x10, 18})};
  for (int c : {0xE9, int{'t'}, 0xE9}) objects.back() += BigEndian(c, 2);
  for (int i = 0; i < 15; ++i) objects.back() += BigEndian('x', 2);
  objects.push_back(Bytes({0x44}) + "abcd");
  const std::string unicodeText = "\xC3\xA9t\xC3\xA9" + std::string(15, 'x');
  auto list = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(BinaryPlist(objects)));
  const std::string stored = "a &lt;long&gt; text that many values share";           // held escaped
  const std::string escaped = "a &amp;lt;long&amp;gt; text that many values share";  // as markup
  EXPECT_EQ(Markup(*list),
            "<plist version=\"1.0\"><dict><key>" + longKey + "</key><string>" + escaped +
                "</string>"
                "<key>List</key><array><string>" +
                escaped + "</string><string>" + escaped + "</string><integer>7</integer><string>" +
                unicodeText + "</string><string>" + unicodeText +
                "</string><data>YWJjZA==\n</data><data>YWJjZA==\n</data></array><key>Inner</key><dict><key>" +
                longKey + "</key><string>" + escaped +
                "</string><key>n</key><integer>7</integer></dict></dict></plist>");

  list->Key("/" + longKey) = std::string("changed");
  list->Key("/Inner/n") = 8;
  EXPECT_TRUE(list->Key("/" + longKey) == "changed");
  EXPECT_TRUE(list->Key("/Inner/" + longKey) == longText);
  EXPECT_EQ(list->xmlplist->XQL("//key[text()='" + longKey + "']")->Length(), 2);
  EXPECT_EQ(list->xmlplist->XQL("/plist/dict/dict/integer")->Item(0)->Value(), "8");
  EXPECT_EQ(list->xmlplist->XQL("/plist/dict/array/integer")->Item(0)->Value(), "7");
  EXPECT_EQ(list->xmlplist->XQL("/plist/dict/array/string[2]")->Item(0)->Value(), stored);
  EXPECT_EQ(list->xmlplist->XQL("/plist/dict/array/string[4]")->Item(0)->Value(), unicodeText);

  // Written back, the list reads the same again.
  BinaryStreamPtr binary = list->AsBinary();
  binary->Position(0);
  TestPlist again(binary);
  EXPECT_EQ(Markup(again), Markup(*list));
}

// Keyed archives refer to one UID object from every place that names the same archived object:
// a thousand one-byte references give a thousand three-element UID dictionaries.
TEST_F(ReaderTest, OneUidReferredToFromEveryElement) {
  std::string refs;
  for (int i = 0; i < 1000; ++i) refs += Bytes({3});
  // {"$objects": [UID(1)] * 1000}
  const std::string bytes = BinaryPlist({Bytes({0xD1, 1, 2}), Bytes({0x58}) + "$objects",
                                         Bytes({0xAF, 0x11, 0x03, 0xE8}) + refs, Bytes({0x80, 0x01})},
                                        1, 2);
  ASSERT_LT(bytes.size(), 1100u);
  auto list = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(bytes));
  std::string uids;
  for (int i = 0; i < 1000; ++i) uids += "<dict><key>CF$UID</key><integer>1</integer></dict>";
  EXPECT_EQ(Markup(*list),
            "<plist version=\"1.0\"><dict><key>$objects</key><array>" + uids + "</array></dict></plist>");
  EXPECT_FALSE(LoggedStarting("bplist.readpliststream malformed data"));
}

TEST_F(ReaderTest, MalformedInputLeavesNoDocument) {
  std::string chain;  // 300 arrays, each holding the next
  std::vector<std::string> deep;
  for (int i = 0; i < 300; ++i) deep.push_back(Bytes({0xA1}) + BigEndian(i + 1, 2));
  deep.push_back(Bytes({0x09}));
  std::vector<std::string> bomb;  // 40 arrays, each holding the next one twice: 2^40 elements
  for (int i = 0; i < 40; ++i) bomb.push_back(Bytes({0xA2, i + 1, i + 1}));
  bomb.push_back(Bytes({0x09}));
  std::string truncatedTable = BinaryPlist({Bytes({0x09})});
  truncatedTable[truncatedTable.size() - 1] = static_cast<char>(0xF0);  // table start far away
  std::string hugeCount = BinaryPlist({Bytes({0xA1, 1}), Bytes({0x09})});
  hugeCount.replace(hugeCount.size() - 24, 8, BigEndian(1ull << 60, 8));
  // One object more than the table holds: its entry would be the trailer's first byte.
  std::string tableIntoTrailer = BinaryPlist({Bytes({0xA1, 1}), Bytes({0x09})});
  tableIntoTrailer.replace(tableIntoTrailer.size() - 24, 8, BigEndian(3, 8));
  // Two table entries naming the one object byte there is.
  const std::string oneByteTwoObjects = "bplist00" + Bytes({0x09, 8, 8, 0, 0, 0, 0, 0, 0, 1, 1}) +
                                        BigEndian(2, 8) + BigEndian(0, 8) + BigEndian(9, 8);

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no objects", BinaryPlist({})},
      {"shorter than a trailer", "bplist00" + std::string(10, '\0')},
      {"reference past the count", BinaryPlist({Bytes({0xA1, 5}), Bytes({0x09})})},
      {"object offset past the end", BinaryPlist({Bytes({0x09})}, 1, 1).replace(9, 1, Bytes({0x7F}))},
      {"offset table past the end", truncatedTable},
      {"object count beyond the input", hugeCount},
      {"offset table running into the trailer", tableIntoTrailer},
      {"more objects than bytes before the table", oneByteTwoObjects},
      {"array holding itself", BinaryPlist({Bytes({0xA1, 0})})},
      {"arrays holding each other", BinaryPlist({Bytes({0xA1, 1}), Bytes({0xA1, 0})})},
      {"a key twice in one dict",
       BinaryPlist({Bytes({0xD2, 1, 1, 2, 2}), Bytes({0x51, 'k'}), Bytes({0x09})})},
      {"a dict as a key", BinaryPlist({Bytes({0xD1, 0, 1}), Bytes({0x09})})},
      {"nesting 300 deep", BinaryPlist(deep, 2, 2)},
      {"shared containers", BinaryPlist(bomb)},
      {"string past the end", BinaryPlist({Bytes({0x5F, 0x12, 0x7F, 0xFF, 0xFF, 0xFF, 'a'})})},
      {"unicode past the end", BinaryPlist({Bytes({0x6F, 0x13, 0x40, 0, 0, 0, 0, 0, 0, 0})})},
      {"data past the end", BinaryPlist({Bytes({0x4F, 0x11, 0x10, 0x00})})},
      {"array count past the end", BinaryPlist({Bytes({0xAF, 0x12, 0x10, 0, 0, 0})})},
      {"a count that is no integer", BinaryPlist({Bytes({0x5F, 0x23, 0, 0, 0, 0, 0, 0, 0, 0})})},
      {"integer wider than 16 bytes", BinaryPlist({Bytes({0x15, 0})})},
      {"date not a number", BinaryPlist({Bytes({0x33}) + BigEndian(0x7FF8000000000000ull, 8)})},
      // Dates no four-digit year can hold: the file is refused with the reason, never misread.
      {"date a second before year 0", BinaryPlist({Bytes({0x33}) + Double(-63145526400.5)})},
      {"date in year -1", BinaryPlist({Bytes({0x33}) + Double(-63145526400.0 - 86400.0)})},
      {"date in year 10000", BinaryPlist({Bytes({0x33}) + Double(252423993600.0)})},
      {"date at the largest double",
       BinaryPlist({Bytes({0x33}) + Double(std::numeric_limits<double>::max())})},
      {"date at the lowest double",
       BinaryPlist({Bytes({0x33}) + Double(std::numeric_limits<double>::lowest())})},
      {"date at infinity", BinaryPlist({Bytes({0x33}) + Double(std::numeric_limits<double>::infinity())})},
      {"date at minus infinity",
       BinaryPlist({Bytes({0x33}) + Double(-std::numeric_limits<double>::infinity())})},
      {"reference width 0", BinaryPlist({Bytes({0x09})}, 0)},
  };
  for (const Case& c : cases) {
    lines.clear();
    auto list = std::make_shared<TestPlist>(std::make_shared<BinaryStream>(c.bytes));
    EXPECT_FALSE(list->xmlplist) << c.what;
    EXPECT_FALSE(list->IsBinary) << c.what;
    EXPECT_TRUE(Logged("bplist.readpliststream malformed data @")) << c.what;
    // The next line says why, so that a log of a bad list can be read without a debugger.
    const auto line = std::find(lines.begin(), lines.end(), "bplist.readpliststream malformed data @");
    ASSERT_NE(line, lines.end()) << c.what;
    ASSERT_NE(line + 1, lines.end()) << c.what;
    EXPECT_TRUE(line[1].starts_with("  reason: ") && line[1].size() > 10) << c.what << ": " << line[1];
  }

  // The line names the file a list came from.
  const FolderItemPtr file = WriteTo("bad.plist", BinaryPlist({Bytes({0xA1, 0})}));
  lines.clear();
  TestPlist fromFile(file, false);
  EXPECT_FALSE(fromFile.xmlplist);
  EXPECT_TRUE(fromFile.IsBinary);
  EXPECT_TRUE(Logged("bplist.readpliststream malformed data @" + file->NativePath()));
}

// The trailer's object count sizes what the reader keeps per object: it must fit the file before
// anything is sized by it. The files are sparse: gigabytes that take no room on the disk.
TEST_F(ReaderTest, AClaimedObjectCountMustFitTheFileBeforeItIsUsed) {
  constexpr std::uint64_t kTrailer = 32;
  constexpr std::uint64_t kMany = std::uint64_t{1} << 38;
  constexpr std::uint64_t kBeyondElements = bplistReader::kMaxElements + 1;
  struct Case {
    const char* what;
    std::uint64_t fileBytes;
    std::uint64_t count;
    std::uint64_t tableStart;
  } cases[] = {
      // The table fills the file up to the trailer, but leaves no byte for the objects.
      {"2^38 objects in a file of 256 GiB", 8 + kMany + kTrailer, kMany, 8},
      // Room for the table and a byte per object, but more objects than a document may hold.
      {"more objects than a document holds", 8 + 2 * kBeyondElements + kTrailer, kBeyondElements,
       8 + kBeyondElements},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    const std::filesystem::path path = Sandbox::NewFolder("claims") / "record.mdbackup";
    WriteListClaimingObjects(path, c.fileBytes, c.count, c.tableStart);
    TestPlist list(File(path), true);
    EXPECT_FALSE(list.xmlplist);
    const auto line =
        std::find(lines.begin(), lines.end(), "bplist.readpliststream malformed data @" + path.string());
    ASSERT_NE(line, lines.end());
    ASSERT_NE(line + 1, lines.end());
    EXPECT_EQ(line[1], "  reason: more objects than the list has room for");
  }
}

TEST_F(ReaderTest, SkippedDataIsReadLaterFromTheFile) {
  std::string content(5000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  // {"Data": <5000 bytes>, "List": [<3 bytes>, "after"], "Tail": <2 bytes>}
  std::vector<std::string> objects = {Bytes({0xD3, 1, 2, 3, 4, 5, 8}),
                                      Bytes({0x54}) + "Data",
                                      Bytes({0x54}) + "List",
                                      Bytes({0x54}) + "Tail",
                                      Bytes({0x4F, 0x11, 0x13, 0x88}) + content,
                                      Bytes({0xA2, 6, 7}),
                                      Bytes({0x43, 'x', 'y', 'z'}),
                                      Bytes({0x55}) + "after",
                                      Bytes({0x42, 'p', 'q'})};
  const std::string bytes = BinaryPlist(objects, 1, 2);
  const FolderItemPtr file = WriteTo("record.mdbackup", bytes);

  TestPlist skipped(file, true);
  ASSERT_TRUE(skipped.xmlplist);
  const std::string tailText = Markup(skipped);
  const std::size_t dataAt = bytes.find(content);
  EXPECT_NE(tailText.find("<key>Data</key><string>" + std::to_string(dataAt) +
                          "/5000/hlvBPlistClass: SkipData flag Set. Position and Length given.</string>"),
            std::string::npos)
      << tailText;
  EXPECT_NE(tailText.find("/3/hlvBPlistClass: SkipData flag Set. Position and Length given.</string>"
                          "<string>after</string></array>"),
            std::string::npos);
  // The data object read last is the one the stream gives.
  EXPECT_EQ(skipped.private_mdbdata()->Read(100), "pq");

  // Read once more with data: the held stream is read again.
  skipped.skipdata = false;
  skipped.readPlistStream();
  ASSERT_TRUE(skipped.xmlplist);
  auto data = skipped.Key("Data", false).As<BinaryStream>();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->Read(10000), content);

  // Each data object names its own bytes, a short one too.
  TestPlist single(WriteTo("short.plist", BinaryPlist({Bytes({0xA1, 1}), Bytes({0x43, 'x', 'y', 'z'})})),
                   true);
  EXPECT_EQ(single.private_mdbdata()->Read(10), "xyz");
  EXPECT_EQ(bplist().private_mdbdata()->Length(), 0);
}

TEST_F(ReaderTest, LargeRecordIsReadWithoutHoldingIt) {
  // A record holding a whole backed-up file: larger than what the reader takes into memory, so
  // it is read object by object from the file.
  const std::string content(65 << 20, 'c');
  std::vector<std::string> objects = {
      Bytes({0xD2, 1, 2, 3, 4}), Bytes({0x54}) + "Data", Bytes({0x54}) + "Path",
      Bytes({0x4F, 0x12}) + BigEndian(content.size(), 4) + content, Bytes({0x5B}) + "Media/a.jpg"};
  const FolderItemPtr file = WriteTo("big.mdbackup", BinaryPlist(objects, 1, 4));
  TestPlist record(file, true);
  ASSERT_TRUE(record.xmlplist);
  EXPECT_EQ(record.Key("Path", false).StringValue(), "Media/a.jpg");
  EXPECT_EQ(record.Key("Data", false).StringValue(),
            "29/68157440/hlvBPlistClass: SkipData flag Set. Position and Length given.");
  EXPECT_EQ(record.private_mdbdata()->Length(), static_cast<std::int64_t>(content.size()));
}

// Skipped data is read whole when it is asked for: the bytes are checked against the file as it is
// then and against the bound of what is read whole, before a byte is read. The large value is a
// hole of the file, so it costs the test no disk and, refused, no memory.
TEST_F(ReaderTest, SkippedDataReadLaterIsBoundedAndMustLieInItsFile) {
  struct Case {
    const char* what;
    std::uint64_t valueBytes;
    std::uint64_t cutTo;  // the file's length when the data is read; 0: as written
    std::string reason;
  } cases[] = {
      {"a value of one byte more than is read whole", bplist::kMaxPlistFileBytes + 1, 0,
       "a data value of " + std::to_string(bplist::kMaxPlistFileBytes + 1) +
           " bytes, more than is read whole"},
      {"a file cut short since it was read", 5000, 1000, "lies outside its file of 1000 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path path = Sandbox::NewFolder("skipped") / "record.mdbackup";
    WriteListWithDataHole(path, {{"Path", "Media/a.mov"}}, "Data", c.valueBytes);
    TestPlist record(File(path), true);
    ASSERT_TRUE(record.xmlplist);
    EXPECT_EQ(record.Key("Path", false).StringValue(), "Media/a.mov");
    if (c.cutTo != 0) std::filesystem::resize_file(path, c.cutTo);
    try {
      const BinaryStreamPtr data = record.private_mdbdata();
      ADD_FAILURE() << "read " << (data ? data->Length() : -1) << " bytes";
    } catch (const UnsupportedFormatException& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qrv::test
