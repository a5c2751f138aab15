#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/ProxyBackup.h"
#include "diagnostics/ProxyScrubber.h"
#include "fixtures/Sandbox.h"
#include "fixtures/SqliteFixture.h"
#include "platform/files/FolderItem.h"

namespace qrv::test {
namespace {

namespace fs = std::filesystem;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The text as UTF-16 in either byte order, for ASCII and two-byte UTF-8 characters.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned code = static_cast<unsigned char>(utf8[i]);
    if (code >= 0xC0 && i + 1 < utf8.size()) {
      code = ((code & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    }
    const char high = static_cast<char>(code >> 8);
    const char low = static_cast<char>(code & 0xFF);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// Which needles the bytes still hold, in any of the encodings; numbers also as bare digits.
std::vector<std::string> Found(const std::string& bytes, const std::vector<std::string>& needles) {
  std::vector<std::string> found;
  for (const std::string& needle : needles) {
    std::vector<std::string> forms{needle, Utf16(needle, false), Utf16(needle, true)};
    std::string digits;
    for (char c : needle) {
      if (std::isdigit(static_cast<unsigned char>(c)) != 0) digits += c;
    }
    if (digits.size() >= 5) forms.push_back(digits);
    for (const std::string& form : forms) {
      if (bytes.find(form) != std::string::npos) {
        found.push_back(needle);
        break;
      }
    }
  }
  return found;
}

const std::vector<std::string> kNeedles = {"Zéphyrine",
                                           "Quillfeather",
                                           "+1 (555) 013-2468",
                                           "555-013-2468",
                                           "zephyrine@quill.example",
                                           "Meet me at the lighthouse",
                                           "Lettre à Zéphyrine.pdf",
                                           "Deleted secret words",
                                           "Indexed surname Brackwater",
                                           "Orchard Lane 12"};

class ProxyScrubberTest : public ::testing::Test {
protected:
  fs::path folder_ = Sandbox::NewFolder("scrub");
};

TEST_F(ProxyScrubberTest, ADatabaseIsWrittenWithoutAnyOfItsTextsAndKeepsItsShape) {
  const fs::path source = folder_ / "source.db";
  MakeDatabase(source,
               "PRAGMA secure_delete=OFF;"
               "CREATE TABLE person(ROWID INTEGER PRIMARY KEY, first TEXT, last TEXT, note TEXT,"
               " picture BLOB);"
               "CREATE INDEX by_last ON person(last);"
               "CREATE TABLE value(ROWID INTEGER PRIMARY KEY, person INTEGER, label TEXT,"
               " value TEXT);"
               "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER,"
               " text TEXT, flags REAL);"
               "CREATE TABLE part(ROWID INTEGER PRIMARY KEY, ct TEXT, name TEXT);"
               "INSERT INTO person VALUES(1,'Zéphyrine','Quillfeather','Orchard Lane 12',"
               " x'5A657068797269'),"
               " (2,'Tom','Indexed surname Brackwater',NULL,NULL),"
               " (3,'Gone','Deleted secret words','Deleted secret words',NULL);"
               "DELETE FROM person WHERE ROWID=3;"
               "INSERT INTO value VALUES(1,1,'_$!<Mobile>!$_','+1 (555) 013-2468'),"
               " (2,1,'_$!<Home>!$_','zephyrine@quill.example');"
               "INSERT INTO message VALUES(1,'555-013-2468',300000000,'Meet me at the lighthouse',2.5),"
               " (2,'ZEPHYRINE@QUILL.EXAMPLE',300000100,'Meet me at the lighthouse',0);"
               "INSERT INTO part VALUES(1,'application/pdf','Lettre à Zéphyrine.pdf');");
  ASSERT_FALSE(Found(Bytes(source), kNeedles).empty()) << "the fixture holds what is sought";
  const std::string before = Bytes(source);

  ProxyScrubber scrubber;
  const fs::path target = folder_ / "proxy.db";
  ASSERT_TRUE(
      scrubber.ScrubDatabase(FolderItem::FromPath(source.string()), FolderItem::FromPath(target.string())));
  EXPECT_EQ(Found(Bytes(target), kNeedles), std::vector<std::string>{});
  EXPECT_EQ(Bytes(source), before) << "the source is only read";

  EXPECT_EQ(QueryRows(target, "SELECT ROWID, first, last, note, length(picture) FROM person"),
            (std::vector<std::string>{"1|first 1|last 1|note 1|0", "2|first 2|last 2|NULL|NULL"}));
  // One number written two ways, one address in two letter cases: one made-up value each, so
  // the conversation still belongs to its contact.
  EXPECT_EQ(QueryRows(target, "SELECT label, value FROM value"),
            (std::vector<std::string>{"_$!<Mobile>!$_|+9990000001", "_$!<Home>!$_|p1@example.invalid"}));
  EXPECT_EQ(QueryRows(target, "SELECT address, date, text, flags FROM message"),
            (std::vector<std::string>{"+9990000001|300000000|text 1|2.5",
                                      "p1@example.invalid|300000100|text 2|0.0"}));
  EXPECT_EQ(QueryRows(target, "SELECT ct, name FROM part"),
            (std::vector<std::string>{"application/pdf|name 1"}));
  EXPECT_EQ(QueryRows(target, "PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder_)) ++entries;
  EXPECT_EQ(entries, 2u) << "no working copy or journal is left";
}

TEST_F(ProxyScrubberTest, WhatCannotBeScrubbedLeavesNothing) {
  const fs::path junk = folder_ / "junk.db";
  std::ofstream(junk, std::ios::binary)
      << std::string("SQLite format 3\0", 16) << "Zéphyrine Quillfeather and more junk bytes";
  const fs::path noRowids = folder_ / "norowid.db";
  MakeDatabase(noRowids,
               "CREATE TABLE k(name TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;"
               "INSERT INTO k VALUES('Quillfeather','Zéphyrine');");
  ProxyScrubber scrubber;
  for (const fs::path& source : {junk, noRowids}) {
    const fs::path target = folder_ / (source.stem().string() + "-proxy.db");
    EXPECT_FALSE(
        scrubber.ScrubDatabase(FolderItem::FromPath(source.string()), FolderItem::FromPath(target.string())))
        << source;
    EXPECT_FALSE(fs::exists(target)) << source;
  }
}

TEST_F(ProxyScrubberTest, TextsAreClassifiedBeforeTheyAreReplaced) {
  ProxyScrubber scrubber;
  const struct {
    std::string text;
    std::string made;
  } table[] = {
      {"+44 20 7946 0958", "+9990000001"},
      {"020 7946 0958", "+9990000001"},
      {"12345", "+9990000002"},
      {"1234", "1234"},
      {"4.2.1", "4.2.1"},
      {"1234a", "c 7"},
      {"a@b.example", "p1@example.invalid"},
      {"A@B.EXAMPLE", "p1@example.invalid"},
      {"two@at@signs.example", "c 7"},
      {"image/jpeg", "image/jpeg"},
      {"_$!<Other>!$_", "_$!<Other>!$_"},
      {"Some words", "c 7"},
      {"", ""},
  };
  for (const auto& row : table) {
    EXPECT_EQ(scrubber.Text(row.text, "c", 7), row.made) << row.text;
  }
}

}  // namespace
}  // namespace qrv::test

namespace qrv::test {
namespace {

TEST(ProxyArchiveTest, TheArchiveCopyKeepsItsDevicesLinkedAndNoneOfItsTexts) {
  const fs::path folder = Sandbox::NewFolder("archive-proxy");
  const fs::path archive = folder / "archive.db";
  const std::string device(40, 'a');
  MakeDatabase(archive,
               "CREATE TABLE version_info(version);INSERT INTO version_info VALUES('1.7');"
               "CREATE TABLE devices(identifier TEXT, device_name TEXT);"
               "INSERT INTO devices VALUES('" +
                   device +
                   "','Zéphyrine''s iPhone');"
                   "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, text TEXT,"
                   " device_id TEXT);"
                   "INSERT INTO message VALUES(1,'+1 (555) 013-2468','Meet me at the lighthouse','" +
                   device +
                   "');"
                   "CREATE TABLE note_bodies(note_id INTEGER, summary TEXT, title TEXT, data TEXT,"
                   " device_id TEXT);"
                   "INSERT INTO note_bodies VALUES(1,'Grocery list for Tuesday','Quillfeather',"
                   "'<div>Brackwater</div>','" +
                   device + "');");
  const std::string before = Bytes(archive);
  const fs::path proxy = folder / "proxy";
  fs::create_directory(proxy);
  EXPECT_EQ(ProxyBackup::WriteArchive(FolderItem::FromPath(proxy.string()), archive.string()), "");
  const fs::path written = proxy / "Archive Proxy.db";
  EXPECT_EQ(Found(Bytes(written), kNeedles), std::vector<std::string>{});
  EXPECT_EQ(Bytes(archive), before);
  EXPECT_EQ(QueryRows(written,
                      "SELECT count(*) FROM message m JOIN devices d ON"
                      " m.device_id = d.identifier"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(QueryRows(written, "SELECT version FROM version_info"), std::vector<std::string>{"1.7"})
      << "the schema version says how the archive is built";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(proxy)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Archive Proxy.db"});
  EXPECT_EQ(ProxyBackup::WriteArchive(FolderItem::FromPath(proxy.string()), ""), "the archive has no file");
}

}  // namespace
}  // namespace qrv::test
