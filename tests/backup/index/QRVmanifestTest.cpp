/*
 * Builds small backup folders around a Manifest.plist and checks what QRVmanifest reads from it:
 * the hash recorded for a file name, and the embedded data as a stream, a file, an export or a
 * database. Write makes a folder with one record and opens its manifest; the tests vary the
 * manifest's form through ManifestOptions or write the file themselves. Temporary copies belong to
 * the manifest, so tests that look for leftovers release it first and check TempFiles afterwards.
 */
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "backup/index/QRVmanifest.h"
#include "fixtures/SqliteFixture.h"
#include "platform/text/Strings.h"

namespace qrv::test {
namespace {

using ManifestFixture = IndexTest;

// The content is what the recorded hash is taken from, so a caller that keeps the default "db" can
// expect Sha1("db") from the lookup.
std::shared_ptr<QRVmanifest> Write(const ManifestOptions& options, const std::string& content = "db") {
  const auto folder = Sandbox::NewFolder("manifest");
  BackupBuilder(folder, BackupForm::InfoRecord).Add(kDomain, kPath, content).Manifest(options).Write();
  return std::make_shared<QRVmanifest>(Item(folder / "Manifest.plist"));
}

TEST_F(ManifestFixture, EveryFormOfManifestGivesTheRecordedHash) {
  const std::string stem = HashedName(kDomain, kPath);
  const std::string expected = HexText(Sha1("db"));
  struct Case {
    std::string label;
    ManifestOptions options;
  };
  // The flags are positional: manifest in binary form, inner list present, inner list in binary
  // form, encrypted, hash held as data. The first case, for instance, is an XML manifest with a
  // binary inner list.
  const std::vector<Case> cases = {
      {"XML, binary inner", {false, true, true, false, false}},
      {"XML, XML inner", {false, true, false, false, false}},
      {"binary manifest (data read from its place)", {true, true, true, false, false}},
      {"encrypted manifest still answers", {false, true, true, true, false}},
      {"hash held as data", {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto manifest = Write(c.options);
    ASSERT_TRUE(manifest->inner);
    EXPECT_EQ(manifest->IsEncrypted, c.options.encrypted);
    EXPECT_EQ(manifest->hashFor(stem + ".mdinfo"), expected);
    EXPECT_EQ(manifest->hashFor(stem), expected);                  // no dot: the whole name
    EXPECT_EQ(manifest->hashFor(stem + ".mdinfo.old"), expected);  // the part before the first dot
    // A name of the usual shape that the list lacks answers "Not Found", which callers can tell
    // from the empty text given when there is no list at all.
    EXPECT_EQ(manifest->hashFor("0123456789abcdef0123456789abcdef01234567.mdinfo"), "Not Found");
  }
}

// Two ways to have no inner list: a manifest written without one, and a file that does not parse.
// Neither may raise from the constructor.
TEST_F(ManifestFixture, NoInnerListGivesEmptyText) {
  auto manifest = Write({false, false, true, false, false});
  EXPECT_FALSE(manifest->inner);
  EXPECT_EQ(manifest->hashFor(HashedName(kDomain, kPath) + ".mdinfo"), "");

  const auto folder = Sandbox::NewFolder("badmanifest");
  WriteFile(folder / "Manifest.plist", "not a property list");
  QRVmanifest broken(Item(folder / "Manifest.plist"));
  EXPECT_FALSE(broken.inner);
  EXPECT_EQ(broken.hashFor("x.mdinfo"), "");
}

TEST_F(ManifestFixture, DataAccessorsWorkOnTheManifestsOwnData) {
  auto manifest = Write({true, true, true, false, false});
  EXPECT_EQ(manifest->name(), "Manifest.plist");
  // The manifest has no data name of its own, and this placeholder goes on into the name of the
  // temporary copy below.
  EXPECT_EQ(manifest->Dataname(), "Not Found");
  auto stream = manifest->Datastream();
  ASSERT_TRUE(stream);
  // A binary property list begins with these eight bytes, so the stream starts at the embedded
  // list and not at the manifest around it.
  EXPECT_EQ(stream->Read(8), "bplist00");
  FolderItemPtr copy = manifest->Datafile();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Name(), "QRVtemp001-Not Found");
  const auto out = Sandbox::NewFolder("export");
  manifest->Export(Item(out / "inner.plist"));
  EXPECT_EQ(ReadFile(out / "inner.plist").substr(0, 8), "bplist00");
  // Not a database: the source does not connect, and the new database stays empty.
  auto db = manifest->Database();
  ASSERT_TRUE(db);
  EXPECT_EQ(db->DatabaseFile(), "");
  auto tables = db->SQLSelect("SELECT count(*) AS n FROM sqlite_master");
  ASSERT_TRUE(tables);
  EXPECT_EQ(tables->Field("n").StringValue(), "0");
  // The item for the copy is still in scope here, so it is the manifest's end, not the item's,
  // that must leave no temporary file.
  manifest.reset();
  EXPECT_TRUE(TempFiles().empty());
}

// A manifest whose "Data" holds an SQLite database: the copy in memory, and a source whose
// schema carries statements after a table's CREATE TABLE, which must not run.
TEST_F(ManifestFixture, DatabaseCopiesTheDataIntoMemoryOrGivesNone) {
  const auto scratch = Sandbox::NewFolder("manifestdb");
  const auto victim = scratch / "victim.db";
  MakeDatabase(scratch / "good.db", "CREATE TABLE item (name TEXT); INSERT INTO item VALUES ('kept');");
  // Attaching a path that does not exist and creating a table there makes SQLite create the file,
  // so its absence later shows that the trailing statements did not run.
  const std::string attack =
      "CREATE TABLE item (name TEXT); ATTACH '" + victim.string() + "' AS v; CREATE TABLE v.pwned(x)";
  // SQLite lets the schema table be updated only with writable_schema on. The replacement text
  // sits inside a quoted literal, hence the doubled quotes.
  MakeDatabase(scratch / "crafted.db",
               "CREATE TABLE item (name TEXT); INSERT INTO item VALUES ('kept');"
               "PRAGMA writable_schema = ON;"
               "UPDATE sqlite_master SET sql = '" +
                   ReplaceAll(attack, "'", "''") +
                   "';"
                   "PRAGMA writable_schema = OFF;");
  for (const bool crafted : {false, true}) {
    SCOPED_TRACE(crafted ? "crafted schema" : "plain database");
    const auto folder = Sandbox::NewFolder("manifest");
    const std::string bytes = ReadFile(scratch / (crafted ? "crafted.db" : "good.db"));
    WriteFile(folder / "Manifest.plist",
              BinaryPlistBytes(PlistValue::Dict(
                  {{"Data", PlistValue::Data(bytes)}, {"IsEncrypted", PlistValue::Boolean(false)}})));
    LogCapture log;
    auto manifest = std::make_shared<QRVmanifest>(Item(folder / "Manifest.plist"));
    auto db = manifest->Database();
    if (crafted) {
      EXPECT_FALSE(db);
      EXPECT_TRUE(log.ConsoleHas("Main.Util_MemDB Error"));
      EXPECT_FALSE(std::filesystem::exists(victim));
    } else {
      ASSERT_TRUE(db);
      EXPECT_EQ(db->DatabaseFile(), "");
      auto rows = db->SQLSelect("SELECT name FROM item");
      ASSERT_TRUE(rows);
      EXPECT_EQ(rows->Field("name").StringValue(), "kept");
      EXPECT_TRUE(TempFiles().empty());  // the copy is in memory; the temporary file is gone
      // A second call hands back the same object and does not copy again.
      EXPECT_EQ(manifest->Database(), db);
    }
    manifest.reset();
    EXPECT_TRUE(TempFiles().empty());
  }
}

}  // namespace
}  // namespace qrv::test
