#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "IndexTestSupport.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/mbdx_entry.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"

namespace qrv::test {
namespace {

using MbdbFixture = IndexTest;

// The stream's form and the form over bytes in memory read the same fields and refuse the same
// bytes, leaving the position where it stood.
TEST(MbdbField, LengthsMarkersAndTruncation) {
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<std::string> field;  // nullopt: refused
    std::size_t after = 0;
  };
  const std::string long255 = std::string(1, '\xFF') + std::string(254, 'a');
  const std::vector<Case> cases = {
      {"the empty marker",
       std::string("\xFF\xFF"
                   "abc",
                   5),
       "", 2},
      {"a length of 255 whose first byte is 0xFF", std::string("\x00\xFF", 2) + long255 + "tail", long255,
       257},
      {"bytes cut short",
       std::string("\x00\x10"
                   "short",
                   7),
       std::nullopt},
      {"a length cut short", std::string("\x00", 1), std::nullopt},
      {"a length counted unsigned", std::string("\x80\x00", 2) + std::string(10, 'x'), std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    BinaryStream stream(c.bytes);
    std::size_t at = 0;
    if (c.field) {
      EXPECT_EQ(MbdbIndex::ReadField(stream), *c.field);
      EXPECT_EQ(MbdbIndex::ReadField(std::string_view(c.bytes), at), *c.field);
    } else {
      EXPECT_THROW(MbdbIndex::ReadField(stream), UnsupportedFormatException);
      EXPECT_THROW(MbdbIndex::ReadField(std::string_view(c.bytes), at), UnsupportedFormatException);
    }
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(c.after));
    EXPECT_EQ(at, c.after);
  }
  // The form over bytes starts where it is told, also past their end.
  std::size_t past = 9;
  EXPECT_THROW(MbdbIndex::ReadField(std::string_view("ab"), past), UnsupportedFormatException);
  EXPECT_EQ(past, 9U);
}

TEST(MbdbText, InvalidBytesAreCleanedAndValidTextKept) {
  EXPECT_EQ(MbdbIndex::CleanText("Library/Caf\xC3\xA9.db"), "Library/Caf\xC3\xA9.db");
  EXPECT_EQ(MbdbIndex::CleanText("a\xFF"
                                 "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(MbdbIndex::CleanText(std::string("a\x00"
                                             "b\x01",
                                             4)),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(MbdbIndex::CleanText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
  EXPECT_EQ(MbdbIndex::CleanText("tab\there"), "tab\there");
}

TEST(MbdxEntry, BigEndianFieldsComeOutInHostOrder) {
  mbdx_entry entry;
  entry.StringValue(false, std::string(20, 'n') + std::string("\x00\x00\x01\x02\xA1\xB2", 6));
  EXPECT_EQ(entry.name(), std::string(20, 'n'));
  EXPECT_EQ(entry.offset, 0x0102);
  EXPECT_EQ(static_cast<std::uint16_t>(entry.mode), 0xA1B2);
  entry.EndianSwap();
  EXPECT_EQ(entry.offset, 0x02010000);
}

// A backup folder holding the given index and records bytes, and a data file for each name.
std::shared_ptr<FakeDevice> Folder(const std::string& mbdx, const std::string& mbdb,
                                   const std::vector<std::string>& dataFiles) {
  const auto folder = Sandbox::NewFolder("mbdbscan");
  WriteFile(folder / "Manifest.mbdx", mbdx);
  WriteFile(folder / "Manifest.mbdb", mbdb);
  for (const std::string& name : dataFiles) {
    WriteFile(folder / name, "data");
  }
  return std::make_shared<FakeDevice>(folder, "mbdb");
}

std::string Header(std::uint32_t count) {
  return std::string("mbdx\x02\x00", 6) + std::string(1, static_cast<char>(count >> 24)) +
         std::string(1, static_cast<char>((count >> 16) & 0xFF)) +
         std::string(1, static_cast<char>((count >> 8) & 0xFF)) +
         std::string(1, static_cast<char>(count & 0xFF));
}

// A backup folder of these files: their records in order, an index entry for each in the same
// order under a header counting `count`, and each file's data file.
std::shared_ptr<FakeDevice> FolderOfFiles(const std::vector<MbdbFile>& files, std::uint32_t count) {
  std::vector<std::uint32_t> offsets;
  const std::string mbdb = MbdbBytes(files, &offsets);
  std::string mbdx = Header(count);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    mbdx += MbdxEntry(Sha1(files[i].domain + "-" + files[i].path), offsets[i]);
    names.push_back(HashedName(files[i].domain, files[i].path));
  }
  return Folder(mbdx, mbdb, names);
}

TEST_F(MbdbFixture, HeaderOnlyIndexAddsNothing) {
  auto device = Folder(Header(0), "mbdb\x05\x00", {});
  auto builder = BuildTree(device, false);
  EXPECT_EQ(builder->filetree->KeyValue("/Files").StringValue(), "Not Found");
  EXPECT_EQ(device->TreeFolderCount, -1);
  EXPECT_FALSE(builder->filetree->KeyValue("/Minitree").BooleanValue());
}

TEST_F(MbdbFixture, DomainsHashesAndProgressBounds) {
  const std::vector<MbdbFile> files = {
      {"HomeDomain", "Library/SMS/sms.db", "", Sha1("x"), 1},
      {"AppDomain-com.a-b", "Documents/d.txt", "", "", 1},
      {"NoDash", "file", "target", "", 1},
  };
  // The count field says 1 for three entries: progress must still stay within 1..100.
  auto device = FolderOfFiles(files, 1);
  auto builder = BuildTree(device, false);
  const bplist& tree = *builder->filetree;
  auto sms = tree.Key("/Files/HomeDomain/Library/SMS/sms.db", true).As<XmlNode>();
  ASSERT_TRUE(sms);
  EXPECT_EQ(sms->GetAttribute("hash"), HexText(Sha1("x")));
  auto app = tree.Key("/Files/AppDomain/com.a-b/Documents/d.txt", true).As<XmlNode>();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->GetAttribute("hash"), "");
  EXPECT_EQ(tree.KeyValue("/Files/NoDash/file").StringValue(), HashedName("NoDash", "file"));
  EXPECT_EQ(device->TreeFileCount, 3);  // the quick pass met sms.db too, and counts it no second time
  ASSERT_FALSE(device->statuses.empty());
  for (std::int32_t percent : device->statuses) {
    EXPECT_GE(percent, 1);
    EXPECT_LE(percent, 100);
  }
}

