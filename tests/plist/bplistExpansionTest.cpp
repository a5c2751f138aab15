// Small files that would cost gigabytes: lists that expand far beyond their own size, XML lists
// whose attributes make the parser work in the square of their number, and files no property list
// is as large as. Each is refused before the work it would cost: the tests tell so by the work
// done (the turns the reader hands out as it reads) or by the refusal's own reason, never by the
// time taken, which a loaded machine stretches.
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "PlistTestSupport.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Thread.h"

namespace qrv::test {
namespace {

class ExpansionTest : public PlistTest {};

// The turns a thread of its own gets while the counter lives. The reader hands the other threads a
// turn every few elements it reads, so the count tells how far a read went, at any speed.
class TurnCounter {
public:
  TurnCounter()
      : thread_(std::make_shared<Thread>([this] {
          for (;;) {
            ++turns_;
            Application::YieldToNextThread();
          }
        })) {
    thread_->Run();
  }
  ~TurnCounter() { thread_->Kill(); }
  TurnCounter(const TurnCounter&) = delete;
  TurnCounter& operator=(const TurnCounter&) = delete;

  int Turns() const { return turns_; }

private:
  int turns_ = 0;
  std::shared_ptr<Thread> thread_;
};

// The reason the log gives for a list refused for its attributes.
constexpr const char* kForeignAttributes =
    "  reason: an element carries attributes that property lists do not have";

// An array of `count` references to one short string: every reference is one more element, so
// the document grows with the references while the input stays one byte per reference (two with
// two-byte references).
std::string SharedStringArray(std::uint64_t count) {
  std::string refs(count, '\x01');
  std::string header = Bytes({0xAF, 0x13}) + BigEndian(count, 8);
  return BinaryPlist({header + refs, Bytes({0x51, 'x'})}, 1, 4);
}

TEST_F(ExpansionTest, WhatAListExpandsToIsBoundByItsSize) {
  // Beyond the small-list allowance a list holds at most one element per two bytes of its input:
  // within that it reads, beyond it it is refused, quickly and without the memory.
  struct Case {
    std::uint64_t references;
    bool reads;
  } cases[] = {{1000, true}, {70000, true}, {200000, false}, {1000000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.references);
    lines.clear();
    const std::string bytes = SharedStringArray(c.references);
    const TurnCounter counter;
    TestPlist list(std::make_shared<BinaryStream>(bytes));
    EXPECT_EQ(list.xmlplist != nullptr, c.reads);
    EXPECT_EQ(LoggedStarting("bplist.readpliststream malformed data"), !c.reads);
    // Refused at the array's count, before its members are read: no turn was handed out for them.
    // A list that reads hands out turns as it reads its members; a refused one read until its
    // budget ran out would have handed out thousands.
    if (c.reads) {
      EXPECT_GT(counter.Turns(), 0);
    } else {
      EXPECT_LE(counter.Turns(), 1);
    }
  }
}

// An array of references to one long string: few elements, but every element is the whole string
// again once the list is saved, copied or shown. The expanded size in bytes is bound by the input's
// size, whether the list is opened with its data or without (records, manifests), from a file or
// from a stream; the same shape with a short string reads.
TEST_F(ExpansionTest, ASmallListThatExpandsToHundredsOfMegabytesIsRefused) {
  struct Case {
    std::uint64_t references;
    std::size_t stringBytes;
    bool reads;
  } cases[] = {{1000, 10000, false}, {65536, 10000, false}, {1000, 10, true}, {65536, 10, true}};
  for (const Case& c : cases) {
    const std::string bytes = SharedStringPlist(c.references, c.stringBytes, {{"Target Identifier", "x"}});
    if (c.references == 65536 && c.stringBytes == 10000) {
      EXPECT_LT(bytes.size(), 142000u) << "the shape of the hostile Info.plist: about 141 KB";
    }
    for (int open = 0; open < 3; ++open) {
      SCOPED_TRACE(std::to_string(c.references) + " references to " + std::to_string(c.stringBytes) +
                   " bytes, " +
                   (open == 0   ? "with data"
                    : open == 1 ? "without data"
                                : "a stream"));
      lines.clear();
      std::unique_ptr<TestPlist> list;
      if (open < 2) {
        list = std::make_unique<TestPlist>(WriteTo("Info.plist", bytes), open == 1);
      } else {
        list = std::make_unique<TestPlist>(std::make_shared<BinaryStream>(bytes));
      }
      EXPECT_EQ(list->xmlplist != nullptr, c.reads);
      EXPECT_EQ(LoggedStarting("bplist.readpliststream malformed data"), !c.reads);
      if (c.reads) {
        EXPECT_EQ(list->KeyValue("Target Identifier").StringValue(), "x");
      }
    }
  }
}

// Data values read with skipped data are only pointed at: a record that holds a large file expands
// to a few lines, and the rest of it is bound by its own bytes, not by the file's.
TEST_F(ExpansionTest, SkippedDataDoesNotWidenWhatTheRestMayExpandTo) {
  // A dictionary whose "Data" is 8 MB, read with skipped data, and whose "Shared" array refers 1,000
  // times to a string of 10,000 bytes: 10 MB of text from a list of 12 KB beside the data.
  const std::string big(8u << 20, 'd');
  const std::vector<std::string> objects = {
      Bytes({0xD2, 0x01, 0x02, 0x03, 0x04}),  // {"Data": 3, "Shared": 4}
      Bytes({0x54}) + "Data",
      Bytes({0x56}) + "Shared",
      Bytes({0x4F, 0x13}) + BigEndian(big.size(), 8) + big,
      [] {
        std::string array = Bytes({0xAF, 0x11}) + BigEndian(1000, 2);
        for (int i = 0; i < 1000; ++i) array += Bytes({0x05});
        return array;
      }(),
      Bytes({0x5F, 0x11}) + BigEndian(10000, 2) + std::string(10000, 'x'),
  };
  const std::string bytes = BinaryPlist(objects, 1, 4);
  TestPlist skipped(WriteTo("record.mdbackup", bytes), true);
  EXPECT_FALSE(skipped.xmlplist);
  EXPECT_TRUE(LoggedStarting("bplist.readpliststream malformed data"));

  // Without the shared array the same record reads, its data pointed at.
  const std::vector<std::string> plain = {Bytes({0xD1, 0x01, 0x02}), Bytes({0x54}) + "Data",
                                          Bytes({0x4F, 0x13}) + BigEndian(big.size(), 8) + big};
  TestPlist record(WriteTo("record.mdbackup", BinaryPlist(plain, 1, 4)), true);
  ASSERT_TRUE(record.xmlplist);
  EXPECT_TRUE(
      record.KeyValue("Data").StringValue().ends_with("SkipData flag Set. Position and Length given."));
}

TEST_F(ExpansionTest, XmlListsWithForeignAttributesAreRefusedBeforeParsing) {
  std::string many = "<plist version=\"1.0\"><dict";
  for (int i = 0; i < 5000; ++i) many += " a" + std::to_string(i) + "=\"v\"";
  many += "/></plist>";
  struct Case {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"thousands of attributes", many, false},
      {"one foreign attribute",
       "<plist version=\"1.0\"><dict><key>k</key><string id='x'>v</string></dict></plist>", false},
      {"four attributes",
       "<plist version=\"1.0\"><dict hash=\"1\" restore=\"Y\" version=\"2\" hash=\"3\"/></plist>", false},
      // What the program writes into its own file trees reads.
      {"marks of a file tree",
       "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><dict><key>a</key>"
       "<string hash=\"ab\" restore='Y'>x</string><!-- <b c=\"d\"> --><key>t</key>"
       "<string><![CDATA[<e f=\"g\">]]></string></dict></plist>",
       true},
      {"an attribute-like text", "<plist version=\"1.0\"><string>a id=\"x\" &gt;</string></plist>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lines.clear();
    TestPlist fromFile(WriteTo("attributes.plist", c.text), false);
    EXPECT_EQ(fromFile.xmlplist != nullptr, c.reads);
    TestPlist fromStream(std::make_shared<BinaryStream>(c.text));
    EXPECT_EQ(fromStream.xmlplist != nullptr, c.reads);
    // Refused by the look at the text before the parser is given it (the parser would take
    // thousands of attributes, at the square of their cost), from the file and from the stream.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kForeignAttributes), c.reads ? 0 : 2);
  }
}

TEST_F(ExpansionTest, AFileLargerThanAnyPropertyListIsNotRead) {
  // Sparse: it claims its size but takes no room on the disk.
  const FolderItemPtr file = WriteTo("Info.plist", "<plist version=\"1.0\"><dict/></plist>");
  ASSERT_EQ(::truncate(file->NativePath().c_str(), (std::int64_t{256} << 20) + 1), 0);
  TestPlist list(file, false);
  EXPECT_FALSE(list.xmlplist);
  // Refused by its size, before a byte of it is read.
  EXPECT_TRUE(LoggedStarting("bplist: " + file->NativePath() + " is 268435457 bytes"));
  // A list of a sane size next to it still reads.
  TestPlist small(WriteTo("Info.plist", "<plist version=\"1.0\"><dict/></plist>"), false);
  EXPECT_TRUE(small.xmlplist);
}

}  // namespace
}  // namespace qrv::test
