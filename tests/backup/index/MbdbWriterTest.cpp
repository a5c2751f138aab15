/*
 * Checks the writer of the backup index pair, Manifest.mbdb and Manifest.mbdx, in three ways. Its
 * bytes are compared with those of the fixtures' separate writer, so an error that writer and
 * reader share would still show. Records written to a folder are then read back through the index
 * entries, the look-up by name and the file tree's scan. Last come the refusals: records the
 * format cannot hold, records cut short and a folder that already has an index.
 */
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/MbdbRecord.h"
#include "backup/index/MbdbWriter.h"
#include "backup/index/mbdx_entry.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"

namespace qrv::test {
namespace {

// A record as the fixtures' own writer fills it (fixed mode, owner and times).
MbdbRecord AsFixtureWrites(const MbdbFile& file) {
  // The fixed values must match those the fixtures put into their bytes, because the comparison
  // below covers whole records; only the remaining fields come from the file.
  MbdbRecord record;
  record.domain = file.domain;
  record.path = file.path;
  record.linkTarget = file.linkTarget;
  record.dataHash = file.dataHash;
  record.mode = 0x81A4;
  record.inode = 12345;
  record.userId = 501;
  record.groupId = 501;
  record.modified = record.accessed = record.created = 300000000;
  record.size = file.size;
  record.protection = 4;
  return record;
}

TEST(MbdbWriter, WritesTheSameBytesAsTheFixturesIndependentWriter) {
  const std::vector<MbdbFile> files = {
      {"HomeDomain", "Library/SMS/sms.db", "", Sha1("x"), 4096},
      {"AppDomain-com.a-b", "Documents/Caf\xC3\xA9.txt", "", "", 1},
      {"MediaDomain", "Media/link", "/var/mobile/target", "", 0},
  };
  MbdbWriter writer;
  for (const MbdbFile& file : files) writer.Add(AsFixtureWrites(file));
  std::vector<std::uint32_t> offsets;
  // This comparison has to come first: MbdbBytes fills the offsets that MbdxBytes needs on the
  // next line.
  EXPECT_EQ(writer.RecordsBytes(), MbdbBytes(files, &offsets));
  EXPECT_EQ(writer.IndexBytes(), MbdxBytes(files, offsets));
  EXPECT_EQ(writer.Count(), 3u);
  EXPECT_EQ(MbdbWriter::DataFileName("HomeDomain", "Library/SMS/sms.db"), kSmsHash);
}

using MbdbWriterRoundTrip = IndexTest;

TEST_F(MbdbWriterRoundTrip, WhatIsWrittenReadsBackEqualThroughTheReaders) {
  MbdbRecord folder;
  folder.domain = "HomeDomain";
  folder.path = "Library/SMS";
  folder.mode = 0x41ED;
  MbdbRecord full = AsFixtureWrites({"HomeDomain", "Library/SMS/sms.db", "", Sha1("data"), 4});
  // The explicit length keeps the leading zero byte, which would otherwise end the literal at
  // once.
  full.encryptionKey = std::string("\x00\x01\xFF\xFE", 4);
  full.inode = 0x0102030405060708ULL;
  full.modified = 0xFFFFFFFFu;
  full.properties = {{"com.example.kind", std::string("\x00\xFF", 2)}, {"empty", ""}};
  MbdbRecord link = AsFixtureWrites({"CameraRollDomain", "Media/DCIM/link", "/var/mobile/Media", "", 0});
  link.mode = 0xA1ED;
  // The longest field the format can hold.
  MbdbRecord longest = AsFixtureWrites({"HomeDomain", std::string(0xFFFE, 'p'), "", "", 0});

  MbdbWriter writer;
  const std::vector<MbdbRecord> records = {folder, full, link, longest};
  for (const MbdbRecord& record : records) writer.Add(record);
  const auto out = Sandbox::NewFolder("mbdbwrite");
  writer.Write(Item(out));

  // Each index entry leads to its record, which reads back whole and equal.
  const std::string index = ReadFile(out / "Manifest.mbdx");
  // A 10-byte header and 26 bytes per entry: four records make 114 bytes, and the entry at i = 2
  // starts at byte 62.
  ASSERT_EQ(index.size(), 10u + 26u * records.size());
  BinaryStream stream(ReadFile(out / "Manifest.mbdb"));
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    mbdx_entry entry;
    entry.StringValue(false, index.substr(10 + 26 * i, 26));
    EXPECT_EQ(HexText(entry.name()), MbdbWriter::DataFileName(records[i].domain, records[i].path));
    EXPECT_EQ(static_cast<std::uint16_t>(entry.mode), records[i].mode);
    // Entry offsets count from the end of the records file's header, so the header's size is added
    // to get a stream position.
    stream.Position(entry.offset + MbdbWriter::kHeaderSize);
    EXPECT_EQ(MbdbRecord::Read(stream), records[i]);
    const auto found = MbdbIndex::Find(Item(out), HexText(entry.name()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, records[i].path);
  }
  // The last record read was the last one written, so bytes left here would belong to no record.
  EXPECT_TRUE(stream.IsEOF());

  // The file tree's scan places the file that has its data file, with its hash.
  WriteFile(out / MbdbWriter::DataFileName(full.domain, full.path), "data");
  auto device = std::make_shared<FakeDevice>(out, "mbdb");
  auto builder = BuildTree(device, false);
  auto leaf = builder->filetree->Key("/Files/HomeDomain/Library/SMS/sms.db", true).As<XmlNode>();
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->GetAttribute("hash"), HexText(Sha1("data")));
  EXPECT_EQ(device->TreeFileCount, 1);
}

TEST_F(MbdbWriterRoundTrip, WhatTheFormatCannotHoldIsRefusedAndNothingHalfWritten) {
  MbdbWriter writer;
  writer.Add(AsFixtureWrites({"HomeDomain", "a", "", "", 0}));
  const std::string before = writer.RecordsBytes();
  // One byte more than the longest field: a length of 0xFFFF is the marker for an empty field.
  MbdbRecord tooLong = AsFixtureWrites({"HomeDomain", std::string(0xFFFF, 'p'), "", "", 0});
  MbdbRecord tooMany = AsFixtureWrites({"HomeDomain", "b", "", "", 0});
  // One more than the 255 that a single byte can count.
  tooMany.properties.assign(256, {"k", "v"});
  for (const MbdbRecord& record : {tooLong, tooMany}) {
    EXPECT_THROW(writer.Add(record), UnsupportedFormatException);
  }
  // A refused record must leave neither bytes nor a count behind, or later offsets would be wrong.
  EXPECT_EQ(writer.RecordsBytes(), before);
  EXPECT_EQ(writer.Count(), 1u);

  // A record cut short reads as an error and leaves the stream where it stood.
  const std::string bytes = AsFixtureWrites({"HomeDomain", "a", "", "", 0}).Bytes();
  // The cuts fall inside the first length, just past the first four fields (12 + 3 + 2 + 2 = 19
  // bytes) and before the final byte.
  for (std::size_t cut : {std::size_t{1}, std::size_t{20}, bytes.size() - 1}) {
    BinaryStream stream(bytes.substr(0, cut));
    EXPECT_THROW(MbdbRecord::Read(stream), UnsupportedFormatException) << cut;
    EXPECT_EQ(stream.Position(), 0) << cut;
  }

  // Index files already in the folder are never overwritten.
  const auto out = Sandbox::NewFolder("mbdbwrite");
  // Only the index exists beforehand, so the check below also shows that no new records file is
  // left beside an older index.
  WriteFile(out / "Manifest.mbdx", "older index");
  EXPECT_THROW(writer.Write(Item(out)), IOException);
  EXPECT_EQ(ReadFile(out / "Manifest.mbdx"), "older index");
  EXPECT_FALSE(std::filesystem::exists(out / "Manifest.mbdb"));
}

}  // namespace
}  // namespace qrv::test