TEST_F(MbdbFixture, CountOfZeroDividesNothing) {
  auto device = FolderOfFiles({{"HomeDomain", "a", "", "", 0}}, 0);
  BuildTree(device, false);
  ASSERT_FALSE(device->statuses.empty());
  EXPECT_EQ(device->statuses.back(), 100);
}

struct HostileCase {
  std::string label;
  std::string mbdx;
  std::string mbdb;
  std::string logged;
  int files;  // leaves expected under /Files (beyond those of the quick pass)
};

TEST_F(MbdbFixture, TruncatedAndMalformedFilesEndTheScanWithALogLine) {
  const std::string digest = Sha1("HomeDomain-a");
  const std::string name = HexText(digest);
  const std::string head("mbdb\x05\x00", 6);
  const std::string good = MbdbField("HomeDomain") + MbdbField("a") + MbdbField("") + MbdbField("");
  const std::vector<HostileCase> cases = {
      {"entry cut short", Header(1) + MbdxEntry(digest, 0).substr(0, 13), head + good,
       "Manifest.mbdx ends inside entry 1", 0},
      {"offset past the end", Header(1) + MbdxEntry(digest, 100000), head + good,
       "points outside Manifest.mbdb", 0},
      {"negative offset", Header(1) + MbdxEntry(digest, 0xFFFFFFF0u), head + good,
       "points outside Manifest.mbdb", 0},
      {"path runs past the end", Header(1) + MbdxEntry(digest, 0),
       head + MbdbField("HomeDomain") +
           std::string("\x7F\xFF"
                       "abc",
                       5),
       "ends inside the record", 0},
      {"data hash runs past the end", Header(1) + MbdxEntry(digest, 0),
       head + MbdbField("HomeDomain") + MbdbField("a") + MbdbField("") +
           std::string("\x00\x14"
                       "ab",
                       4),
       "ends inside the record", 1},
      {"records file without even a header", Header(1) + MbdxEntry(digest, 0), "",
       "points outside Manifest.mbdb", 0},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.label);
    LogCapture log;
    auto device = Folder(c.mbdx, c.mbdb, {name});
    auto builder = BuildTree(device, false);
    EXPECT_EQ(builder->status, 100);
    EXPECT_TRUE(log.ConsoleHas(c.logged));
    EXPECT_EQ(device->TreeFileCount, c.files);
    EXPECT_FALSE(builder->filetree->KeyValue("/Minitree").BooleanValue());
  }
}

