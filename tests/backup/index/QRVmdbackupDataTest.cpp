/*
 * Checks how QRVmdbackup gives access to the data behind one backup record: as a file, stream,
 * database, hash, size text or thumbnail. BackupBuilder writes a folder in one of several forms,
 * and Open makes the record from its file. Inline records carry their bytes and need temporary
 * copies, while the other forms point to a data file that is used in place. Sizes and thumbnails
 * also depend on the device, set on the record or taken from the window. Hashing runs as a
 * background job, so those tests pump events before they read the result.
 */
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "backup/index/BackupDataAccess.h"
#include "backup/index/HashThread.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/index/QRVmdbackup.h"
#include "backup/index/Util_CopyDatabase.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/SqliteFixture.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

using DataFixture = IndexTest;

// Leaves the database at the given path and also returns its bytes. Tests rely on its two rows and
// on row 2 reading "it's me", since the doubled quote in the SQL stores a single one.
std::string DatabaseBytes(const std::filesystem::path& scratch) {
  MakeDatabase(scratch,
               "CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT);"
               "INSERT INTO message (text) VALUES ('hello'), ('it''s me');");
  return ReadFile(scratch);
}

// pathText is the key the record is opened by, with a leading slash, as in
// "/Files/MediaDomain/...". Left empty, the record is opened by its file alone.
std::shared_ptr<QRVmdbackup> Open(const std::filesystem::path& file, const std::string& pathText = "") {
  return std::make_shared<QRVmdbackup>(Item(file), pathText);
}

TEST_F(DataFixture, TemporaryCopiesAreNumberedByTheFolderAndNeverReplaceOne) {
  const auto folder = Sandbox::NewFolder("temp");
  BackupBuilder(folder, BackupForm::InlineRecord)
      .Add(kDomain, kPath, "first")
      .Add(kDomain, "Library/Notes/notes.db", "second")
      .Write();
  auto first = Open(folder / (kSmsHash + ".mdbackup"));
  auto second = Open(folder / (HashedName(kDomain, "Library/Notes/notes.db") + ".mdbackup"));
  EXPECT_EQ(first->Datafile()->Name(), "QRVtemp001-sms.db");
  EXPECT_EQ(second->Datafile()->Name(), "QRVtemp002-notes.db");
  // Asking again returns the copy already made; a new one for each call would upset the numbers
  // expected further down.
  EXPECT_EQ(ReadFile(first->Datafile()->NativePath()), "first");

  // A name in use is skipped, not deleted: copy 001 goes, so the count points at 002 again.
  first->Util_DeleteTempDataFile();
  auto third = Open(folder / (HashedName(kDomain, "Library/Notes/notes.db") + ".mdbackup"));
  EXPECT_EQ(third->Datafile()->Name(), "QRVtemp003-notes.db");
  EXPECT_EQ(ReadFile(second->Datafile()->NativePath()), "second");

  // Wider numbers when the folder holds more.
  for (int i = 0; i < 1232; ++i) {
    // With copies 002 and 003 still there, 1232 fillers make 1234 files, so the next number is
    // 1235, and it is not cut to three digits.
    WriteFile(app.TempFolder()->NativePath() + "/filler" + std::to_string(i), "");
  }
  auto fourth = Open(folder / (kSmsHash + ".mdbackup"));
  EXPECT_EQ(fourth->Datafile()->Name(), "QRVtemp1235-sms.db");
}

