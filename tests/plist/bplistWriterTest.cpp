/*
 * Builds lists from small XML snippets, writes them with AsBinary and compares the bytes with
 * hand-worked ones, then reads a mixed list back. The output is an 8-byte header, the objects, an
 * offset table and a 32-byte trailer; Objects cuts out the second part, so a test can ignore the
 * rest. Values that cannot be converted make AsBinary throw, while an unknown element is reported
 * and replaced by a text.
 */
#include "PlistTestSupport.h"

#include <bit>

#include "log/MessageBoxServices.h"

namespace qrv::test {
namespace {

class WriterTest : public PlistTest {
protected:
  static std::shared_ptr<bplist> List(const std::string& root) {
    return FromXml("<plist version=\"1.0\">" + root + "</plist>");
  }
  static std::string Binary(bplist& list) {
    BinaryStreamPtr stream = list.AsBinary();
    EXPECT_EQ(stream->Position(), stream->Length());
    return stream->Bytes();
  }
  // The bytes of the objects (between the header and the offset table).
  static std::string Objects(const std::string& root) {
    auto list = List(root);
    const std::string bytes = Binary(*list);
    std::uint64_t tableStart = 0;  // the trailer's last field
    // Folds the last eight bytes, high byte first. A table start of 31 gives substr(8, 23), the 23
    // object bytes after the header.
    for (std::size_t i = bytes.size() - 8; i < bytes.size(); ++i) {
      tableStart = (tableStart << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return bytes.substr(8, tableStart - 8);
  }
  static std::string Double(double value) { return BigEndian(std::bit_cast<std::uint64_t>(value), 8); }
};

TEST_F(WriterTest, ObjectBytes) {
  std::string pairs;
  // Fifteen is the first count that does not fit the marker's low four bits, where 15 means that
  // an integer with the count follows: 0xDF, then 0x10 0x0F.
  for (int i = 0; i < 15; ++i) pairs += "<key>k" + std::to_string(i) + "</key><true/>";
  // Many rows sit on the borders between encodings. Non-ASCII text becomes UTF-16 counted in
  // units, so one emoji gives 0x62 and four bytes. 255 takes one byte, 256 two and 65536 four; -1
  // takes eight, and a value above the signed 64-bit range sixteen. Dates are seconds from
  // 2001-01-01 UTC, so the next day is 86400 and earlier dates are negative.
  struct Case {
    std::string root;
    std::string bytes;  // the root object's bytes, or its start
    bool prefixOnly = false;
  } cases[] = {
      {"<dict/>", Bytes({0xD0})},
      {"<dict>" + pairs + "</dict>", Bytes({0xDF, 0x10, 0x0F, 1, 2}), true},
      {"<string>abcdefghijklmn</string>", Bytes({0x5E}) + "abcdefghijklmn"},
      {"<string>abcdefghijklmno</string>", Bytes({0x5F, 0x10, 0x0F}) + "abcdefghijklmno"},
      {"<string/>", Bytes({0x50})},
      {"<string>a<!--c-->b</string>", Bytes({0x50})},
      {"<string>\xC3\xA9</string>", Bytes({0x61, 0x00, 0xE9})},
      {"<string>\xF0\x9F\x98\x80</string>", Bytes({0x62, 0xD8, 0x3D, 0xDE, 0x00})},
      {"<string>a&amp;lt;b Bob&amp;apos;s</string>", Bytes({0x59}) + "a<b Bob's"},
      {"<integer>0</integer>", Bytes({0x10, 0x00})},
      {"<integer>255</integer>", Bytes({0x10, 0xFF})},
      {"<integer>256</integer>", Bytes({0x11, 0x01, 0x00})},
      {"<integer>65536</integer>", Bytes({0x12, 0x00, 0x01, 0x00, 0x00})},
      {"<integer>2147483647</integer>", Bytes({0x12, 0x7F, 0xFF, 0xFF, 0xFF})},
      {"<integer>-1</integer>", Bytes({0x13}) + BigEndian(~0ull, 8)},
      {"<integer>-9223372036854775808</integer>", Bytes({0x13, 0x80}) + BigEndian(0, 7)},
      {"<integer>9000000000</integer>", Bytes({0x13}) + BigEndian(9000000000ull, 8)},
      {"<integer>18446744073709551615</integer>", Bytes({0x14}) + BigEndian(0, 8) + BigEndian(~0ull, 8)},
      {"<real>1.5</real>", Bytes({0x23, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0})},
      {"<date>2001-01-02T00:00:00Z</date>", Bytes({0x33}) + Double(86400)},
      {"<date>2001-01-01T00:00:00Z</date>", Bytes({0x33}) + BigEndian(0, 8)},
      {"<date>1902-01-01T00:00:00Z</date>", Bytes({0x33}) + Double(-3124224000.0)},
      {"<data>AAEC</data>", Bytes({0x43, 0, 1, 2})},
      {"<data></data>", Bytes({0x40})},
      {"<true/>", Bytes({0x09})},
      {"<false/>", Bytes({0x08})},
  };
  for (const Case& c : cases) {
    const std::string got = Objects(c.root);
    if (c.prefixOnly) {
      EXPECT_EQ(got.substr(0, c.bytes.size()), c.bytes) << c.root;
    } else {
      EXPECT_EQ(got, c.bytes) << c.root;
    }
  }
}

TEST_F(WriterTest, NumberingLayoutAndTrailer) {
  auto list = List(
      "<dict><key>a</key><dict><key>x</key><integer>1</integer></dict>"
      "<key>b</key><array><integer>2</integer><integer>3</integer></array></dict>");
  // Numbers go level by level: root 0, keys a and b 1 and 2, their values 3 and 4, then x, 1, 2
  // and 3 as 5 to 8. A dictionary lists its key numbers before its value numbers. The root takes 5
  // bytes from offset 8, so object 1 starts at 13, and the table follows the last object at 31.
  const std::string expected = "bplist00" + Bytes({0xD2, 1, 2, 3,    4,   0x51, 'a', 0x51, 'b', 0xD1, 5, 6,
                                                   0xA2, 7, 8, 0x51, 'x', 0x10, 1,   0x10, 2,   0x10, 3}) +
                               Bytes({8, 13, 15, 17, 20, 23, 25, 27, 29}) + std::string(6, '\0') +
                               Bytes({1, 1}) + BigEndian(9, 8) + BigEndian(0, 8) + BigEndian(31, 8);
  EXPECT_EQ(Binary(*list), expected);
  // Numbering starts at 0, so this is the highest number given out, while the trailer counts 9
  // objects.
  EXPECT_EQ(list->objectcount, 8);
  // Numbering leaves nothing on the document, and a second write gives the same bytes.
  EXPECT_EQ(Markup(*list).find("UID"), std::string::npos);
  EXPECT_EQ(Binary(*list), expected);
}

TEST_F(WriterTest, ReferenceWidthFollowsTheObjectCount) {
  std::string elements;
  for (int i = 0; i < 255; ++i) elements += "<true/>";
  // Equal values are not shared, so with the array itself there are 256 objects and the highest
  // number, 255, still fits one byte. One more element needs number 256, and the references grow
  // to two bytes.
  EXPECT_EQ(Objects("<array>" + elements + "</array>").substr(0, 5), Bytes({0xAF, 0x10, 0xFF, 1, 2}));
  EXPECT_EQ(Objects("<array>" + elements + "<true/></array>").substr(0, 8),
            Bytes({0xAF, 0x11, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02}));
}

// The message boxes of the layers above, as the writer reaches them.
class RecordingBoxes final : public MessageBoxServices {
public:
  // The installed pointer reaches beyond this object, so the destructor clears it again; copying
  // is barred because a dying copy would clear it too early.
  RecordingBoxes() { MessageBoxServices::Install(this); }
  ~RecordingBoxes() override { MessageBoxServices::Install(nullptr); }
  RecordingBoxes(const RecordingBoxes&) = delete;
  RecordingBoxes& operator=(const RecordingBoxes&) = delete;
  void MsgBox(const std::string& text) override { boxes.push_back(text); }
  std::vector<std::string> boxes;
};

TEST_F(WriterTest, OddElementsAndFailures) {
  // An element of unknown kind is said in a message box (in the log where nothing shows boxes)
  // and written as a text saying so.
  auto odd = List("<array><foo/></array>");
  const std::string message = "hlvBPlist error Unhandled Type: 'foo'";
  EXPECT_NE(Binary(*odd).find(Bytes({0x5F, 0x10, static_cast<int>(message.size())}) + message),
            std::string::npos);
  EXPECT_TRUE(Logged(message));
  {
    RecordingBoxes shown;
    // The write above has already logged the message, so without clearing, the last check of this
    // block would fail.
    lines.clear();
    Binary(*odd);
    EXPECT_EQ(shown.boxes, std::vector<std::string>{message});
    EXPECT_FALSE(Logged(message));
  }

  for (const char* root :
       {"<integer/>", "<real/>", "<date/>", "<date>yesterday</date>", "<integer>1e30</integer>"}) {
    auto list = List(root);
    EXPECT_THROW(list->AsBinary(), UnsupportedFormatException) << root;
  }
}

TEST_F(WriterTest, WhatIsWrittenReadsBack) {
  bplist list;
  list.Key("/Name") = "Bob's <phone> & \xE2\x98\x8E";
  list.Key("/Numbers/n") = -5;
  list.Key("/Numbers/x") = 0.25;
  list.Key("/When") = list.Key_ChildNode(Variant("x"));
  list.Key("/Flag") = false;
  list.Key("/Blob") = std::make_shared<BinaryStream>(std::string(300, '\x01'));
  auto date = std::make_shared<Date>();
  date->GMTOffset(0);
  date->SQLDateTime("1999-12-31 23:59:59");
  // Overwrites the node stored under this key above, so the assignment has to replace an existing
  // entry with one of another kind.
  list.Key("/When") = date;

  auto back = std::make_shared<TestPlist>(list.AsBinary());
  ASSERT_TRUE(back->xmlplist);
  EXPECT_TRUE(back->Key("/Name") == "Bob's <phone> & \xE2\x98\x8E");
  EXPECT_TRUE(back->Key("/Numbers/n") == -5.0);
  EXPECT_TRUE(back->Key("/Numbers/x") == 0.25);
  EXPECT_TRUE(back->Key("/Flag") == false);
  EXPECT_EQ(back->Key("/When", false).DateValue()->SQLDateTime(), "1999-12-31 23:59:59");
  // Asking for more than the 300 bytes stored makes surplus bytes show up as a difference.
  EXPECT_EQ(back->Key("/Blob", false).As<BinaryStream>()->Read(1000), std::string(300, '\x01'));
}

}  // namespace
}  // namespace qrv::test