// A damaged index entry says nothing about the entries after it: they are read from their own
// offsets, so they still reach the tree.
TEST_F(MbdbFixture, EntryPointingOutsideTheRecordsIsABadFileAndTheScanGoesOn) {
  const std::vector<MbdbFile> files = {{"HomeDomain", "first", "", "", 0}, {"HomeDomain", "last", "", "", 0}};
  std::vector<std::uint32_t> offsets;
  const std::string mbdb = MbdbBytes(files, &offsets);
  const std::string past = Sha1("HomeDomain-past");
  const std::string negative = Sha1("HomeDomain-negative");
  const std::string mbdx = Header(4) + MbdxEntry(Sha1("HomeDomain-first"), offsets[0]) +
                           MbdxEntry(past, 100000) + MbdxEntry(negative, 0xFFFFFFF0u) +
                           MbdxEntry(Sha1("HomeDomain-last"), offsets[1]);
  LogCapture log;
  auto device = Folder(mbdx, mbdb,
                       {HashedName("HomeDomain", "first"), HexText(past), HexText(negative),
                        HashedName("HomeDomain", "last")});
  auto builder = BuildTree(device, false);
  const bplist& tree = *builder->filetree;
  EXPECT_EQ(tree.KeyValue("/Files/HomeDomain/first").StringValue(), HashedName("HomeDomain", "first"));
  EXPECT_EQ(tree.KeyValue("/Files/HomeDomain/last").StringValue(), HashedName("HomeDomain", "last"));
  EXPECT_EQ(device->TreeFileCount, 2);
  EXPECT_EQ(device->TreeBadCount, 2);
  EXPECT_EQ(std::count_if(log.Console().begin(), log.Console().end(),
                          [](const std::string& line) {
                            return line.find("points outside Manifest.mbdb") != std::string::npos;
                          }),
            2);
  EXPECT_EQ(builder->status, 100);
}

TEST_F(MbdbFixture, RecordLookUpRefusesOffsetsOutsideTheRecordsFile) {
  const std::string digest = Sha1("HomeDomain-a");
  const auto folder = Sandbox::NewFolder("lookupbad");
  WriteFile(folder / "Manifest.mbdx", Header(1) + MbdxEntry(digest, 5000));
  WriteFile(folder / "Manifest.mbdb", std::string("mbdb\x05\x00", 6) + MbdbField("HomeDomain"));
  WriteFile(folder / HexText(digest), "data");
  auto record = std::make_shared<QRVmdbackup>(Item(folder / HexText(digest)), "");
  EXPECT_THROW(record->Path(), UnsupportedFormatException);
  WriteFile(folder / "Manifest.mbdx", Header(1) + MbdxEntry(digest, 0));
  EXPECT_THROW(record->Path(), UnsupportedFormatException);  // the path field is missing
  EXPECT_EQ(record->KeyValue("Path").StringValue(), "");     // nothing stored
}