// An .mdinfo record has its bytes in the .mddata file beside it, so both accessors read that file
// and nothing is written to the temporary folder.
TEST_F(DataFixture, ExternalDataIsUsedWhereItLies) {
  const auto folder = Sandbox::NewFolder("ext");
  BackupBuilder(folder, BackupForm::InfoRecord).Add(kDomain, kPath, "in place").Write();
  auto record = Open(folder / (kSmsHash + ".mdinfo"));
  EXPECT_EQ(record->Datafile()->NativePath(), (folder / (kSmsHash + ".mddata")).string());
  auto stream = record->Datastream();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->Read(100), "in place");
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(DataFixture, EncryptedRecordsGiveNoData) {
  const auto folder = Sandbox::NewFolder("enc");
  // The last argument marks the record as encrypted.
  BackupBuilder(folder, BackupForm::InlineRecord).Add(kDomain, kPath, "secret", true).Write();
  auto record = Open(folder / (kSmsHash + ".mdbackup"));
  // A temporary folder and a shown device are both in place, so their absence cannot account for
  // the empty answers below.
  app.TempFolder();
  window.current = std::make_shared<FakeDevice>(folder);
  EXPECT_EQ(record->Datafile(), nullptr);
  EXPECT_EQ(record->Datastream(), nullptr);
  EXPECT_EQ(record->Database(), nullptr);
  EXPECT_EQ(record->Database1(), nullptr);
  EXPECT_EQ(record->Filesize(), "");
  EXPECT_EQ(record->hashOnDisk(), "");
}

TEST_F(DataFixture, DatabaseOfTheBackupIsReadOnlyAndLeavesItByteIdentical) {
  const auto scratch = Sandbox::NewFolder("scratch");
  const std::string bytes = DatabaseBytes(scratch / "sms.db");
  // Both forms keep the data in a file of its own, but under different names: the hash with
  // .mddata, or the bare hash.
  for (BackupForm form : {BackupForm::InfoRecord, BackupForm::Mbdb}) {
    const auto folder = Sandbox::NewFolder("db");
    BackupBuilder builder(folder, form);
    builder.Add(kDomain, kPath, bytes).Write();
    // A leftover journal must not be replayed into the user's file.
    const std::string dataName = form == BackupForm::InfoRecord ? kSmsHash + ".mddata" : kSmsHash;
    // SQLite looks for a file of this name beside a database it opens and may roll its contents
    // back into the database.
    WriteFile(folder / (dataName + "-journal"), "not a journal");
    auto record = Open(folder / builder.ItemName(kDomain, kPath));
    auto db = record->Database();
    ASSERT_TRUE(db);
    auto rows = db->SQLSelect("SELECT text FROM message ORDER BY ROWID");
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->RecordCount(), 2);
    // The write has to fail with an error, since this connection is on the user's own backup file.
    db->SQLExecute("INSERT INTO message (text) VALUES ('x')");
    EXPECT_TRUE(db->Error());
    EXPECT_EQ(record->Database(), db);  // kept and reconnected
    // Closed before the comparison, so that the bytes are checked after everything the connection
    // might do on its way out.
    db->Close();
    EXPECT_EQ(ReadFile(folder / dataName), bytes);
    EXPECT_EQ(ReadFile(folder / (dataName + "-journal")), "not a journal");
  }
}

TEST_F(DataFixture, DatabaseOfAnInlineRecordUsesAWritableCopy) {
  const auto scratch = Sandbox::NewFolder("scratch");
  const std::string bytes = DatabaseBytes(scratch / "sms.db");
  const auto folder = Sandbox::NewFolder("inl");
  BackupBuilder(folder, BackupForm::InlineRecord)
      .Add(kDomain, "Library/AddressBook/AddressBook.sqlitedb", bytes)
      .Write();
  const auto recordFile =
      folder / (HashedName(kDomain, "Library/AddressBook/AddressBook.sqlitedb") + ".mdbackup");
  const std::string before = ReadFile(recordFile);
  auto record = Open(recordFile);
  auto db = record->Database();
  ASSERT_TRUE(db);
  // The bytes hold just a message table, so the class follows from the record's name and not from
  // what the database contains.
  EXPECT_TRUE(std::dynamic_pointer_cast<QRVAddressBook>(db));
  // Neither the record nor the window has a device here, so the address book has no owner to refer
  // to.
  EXPECT_TRUE(std::dynamic_pointer_cast<QRVAddressBook>(db)->Owner.expired());
  EXPECT_EQ(db->DatabaseFile(), record->Datafile()->NativePath());
  db->SQLExecute("INSERT INTO message (text) VALUES ('x')");
  EXPECT_FALSE(db->Error());
  // The insert went to the temporary copy; the record file that carries the original bytes must
  // not change.
  EXPECT_EQ(ReadFile(recordFile), before);
}

