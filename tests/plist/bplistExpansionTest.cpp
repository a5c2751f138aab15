// Small files that would cost gigabytes: lists that expand far beyond their own size, XML lists
// whose attributes make the parser work in the square of their number, and files no property list
// is as large as.
#include <unistd.h>

#include <chrono>

#include "PlistTestSupport.h"

namespace qrv::test {
namespace {

class ExpansionTest : public PlistTest {};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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
    const auto start = std::chrono::steady_clock::now();
    TestPlist list(std::make_shared<BinaryStream>(bytes));
    EXPECT_EQ(list.xmlplist != nullptr, c.reads);
    EXPECT_EQ(LoggedStarting("bplist.readpliststream malformed data"), !c.reads);
    // Refused at the array's count, before its members are read.
    if (!c.reads) {
      EXPECT_LT(SecondsSince(start), 1.0);
    }
  }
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
    const auto start = std::chrono::steady_clock::now();
    TestPlist fromFile(WriteTo("attributes.plist", c.text), false);
    EXPECT_EQ(fromFile.xmlplist != nullptr, c.reads);
    TestPlist fromStream(std::make_shared<BinaryStream>(c.text));
    EXPECT_EQ(fromStream.xmlplist != nullptr, c.reads);
    EXPECT_LT(SecondsSince(start), 2.0);
  }
}

TEST_F(ExpansionTest, AFileLargerThanAnyPropertyListIsNotRead) {
  // Sparse: it claims its size but takes no room on the disk.
  const FolderItemPtr file = WriteTo("Info.plist", "<plist version=\"1.0\"><dict/></plist>");
  ASSERT_EQ(::truncate(file->NativePath().c_str(), (std::int64_t{256} << 20) + 1), 0);
  const auto start = std::chrono::steady_clock::now();
  TestPlist list(file, false);
  EXPECT_FALSE(list.xmlplist);
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_TRUE(LoggedStarting("bplist: " + file->NativePath() + " is 268435457 bytes"));
  // A list of a sane size next to it still reads.
  TestPlist small(WriteTo("Info.plist", "<plist version=\"1.0\"><dict/></plist>"), false);
  EXPECT_TRUE(small.xmlplist);
}

}  // namespace
}  // namespace qrv::test