// The look-up by hashed name: only the name exactly as the index's digest spells it (lower-case
// hexadecimal) finds the entry, wherever it stands; an offset with its top bit set is refused.
TEST_F(MbdbFixture, RecordLookUpByName) {
  const std::vector<MbdbFile> files = {{"HomeDomain", "a", "", "", 0}, {"MediaDomain", "b", "", "", 0}};
  std::vector<std::uint32_t> offsets;
  const std::string mbdb = MbdbBytes(files, &offsets);
  const std::string negative = Sha1("HomeDomain-negative");
  const auto folder = Sandbox::NewFolder("lookup");
  WriteFile(folder / "Manifest.mbdx", Header(3) + MbdxEntry(Sha1("HomeDomain-a"), offsets[0]) +
                                          MbdxEntry(Sha1("MediaDomain-b"), offsets[1]) +
                                          MbdxEntry(negative, 0x80000000u) + "cut short");
  WriteFile(folder / "Manifest.mbdb", mbdb);
  const auto found = MbdbIndex::Find(Item(folder), HashedName("MediaDomain", "b"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->domain, "MediaDomain");
  EXPECT_EQ(found->path, "b");
  std::string upper = HashedName("MediaDomain", "b");
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  for (const std::string& name : {upper, HashedName("MediaDomain", "b") + ".mdinfo", std::string("b"),
                                  HashedName("MediaDomain", "c")}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MbdbIndex::Find(Item(folder), name));
  }
  EXPECT_THROW(MbdbIndex::Find(Item(folder), HexText(negative)), UnsupportedFormatException);
}

// The index lists its entries in the order of their digests, so the files of one folder are met
// far apart. Each lands where a walk of its whole path finds it, names that the tree escapes
// included, and what cannot be placed (a file where a folder is, a path through a file, a key that
// meets an earlier one once the domain's "-" opens a level) is booked as bad as it always was.
TEST_F(MbdbFixture, FilesOfSharedFoldersLandWhereTheirPathsLead) {
  struct Placed {
    MbdbFile file;
    std::string key;  // under "/Files/"; "" for a file booked as bad
  };
  const std::vector<Placed> table = {
      {{"HomeDomain", "Library/a.db", "", "", 0}, "HomeDomain/Library/a.db"},
      {{"MediaDomain", "DCIM/1.jpg", "", "", 0}, "MediaDomain/DCIM/1.jpg"},
      {{"HomeDomain", "Library/<q'\"s>/c.db", "", "", 0}, "HomeDomain/Library/<q'\"s>/c.db"},
      {{"HomeDomain", "Library/b-c.db", "", "", 0}, "HomeDomain/Library/b-c.db"},
      {{"Home-Domain", "x", "", "", 0}, "Home/Domain/x"},
      {{"HomeDomain", "Library/<q'\"s>/d.db", "", "", 0}, "HomeDomain/Library/<q'\"s>/d.db"},
      {{"HomeDomain", "Library", "", "", 0}, ""},
      {{"MediaDomain", "DCIM/2.jpg", "", "", 0}, "MediaDomain/DCIM/2.jpg"},
      {{"HomeDomain", "Library/a.db/x", "", "", 0}, ""},
      {{"Home", "Domain/x", "", "", 0}, ""},
  };
  std::vector<MbdbFile> files;
  for (const Placed& placed : table) files.push_back(placed.file);
  auto device = FolderOfFiles(files, static_cast<std::uint32_t>(files.size()));
  auto builder = BuildTree(device, false);
  const bplist& tree = *builder->filetree;
  std::int32_t placedCount = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].key.empty()) continue;
    SCOPED_TRACE(table[i].key);
    EXPECT_EQ(tree.KeyValue("/Files/" + table[i].key).StringValue(),
              HashedName(table[i].file.domain, table[i].file.path));
    ++placedCount;
  }
  EXPECT_EQ(device->TreeFileCount, placedCount);
  EXPECT_EQ(device->TreeBadCount, static_cast<std::int32_t>(table.size()) - placedCount);
  // HomeDomain, Library, <q'"s>, MediaDomain, DCIM, Home, Domain.
  EXPECT_EQ(device->TreeFolderCount, 7);
}