TEST_F(DataFixture, Database1CopiesIntoMemoryAndDropsTheTemporaryCopy) {
  const auto scratch = Sandbox::NewFolder("scratch");
  const std::string bytes = DatabaseBytes(scratch / "sms.db");
  const auto folder = Sandbox::NewFolder("mem");
  BackupBuilder(folder, BackupForm::InlineRecord)
      .Add(kDomain, kPath, bytes)
      .Add(kDomain, "Library/x.db", "no database")
      .Write();
  auto record = Open(folder / (kSmsHash + ".mdbackup"));
  auto db = record->Database1();
  ASSERT_TRUE(db);
  // An empty file path marks a database in memory. It still carries the name of the data it came
  // from.
  EXPECT_EQ(db->DatabaseFile(), "");
  EXPECT_EQ(db->DatabaseName(), "sms.db");
  auto rows = db->SQLSelect("SELECT text FROM message WHERE ROWID = 2");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->Field("text").StringValue(), "it's me");
  EXPECT_TRUE(TempFiles().empty());  // deleted, and not made again

  LogCapture log;
  auto broken = Open(folder / (HashedName(kDomain, "Library/x.db") + ".mdbackup"));
  EXPECT_EQ(broken->Database1(), nullptr);
  // Data that is no database gives null and also marks the record itself as invalid.
  EXPECT_FALSE(broken->IsValid);
}

// A source whose schema holds, in the place of a table's SQL text, statements after its
// CREATE TABLE that attach a file beside it and write into it.
std::filesystem::path CraftedDatabase(const std::filesystem::path& folder,
                                      const std::filesystem::path& victim) {
  const std::string sql = "CREATE TABLE t(a); ATTACH '" + victim.string() + "' AS v; CREATE TABLE v.pwned(x)";
  const auto file = folder / "crafted.db";
  // Only t gets the altered text. Table u stays ordinary, so a test can see whether copying goes
  // on past the table that failed.
  MakeDatabase(file,
               "CREATE TABLE t(a); INSERT INTO t VALUES (1);"
               "CREATE TABLE u(b); INSERT INTO u VALUES ('kept');"
               "PRAGMA writable_schema = ON;"
               "UPDATE sqlite_master SET sql = '" +
                   ReplaceAll(sql, "'", "''") +
                   "' WHERE name = 't';"
                   "PRAGMA writable_schema = OFF;");
  return file;
}

// The copy returns false as soon as one table is left out, yet still carries over the rest. Its
// two log lines tell the causes apart: "could not make" for text that begins as a CREATE TABLE but
// fails to run, "refused" for text that is not run at all.
TEST_F(DataFixture, UtilCopyDatabaseRunsNothingButCreateTableFromTheSource) {
  const auto folder = Sandbox::NewFolder("crafted");
  const auto victim = folder / "victim.db";
  qrv::Database source(CraftedDatabase(folder, victim).string());
  source.ReadOnly(true);
  ASSERT_TRUE(source.Connect());
  qrv::Database target;
  LogCapture log;
  EXPECT_FALSE(Util_CopyDatabase(source, target));
  EXPECT_FALSE(std::filesystem::exists(victim));
  EXPECT_TRUE(log.ConsoleHas("app.Util_CopyDatabase could not make the table t"));
  // The other tables are copied all the same.
  auto rows = target.SQLSelect("SELECT b FROM u");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->Field("b").StringValue(), "kept");
  // Selecting from a table that does not exist gives null, which shows that no empty t was left in
  // the target.
  EXPECT_FALSE(target.SQLSelect("SELECT a FROM t"));

  // Text that is no plain CREATE TABLE never runs.
  const auto other = Sandbox::NewFolder("crafted2");
  // CREATE TEMP TABLE is valid SQL, but it would put the table in the connection's temp schema, so
  // the check at the end looks for temp.log there.
  MakeDatabase(other / "trigger.db",
               "CREATE TABLE u(b); CREATE TABLE log(x);"
               "PRAGMA writable_schema = ON;"
               "UPDATE sqlite_master SET sql = 'CREATE TEMP TABLE log(x)' WHERE name = 'log';"
               "PRAGMA writable_schema = OFF;");
  qrv::Database second(other.string() + "/trigger.db");
  second.ReadOnly(true);
  ASSERT_TRUE(second.Connect());
  qrv::Database secondTarget;
  EXPECT_FALSE(Util_CopyDatabase(second, secondTarget));
  EXPECT_TRUE(log.ConsoleHas("app.Util_CopyDatabase refused the table log: its SQL is no CREATE TABLE"));
  EXPECT_FALSE(secondTarget.SQLSelect("SELECT x FROM temp.log"));
}

// The copy into memory that records and manifests share: each kind of data file gives its one
// outcome and log line, and the file is left as it was and unlocked.
TEST_F(DataFixture, CopyIntoMemoryTellsACopyFromNoDatabaseFromAFailedCopy) {
  using BackupDataAccess::MemoryCopy;
  const auto folder = Sandbox::NewFolder("memcopy");
  DatabaseBytes(folder / "good.db");
  WriteFile(folder / "text.db", "no database");
  const auto victim = folder / "victim.db";
  const auto crafted = CraftedDatabase(Sandbox::NewFolder("memcrafted"), victim);
  // NotADatabase covers everything that cannot be connected to: a null item, a missing file or
  // other bytes. Failed means that the source opened but its contents could not be copied in full.
  const struct {
    const char* what;
    FolderItemPtr file;
    MemoryCopy outcome;
    const char* logged;
  } cases[] = {
      {"database", Item(folder / "good.db"), MemoryCopy::Copied, nullptr},
      {"no file", nullptr, MemoryCopy::NotADatabase, "Couldnt connect to sms.db"},
      {"missing file", Item(folder / "missing.db"), MemoryCopy::NotADatabase, "Couldnt connect to sms.db"},
      {"no database", Item(folder / "text.db"), MemoryCopy::NotADatabase, "Couldnt connect to sms.db"},
      {"crafted schema", Item(crafted), MemoryCopy::Failed, "Main.Util_MemDB Error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Empty for a null item or a missing file. The comparison at the end of the round does the
    // same, so a file created by the attempt would show up unless it were empty.
    const std::string before = c.file && c.file->Exists() ? ReadFile(c.file->NativePath()) : "";
    LogCapture log;
    qrv::Database target;
    // The name passed in serves the log line and becomes the target's name whatever the outcome.
    EXPECT_EQ(BackupDataAccess::CopyIntoMemory(c.file, target, "sms.db"), c.outcome);
    EXPECT_EQ(target.DatabaseName(), "sms.db");
    if (c.logged) {
      EXPECT_TRUE(log.ConsoleHas(c.logged));
    }
    if (c.outcome == MemoryCopy::Copied) {
      auto rows = target.SQLSelect("SELECT count(*) AS n FROM message");
      ASSERT_TRUE(rows);
      EXPECT_EQ(rows->Field("n").StringValue(), "2");
      EXPECT_FALSE(log.ConsoleHas("Main.Util_MemDB Error"));
    }
    if (c.file) {
      EXPECT_FALSE(c.file->Locked());
      EXPECT_EQ(c.file->Exists() ? ReadFile(c.file->NativePath()) : "", before);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(victim));
}

// Hashing runs on a cooperative thread on the window's own thread: a large file must be read in
// turns, so that the window and the other threads go on between them.
TEST_F(DataFixture, HashingALargeFileLetsOtherThreadsRun) {
  const auto folder = Sandbox::NewFolder("bighash");
  // The file is an exact number of chunks long, which lets the count of turns be checked at the
  // end.
  const std::int64_t chunks = 16;
  std::string content(static_cast<std::size_t>(chunks * HashThread::kChunkBytes), '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    // Gives 0, 131, 11 and so on, repeating every 251 bytes, so the digest is taken over varied
    // data and not over one repeated byte.
    content[i] = static_cast<char>((i * 131) % 251);
  }
  BackupBuilder(folder, BackupForm::Mbdb).Add(kDomain, kPath, content).Write();
  auto record = Open(folder / kSmsHash);
  // The first call starts the job and returns empty text at once; the hash appears in mHash when
  // the job ends.
  EXPECT_EQ(record->hashOnDisk(), "");
  int turnsWhileHashing = 0;
  // Counts its own turns for as long as the hash is missing. The bound ends the loop should the
  // hash never arrive.
  auto other = std::make_shared<Thread>([&] {
    for (int i = 0; i < 100000 && record->mHash.empty(); ++i) {
      ++turnsWhileHashing;
      Application::YieldToNextThread();
    }
  });
  other->Run();
  // Waits for the second thread too, because its function refers to locals of this test and must
  // not run after they are gone.
  for (int i = 0; i < 100000 && (record->mHash.empty() || other->State() != ThreadState::NotRunning); ++i) {
    Application::DoEvents(0);
  }
  EXPECT_EQ(record->hashOnDisk(), HexText(Sha1(content)));
  // Sixteen chunks have fifteen gaps between them, and the other thread must get at least one turn
  // in each.
  EXPECT_GE(turnsWhileHashing, chunks - 1);
}

TEST_F(DataFixture, HashOnDiskRunsOneJobAndRemembersFailure) {
  const auto folder = Sandbox::NewFolder("hash");
  BackupBuilder(folder, BackupForm::Mbdb).Add(kDomain, kPath, "hash me").Write();
  auto record = Open(folder / kSmsHash);
  EXPECT_EQ(record->hashOnDisk(), "");
  EXPECT_EQ(record->hashOnDisk(), "");  // a job is under way: no second one
  for (int i = 0; i < 100 && record->mHash.empty(); ++i) {
    Application::DoEvents(0);
  }
  EXPECT_EQ(record->hashOnDisk(), HexText(Sha1("hash me")));

  // A data file that cannot be hashed: tried once, then remembered.
  const auto gone = NewUfedFolder();
  BackupBuilder(gone, BackupForm::AliasRecord).Add(kDomain, kPath, "x").Write();
  auto alias = Open(gone / (kSmsHash + ".mdalias"));
  // The alias record points to data in a separate folder. A builder made for the same backup
  // folder works out where that is, and removing it leaves the record without its data.
  std::filesystem::remove_all(BackupBuilder(gone, BackupForm::AliasRecord).AliasDataFolder());
  EXPECT_EQ(alias->hashOnDisk(), "");
  // A failure leaves mHash empty, so there is no result to wait for; a fixed number of rounds
  // gives the job time to run.
  for (int i = 0; i < 20; ++i) {
    Application::DoEvents(0);
  }
  // The data is put back so that a second attempt would succeed. The answer staying empty, even
  // after more rounds, shows that none is made.
  WriteFile(BackupBuilder(gone, BackupForm::AliasRecord).AliasDataFolder() / kSmsHash, "back");
  EXPECT_EQ(alias->hashOnDisk(), "");
  for (int i = 0; i < 20; ++i) {
    Application::DoEvents(0);
  }
  EXPECT_EQ(alias->hashOnDisk(), "");
}

TEST_F(DataFixture, FilesizeTable) {
  struct Case {
    std::int64_t bytes;
    std::int32_t version;
    std::string text;
  };
  // Below 1024 the size is in bytes. The K values are the whole kilobytes plus one: 1024 gives 1 +
  // 1 = 2K, and 1048575 gives 1023 + 1 = 1024K. From 1048576 on it is megabytes with one decimal,
  // so 1572864 gives 1.5M.
  const std::vector<Case> cases = {
      {0, 20000, "0 B"},         {1023, 20000, "1023 B"},  {1024, 20000, "2K"},
      {1048575, 30000, "1024K"}, {1048576, 30000, "1.0M"}, {1572864, 50000, "1.5M"},
  };
  const auto folder = Sandbox::NewFolder("size");
  auto device = std::make_shared<FakeDevice>(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Each round writes the same record anew, so it has to be opened again to see the new size.
    BackupBuilder(folder, BackupForm::InlineRecord)
        .Add(kDomain, kPath, std::string(static_cast<std::size_t>(c.bytes), 'x'))
        .Write();
    auto record = Open(folder / (kSmsHash + ".mdbackup"));
    device->version = c.version;
    record->device(device);
    EXPECT_EQ(record->Filesize(), c.text);
    // Changing the version after the first call shows that the text is stored and not worked out
    // again.
    device->version = 99999;
    EXPECT_EQ(record->Filesize(), c.text);  // kept
  }
}

TEST_F(DataFixture, InlineBytesComeFromTheRecordInEitherForm) {
  const auto folder = Sandbox::NewFolder("inlineforms");
  // The length is given because the text holds a zero byte; without it the string would end after
  // "bin".
  BackupBuilder(folder, BackupForm::InlineRecord).Add(kDomain, kPath, std::string("bin\0ary", 6)).Write();
  // An XML list stores its data as base64 text, so here the bytes must be decoded, while the
  // binary form holds them as they are.
  WriteFile(folder / "x.mdbackup",
            XmlPlistText(PlistValue::Dict(
                {{"Data", PlistValue::Data("xml bytes")}, {"Path", PlistValue::String("Library/x.db")}})));
  auto binary = Open(folder / (kSmsHash + ".mdbackup"));
  EXPECT_EQ(binary->Datastream()->Read(100), std::string("bin\0ary", 6));
  auto xml = Open(folder / "x.mdbackup");
  EXPECT_EQ(xml->Datastream()->Read(100), "xml bytes");
  EXPECT_EQ(ReadFile(xml->Datafile()->NativePath()), "xml bytes");
}

TEST_F(DataFixture, FilesizeCountsBeyondTwoGigabytes) {
  const auto folder = Sandbox::NewFolder("huge");
  BackupBuilder(folder, BackupForm::Mbdb).Add(kDomain, kPath, "x").Write();
  // 3221225472 bytes is more than a signed 32-bit number holds (2147483647). The LL suffix keeps
  // the product itself in 64 bits. Divided by 1048576 it is 3072.0M, as there is no larger unit.
  std::filesystem::resize_file(folder / kSmsHash, 3LL * 1024 * 1024 * 1024);  // sparse
  auto record = Open(folder / kSmsHash);
  auto device = std::make_shared<FakeDevice>(folder);
  device->version = 40000;
  record->device(device);
  EXPECT_EQ(record->Filesize(), "3072.0M");
}

TEST_F(DataFixture, FilesizeUsesTheRecordsOwnDeviceAndIsEmptyWithoutOne) {
  const auto folder = Sandbox::NewFolder("size2");
  BackupBuilder(folder, BackupForm::Mbdb).Add(kDomain, kPath, std::string(5000, 'x')).Write();
  auto record = Open(folder / kSmsHash);
  EXPECT_EQ(record->Filesize(), "");  // no device anywhere
  auto first = std::make_shared<FakeDevice>(folder);
  // A record without a device of its own takes the one the window shows. Once taken it stays, even
  // when the window moves on to another device.
  window.current = first;
  auto later = Open(folder / kSmsHash);
  EXPECT_EQ(later->device(), first);
  window.current = std::make_shared<FakeDevice>(folder);
  EXPECT_EQ(later->device(), first);  // keeps its device
  // 5000 bytes are 4 whole kilobytes, plus one.
  EXPECT_EQ(later->Filesize(), "5K");
}

TEST_F(DataFixture, ThumbTable) {
  struct Case {
    std::string label;
    std::int32_t version;
    std::string path;       // of the record asked for its thumbnail
    std::string companion;  // path of the picture looked up ("" for none)
    bool readsOwnBytes;
    bool openedByKey = false;
  };
  // Where the companion lies depends on the version. Below 3.0 it is a THM beside the picture, in
  // 3.x a JPG in the .MISC folder, and in 4.x a THM under PhotoData. A THM file needs no
  // companion.
  const std::vector<Case> cases = {
      {"THM is its own picture", 20000, "Media/DCIM/100APPLE/IMG_0001.THM", "", true},
      {"JPG below 3.0", 20000, "Media/DCIM/100APPLE/IMG_0001.JPG", "Media/DCIM/100APPLE/IMG_0001.THM", false},
      {"MOV in 3.x", 30100, "Media/DCIM/100APPLE/IMG_0001.MOV", "Media/DCIM/100APPLE/.MISC/IMG_0001.JPG",
       false},
      {"JPG in 4.x", 40000, "Media/DCIM/100APPLE/IMG_0001.JPG", "Media/PhotoData/100APPLE/IMG_0001.THM",
       false},
      {"JPG in 4.x opened by its key", 40000, "Media/DCIM/100APPLE/IMG_0001.JPG",
       "Media/PhotoData/100APPLE/IMG_0001.THM", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto folder = Sandbox::NewFolder("thumb");
    BackupBuilder builder(folder, BackupForm::Mbdb);
    builder.Add("MediaDomain", c.path, "own picture");
    if (!c.companion.empty()) {
      builder.Add("MediaDomain", c.companion, "companion picture");
    }
    builder.Write();
    auto device = std::make_shared<FakeDevice>(folder);
    device->version = c.version;
    if (!c.companion.empty()) {
      // The device maps a key without a leading slash to the hashed file name. Without this entry
      // the companion could not be found, although its file exists.
      device->keys["Files/MediaDomain/" + c.companion] = HashedName("MediaDomain", c.companion);
    }
    auto record =
        Open(folder / HashedName("MediaDomain", c.path), c.openedByKey ? "/Files/MediaDomain/" + c.path : "");
    record->device(device);
    // The application object is shared by the cases, so pictures read in an earlier one must not
    // count.
    app.picturesRead.clear();
    record->thumb();
    ASSERT_EQ(app.picturesRead.size(), 1u);
    // Each file holds its own text, so the bytes handed to the decoder tell which of the two was
    // opened.
    EXPECT_EQ(app.picturesRead[0], c.readsOwnBytes ? "own picture" : "companion picture");
  }
  // Other files, and 5.0 and later, give the fallback picture.
  const auto folder = Sandbox::NewFolder("thumb2");
  BackupBuilder(folder, BackupForm::Mbdb).Add("MediaDomain", "Media/notes.TXT", "t").Write();
  auto device = std::make_shared<FakeDevice>(folder);
  // A version in which a JPG does get a companion, so here it is the extension that leads to the
  // fallback.
  device->version = 20000;
  auto record = Open(folder / HashedName("MediaDomain", "Media/notes.TXT"));
  record->device(device);
  app.picturesRead.clear();
  const int before = app.badpngCalls;
  record->thumb();
  EXPECT_TRUE(app.picturesRead.empty());
  EXPECT_EQ(app.badpngCalls, before + 1);
}

TEST_F(DataFixture, ThumbFromVersionFiveOnAndWithoutADevice) {
  const std::string picture = "Media/DCIM/100APPLE/IMG_0001.JPG";
  const std::string companion = "Media/DCIM/100APPLE/IMG_0001.THM";
  const auto folder = Sandbox::NewFolder("thumb5");
  BackupBuilder(folder, BackupForm::Mbdb)
      .Add("MediaDomain", picture, "jpg")
      .Add("MediaDomain", companion, "thm")
      .Write();
  auto device = std::make_shared<FakeDevice>(folder);
  device->version = 50000;
  // The full key is registered, so a lookup that still used the folder part would succeed and the
  // test would notice.
  device->keys["Files/MediaDomain/" + companion] = HashedName("MediaDomain", companion);
  auto record = Open(folder / HashedName("MediaDomain", picture), "/Files/MediaDomain/" + picture);
  record->device(device);
  app.picturesRead.clear();
  int before = app.badpngCalls;
  record->thumb();
  // From 5.0 on the key has no folder part: the name alone finds no companion.
  EXPECT_EQ(device->requested, std::vector<std::string>{"IMG_0001.THM"});
  EXPECT_TRUE(app.picturesRead.empty());
  EXPECT_EQ(app.badpngCalls, before + 1);

  // This THM would be its own picture on a 2.0 device, but with no device there is no version to
  // go by, and the fallback is given.
  auto homeless = Open(folder / HashedName("MediaDomain", companion));
  before = app.badpngCalls;
  homeless->thumb();  // the window shows no device either
  EXPECT_TRUE(app.picturesRead.empty());
  EXPECT_EQ(app.badpngCalls, before + 1);
}

// An inline record's bytes are read into memory when asked for: bytes beyond what is read whole
// are refused before they are read, with the reason, by every accessor that reads them; the record
// itself, opened with its data skipped, stands. The bytes are a hole of the record file: no disk,
// and, refused, no memory.
TEST_F(DataFixture, InlineBytesBeyondWhatIsReadWholeAreRefusedUnread) {
  const std::string thm = "Media/DCIM/100APPLE/IMG_0001.THM";
  // One byte past the limit, the smallest size that must be refused.
  const std::int64_t beyond = bplist::kMaxPlistFileBytes + 1;
  struct Case {
    const char* what;
    std::vector<HoleListEntry> entries;
    std::string holeKey;
  };
  const std::vector<Case> cases = {
      {"its Data value", {{"Domain", "MediaDomain"}, {"Path", thm}}, "Data"},
      // A Data that holds no bytes: the data value read last stands in for it.
      {"the data value that stands in for a Data of no bytes",
       {{"Data", "no bytes"}, {"Domain", "MediaDomain"}, {"Path", thm}},
       "Extra"},
  };
  const std::string reason = "a data value of " + std::to_string(beyond) + " bytes, more than is read whole";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto folder = Sandbox::NewFolder("inline-huge");
    const auto file = folder / (HashedName("MediaDomain", thm) + ".mdbackup");
    WriteListWithDataHole(file, c.entries, c.holeKey, static_cast<std::uint64_t>(beyond));
    auto device = std::make_shared<FakeDevice>(folder);
    // At this version a THM is its own picture, so thumb has to read the oversized bytes and not a
    // companion.
    device->version = 20000;
    auto record = Open(file);
    record->device(device);
    EXPECT_TRUE(record->IsValid);
    EXPECT_EQ(record->Dataname(), "IMG_0001.THM");
    // Written as a try block because the message is checked too: it must give the size as the
    // reason.
    try {
      const BinaryStreamPtr bytes = record->Datastream();
      ADD_FAILURE() << "Datastream read " << (bytes ? bytes->Length() : -1) << " bytes";
    } catch (const UnsupportedFormatException& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
    EXPECT_THROW(record->Datafile(), UnsupportedFormatException);
    // The refusal comes before a temporary file is made, so the record has none to delete later.
    EXPECT_FALSE(record->DatafileIsTemporaryCopy());
    EXPECT_TRUE(TempFiles().empty());

    LogCapture log;
    // Filesize and thumb do not pass the exception on as Datastream and Datafile do. They log it
    // and answer with empty text or the fallback picture, so one oversized record does not stop
    // the caller.
    EXPECT_EQ(record->Filesize(), "");
    EXPECT_TRUE(log.ConsoleHas("QRVmdbackup.filesize could not size " + record->name()));
    app.picturesRead.clear();
    const int before = app.badpngCalls;
    record->thumb();
    EXPECT_TRUE(app.picturesRead.empty());
    EXPECT_EQ(app.badpngCalls, before + 1);
    EXPECT_TRUE(log.ConsoleHas("QRVmdbackup.thumb could not make the picture of " + record->name()));
    EXPECT_TRUE(log.ConsoleHas("  reason: " + reason));
  }

  // A thumbnail that is a data file of the backup is read whole for the decoder too: one beyond
  // that is not read (sparse, so it takes no disk either).
  const auto folder = Sandbox::NewFolder("thumb-huge");
  BackupBuilder(folder, BackupForm::Mbdb).Add("MediaDomain", thm, "thm").Write();
  // Resized after the backup is written, so the record is an ordinary one and only its data file
  // is too large.
  std::filesystem::resize_file(folder / HashedName("MediaDomain", thm), static_cast<std::uintmax_t>(beyond));
  auto device = std::make_shared<FakeDevice>(folder);
  device->version = 20000;
  auto record = Open(folder / HashedName("MediaDomain", thm));
  record->device(device);
  LogCapture log;
  app.picturesRead.clear();
  const int before = app.badpngCalls;
  record->thumb();
  EXPECT_TRUE(app.picturesRead.empty());
  EXPECT_EQ(app.badpngCalls, before + 1);
  // The wording differs from the inline case: here the limit is applied to the picture file, not
  // to a data value in a list.
  EXPECT_TRUE(
      log.ConsoleHas("  reason: a picture of " + std::to_string(beyond) + " bytes, more than is read whole"));
}

}  // namespace
}  // namespace qrv::test