// A records file past any backup's size is refused before it is read: the quick tree stays, and
// the reason is logged. The file is sparse, so it costs the test no disk.
TEST_F(MbdbFixture, OversizedRecordsFileIsRefusedUnread) {
  auto device = FolderOfFiles({{"HomeDomain", "a", "", "", 0}}, 1);
  std::filesystem::resize_file(device->BackupFolder()->NativePath() + "/Manifest.mbdb",
                               static_cast<std::uintmax_t>(MbdbIndex::kMaxManifestBytes) + 1);
  LogCapture log;
  auto builder = BuildTree(device, false);
  EXPECT_EQ(builder->status, 100);
  EXPECT_TRUE(log.ConsoleHas("Manifest.mbdb is larger than 1024 MiB"));
  EXPECT_TRUE(builder->filetree->KeyValue("/Minitree").BooleanValue());
  EXPECT_EQ(builder->filetree->KeyValue("/Files/HomeDomain/a").StringValue(), "Not Found");
}

// A record's look-up of its path reads the index whole as the scan does, and refuses one past any
// backup's size before reading it as the scan does: the quick tree (all that safe mode builds)
// books the record as bad with the reason, instead of reading a gigabyte per database.
TEST_F(MbdbFixture, OversizedIndexIsRefusedUnreadByALookUp) {
  auto device = FolderOfFiles({{"HomeDomain", "Library/SMS/sms.db", "", "", 0}}, 1);
  const std::string folder = device->BackupFolder()->NativePath();
  std::filesystem::resize_file(folder + "/Manifest.mbdx",
                               static_cast<std::uintmax_t>(MbdbIndex::kMaxManifestBytes) + 1);
  const std::string reason = "Manifest.mbdx is larger than 1024 MiB";
  QRVmdbackup record(Item(std::filesystem::path(folder) / HashedName("HomeDomain", "Library/SMS/sms.db")),
                     "");
  try {
    const std::string path = record.Path();
    ADD_FAILURE() << "looked up " << path;
  } catch (const IOException& e) {
    EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
  }
  LogCapture log;
  auto builder = BuildTree(device, true);
  EXPECT_EQ(builder->status, 100);
  EXPECT_TRUE(builder->filetree->KeyValue("/Minitree").BooleanValue());
  EXPECT_EQ(device->TreeBadCount, 1);
  EXPECT_TRUE(log.ConsoleHas("  reason: " + reason));
}

TEST_F(MbdbFixture, InvalidUtf8PathsLeaveATreeThatSavesAndReadsBack) {
  const std::string path = std::string("Media/bad\xFF\xFE name\x01.jpg");
  const std::vector<MbdbFile> files = {{"MediaDomain", path, "", "", 0}};
  std::vector<std::uint32_t> offsets;
  const std::string mbdb = MbdbBytes(files, &offsets);
  const std::string name = HexText(Sha1("MediaDomain-" + path));
  auto device = Folder(Header(1) + MbdxEntry(Sha1("MediaDomain-" + path), offsets[0]), mbdb, {name});
  auto builder = BuildTree(device, false);
  const std::string cleaned = "/Files/MediaDomain/Media/bad\xEF\xBF\xBD\xEF\xBF\xBD name\xEF\xBF\xBD.jpg";
  EXPECT_EQ(builder->filetree->KeyValue(cleaned).StringValue(), name);
  const auto saved = Sandbox::NewFolder("saved") / "tree.plist";
  builder->filetree->Save(Item(saved), false);
  bplist reread(Item(saved), false);
  ASSERT_TRUE(reread.xmlplist);
  EXPECT_EQ(reread.KeyValue(cleaned).StringValue(), name);
}

}  // namespace
}  // namespace qrv::test
