/*
 * Builds small phone-backup folders on disk, opens single record files in them as QRVmdbackup
 * objects and checks what the records report and log. The table from FormCases drives one loop
 * over the record forms: inline .mdbackup, .mdinfo with its .mddata, .mdalias, and bare hashed
 * data files looked up in an index. The other tests cover stored look-ups, where an alias key may
 * lead, the size limit on info records, copying, temporary copies and re-evaluation. Files have to
 * be in place before a record is constructed, since the constructor settles validity, and a
 * LogCapture has to exist before the lines it should see are written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "IndexTestSupport.h"
#include "backup/index/QRVmdbackup.h"
#include "common/MyLocalizableStrings.h"
#include "fixtures/PlistFixtures.h"
#include "fixtures/ServiceFakes.h"
#include "platform/runtime/Exceptions.h"

namespace qrv::test {
namespace {

using RecordFixture = IndexTest;

// Ties the three shared constants together. Other tests let the builder write files for kDomain
// and kPath and then open them under kSmsHash, so a mismatch here would make those tests miss
// their files.
TEST_F(RecordFixture, HashedNameOfTheMessagesDatabase) { EXPECT_EQ(HashedName(kDomain, kPath), kSmsHash); }

// One row of the form table: how to create the record, and what it must report afterwards. An
// empty path or domain means "not checked", not "expected to be empty"; dataname is compared even
// when it is empty.
struct FormCase {
  std::string label;
  // Writes the record into the folder and returns the record file and the constructor's path text.
  std::function<std::pair<std::filesystem::path, std::string>(const std::filesystem::path&)> make;
  bool valid;
  bool encrypted;
  // The reading order is part of the expectation. For a hashed file found through the index,
  // Dataname is "" until Path has been looked up and stored, and "sms.db" after that.
  std::string path;      // Path, read after Dataname
  std::string domain;    // Domain ("" when not read: it would need a look-up that fails)
  std::string dataname;  // Dataname, read before Path
  // Fragments that must appear in the console log once the record has been constructed and read;
  // notLogged holds those that must not.
  std::vector<std::string> logged;
  std::vector<std::string> notLogged;
};

// Hands the path back so that a table row can write the list and name the record file in one
// expression.
std::filesystem::path WritePlist(const std::filesystem::path& file, const PlistValue& value) {
  WriteFile(file, BinaryPlistBytes(value));
  return file;
}

// The brackets are part of the marker. The ordinary trace "QRVmdbackup.Constructor(" and the
// encryption message share the name but lack the bracket, so rows that forbid this marker can
// still expect those lines.
const std::string kReadError = "[QRVmdbackup.Constructor]";
// A data file that is no property list is a record without keys, not a list that failed to read.
const std::string kOpenFailure = "Main_OpenPlistFile could not read";

// The rows hold functions, so no file is written while the table is built. The loop runs them one
// at a time, each with a fresh folder.
std::vector<FormCase> FormCases() {
  return {
      {"inline",
       [](const std::filesystem::path& f) {
         BackupBuilder(f, BackupForm::InlineRecord).Add(kDomain, kPath, "bytes").Write();
         return std::make_pair(f / (kSmsHash + ".mdbackup"), std::string());
       },
       true,
       false,
       kPath,
       kDomain,
       "sms.db",
       {"QRVmdbackup.Constructor(" + kSmsHash + ".mdbackup)"},
       {kReadError}},
      {"inline without Domain",
       [](const std::filesystem::path& f) {
         // Without a Domain key the record is still valid and reports "RootDomain"; Dataname comes
         // from the last part of Path.
         return std::make_pair(
             WritePlist(f / "a.mdbackup", PlistValue::Dict({{"Data", PlistValue::Data("x")},
                                                            {"Path", PlistValue::String(kPath)}})),
             std::string());
       },
       true,
       false,
       kPath,
       "RootDomain",
       "sms.db",
       {},
       {kReadError}},
      {"inline without Path",
       [](const std::filesystem::path& f) {
         // Path is the key an inline record cannot do without: its absence makes the record
         // invalid, and Dataname falls back to "Not Found".
         return std::make_pair(
             WritePlist(f / "b.mdbackup", PlistValue::Dict({{"Data", PlistValue::Data("x")}})),
             std::string());
       },
       false,
       false,
       "",
       "RootDomain",
       "Not Found",
       {kReadError, "b.mdbackup"},
       {}},
      {"inline encrypted",
       [](const std::filesystem::path& f) {
         // The last argument of Add marks the entry as encrypted. An inline record stays valid in
         // that case and still gives Path and Domain, but its Dataname is empty. The encrypted
         // info record further down is invalid instead.
         BackupBuilder(f, BackupForm::InlineRecord).Add(kDomain, kPath, "bytes", true).Write();
         return std::make_pair(f / (kSmsHash + ".mdbackup"), std::string());
       },
       true,
       true,
       kPath,
       kDomain,
       "",
       {},
       {kReadError}},
      {"info",
       [](const std::filesystem::path& f) {
         BackupBuilder(f, BackupForm::InfoRecord)
             .Add("MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG", "jpg")
             .Write();
         // The record's name is worked out from the same domain and path that were given to the
         // builder, because this file is not the one kSmsHash stands for.
         return std::make_pair(
             f / (HashedName("MediaDomain", "Media/DCIM/100APPLE/IMG_0001.JPG") + ".mdinfo"), std::string());
       },
       true,
       false,
       "Media/DCIM/100APPLE/IMG_0001.JPG",
       "MediaDomain",
       "IMG_0001.JPG",
       {},
       {kReadError}},
      {"info without its mddata",
       [](const std::filesystem::path& f) {
         // The builder writes the record and its data file as a pair; removing the second makes
         // the record invalid. Path, Domain and Dataname are still expected, as they come from the
         // record's own Metadata and not from the data.
         BackupBuilder(f, BackupForm::InfoRecord).Add(kDomain, kPath, "db").Write();
         std::filesystem::remove(f / (kSmsHash + ".mddata"));
         return std::make_pair(f / (kSmsHash + ".mdinfo"), std::string());
       },
       false,
       false,
       kPath,
       kDomain,
       "sms.db",
       {kReadError},
       {}},
      {"info encrypted",
       [](const std::filesystem::path& f) {
         // Path and Domain are left unchecked here. The log must name encryption as the cause and
         // must not report a read error as well.
         BackupBuilder(f, BackupForm::InfoRecord).Add(kDomain, kPath, "db", true).Write();
         return std::make_pair(f / (kSmsHash + ".mdinfo"), std::string());
       },
       false,
       true,
       "",
       "",
       "",
       {"QRVmdbackup.Constructor encountered encryption."},
       {kReadError}},
      {"info whose Metadata is no property list",
       [](const std::filesystem::path& f) {
         // The data file is written so that the unreadable Metadata is the one thing wrong; a
         // missing .mddata would make the record invalid by itself.
         WriteFile(f / "e.mddata", "x");
         return std::make_pair(
             WritePlist(f / "e.mdinfo", PlistValue::Dict({{"Metadata", PlistValue::Data("garbage")}})),
             std::string());
       },
       false,
       false,
       "",
       "",
       "Not Found",
       {kReadError},
       {}},
      {"XML inline record",
       [](const std::filesystem::path& f) {
         // The same kind of record as XML text instead of the binary form. It has no Domain key
         // either, so "RootDomain" is expected again.
         WriteFile(f / "g.mdbackup",
                   XmlPlistText(PlistValue::Dict({{"Data", PlistValue::Data("xml bytes")},
                                                  {"Path", PlistValue::String("Library/x.db")}})));
         return std::make_pair(f / "g.mdbackup", std::string());
       },
       true,
       false,
       "Library/x.db",
       "RootDomain",
       "x.db",
       {},
       {kReadError}},
      {"alias",
       [](const std::filesystem::path&) {
         // The folder passed in is not used: an alias is followed when its record lies in one of
         // the import's own folders, which NewUfedFolder supplies. WithIndex is needed because
         // Domain is read in this row, and a look-up without index files throws.
         const auto f = NewUfedFolder();
         BackupBuilder(f, BackupForm::AliasRecord).Add(kDomain, kPath, "db").WithIndex().Write();
         return std::make_pair(f / (kSmsHash + ".mdalias"), std::string());
       },
       // The index lists digests; an alias record's file name, extension and all, is none of them.
       true,
       false,
       kPath,
       "Not Found",
       "sms.db",
       {},
       {kReadError}},
      {"alias whose target is gone",
       [](const std::filesystem::path&) {
         const auto f = NewUfedFolder();
         BackupBuilder builder(f, BackupForm::AliasRecord);
         builder.Add(kDomain, kPath, "db").Write();
         // The record file survives and keeps its Path, but the data it points to is gone, so the
         // record is invalid. No index was written, hence the empty domain that keeps the loop
         // from calling Domain.
         std::filesystem::remove_all(builder.AliasDataFolder());
         return std::make_pair(f / (kSmsHash + ".mdalias"), std::string());
       },
       false,
       false,
       kPath,
       "",
       "sms.db",
       {kReadError},
       {}},
      {"alias with a relative path",
       [](const std::filesystem::path&) {
         // Written by hand, as the row needs a target that does not start at the root of the file
         // system. The constructor must log the exception and leave an invalid record, not let the
         // exception reach the caller.
         const auto f = NewUfedFolder();
         return std::make_pair(
             WritePlist(f / "c.mdalias", PlistValue::Dict({{"Path", PlistValue::String(kPath)},
                                                           {"QRVmdalias", PlistValue::String("rel/x")}})),
             std::string());
       },
       false,
       false,
       kPath,
       "",
       "sms.db",
       {"!EXCEPTION QRVmdbackup.Constructor > "},
       {}},
      {"hashed data file with a path text",
       [](const std::filesystem::path& f) {
         // The path text passed to the constructor becomes Path unchanged, with its
         // "/Files/HomeDomain/" prefix, although the index lists the shorter kPath. Dataname is
         // its last part.
         BackupBuilder(f, BackupForm::Mbdb).Add(kDomain, kPath, "SQLite format 3").Write();
         return std::make_pair(f / kSmsHash, "/Files/HomeDomain/Library/SMS/sms.db");
       },
       true,
       false,
       "/Files/HomeDomain/Library/SMS/sms.db",
       kDomain,
       "sms.db",
       {},
       {kReadError, kOpenFailure}},
      {"hashed data file with an empty path text",
       [](const std::filesystem::path& f) {
         // With no path text, Path comes from the index. Dataname is read first, while nothing is
         // stored yet, so "" is expected for it although Path then gives kPath.
         BackupBuilder(f, BackupForm::Mbdb).Add(kDomain, kPath, "SQLite format 3").Write();
         return std::make_pair(f / kSmsHash, std::string());
       },
       true,
       false,
       kPath,
       kDomain,
       "",
       {},
       {kReadError, kOpenFailure}},
      {"file that does not exist",
       [](const std::filesystem::path& f) { return std::make_pair(f / "missing", std::string()); },
       false,
       false,
       "",
       "",
       "",
       {kReadError, "missing"},
       {}},
  };
}

// Runs the whole table. SCOPED_TRACE puts the row's label into failure messages, and EXPECT
// instead of ASSERT lets the remaining rows run after a failure.
TEST_F(RecordFixture, EachFormGivesItsFlagsIdentityAndLogLines) {
  for (const FormCase& c : FormCases()) {
    SCOPED_TRACE(c.label);
    const auto folder = Sandbox::NewFolder("form");
    const auto [file, pathText] = c.make(folder);
    LogCapture log;
    // The constructor's line is a trace (the detail level); the table reads it.
    const RecordingFrom detail(Logging::kLevelDetail);
    // Log capture and detail level are already set up, because the lines to be checked are written
    // during construction. The reads below must stay in the order Dataname, Path, Domain: a
    // look-up stores its result and would change what Dataname returns.
    auto record = std::make_shared<QRVmdbackup>(Item(file), pathText);
    EXPECT_EQ(record->IsValid, c.valid);
    EXPECT_EQ(record->IsEncrypted, c.encrypted);
    EXPECT_EQ(record->Dataname(), c.dataname);
    if (!c.path.empty()) {
      EXPECT_EQ(record->Path(), c.path);
    }
    // Skipping the call, and not just the comparison, matters here: Domain on a record whose
    // folder has no index throws and would end the test.
    if (!c.domain.empty()) {
      EXPECT_EQ(record->Domain(), c.domain);
    }
    EXPECT_EQ(record->name(), file.filename().string());
    for (const std::string& text : c.logged) {
      EXPECT_TRUE(log.ConsoleHas(text)) << text;
    }
    for (const std::string& text : c.notLogged) {
      EXPECT_FALSE(log.ConsoleHas(text)) << text;
    }
  }
}

TEST_F(RecordFixture, LookedUpValuesAreStoredSoTheIndexIsReadOncePerKey) {
  const auto folder = Sandbox::NewFolder("lookup");
  BackupBuilder(folder, BackupForm::Mbdb).Add(kDomain, kPath, "db").Write();
  auto record = std::make_shared<QRVmdbackup>(Item(folder / kSmsHash), std::string());
  // Before the look-up there is no path to take a name from. Reading Path stores kPath in the
  // record, and the same call then gives "sms.db".
  EXPECT_EQ(record->Dataname(), "");
  EXPECT_EQ(record->Path(), kPath);
  EXPECT_EQ(record->Dataname(), "sms.db");
  EXPECT_EQ(record->Domain(), kDomain);
  // With both index files gone, a second look-up would have nothing to read, so the values below
  // can only come from the record itself.
  std::filesystem::remove(folder / "Manifest.mbdx");
  std::filesystem::remove(folder / "Manifest.mbdb");
  EXPECT_EQ(record->Path(), kPath);
  EXPECT_EQ(record->Domain(), kDomain);
}

// Separates two kinds of failure: no index at all raises an exception, while an index that lacks
// the name gives "" for Path and "Not Found" for Domain.
TEST_F(RecordFixture, LookUpWithoutIndexFilesRaisesAndUnlistedNamesStoreNothing) {
  const auto folder = NewUfedFolder();
  BackupBuilder(folder, BackupForm::AliasRecord).Add(kDomain, kPath, "db").Write();
  auto alias = std::make_shared<QRVmdbackup>(Item(folder / (kSmsHash + ".mdalias")), std::string());
  EXPECT_TRUE(alias->IsValid);
  // The constructor did not need the index, so the record is valid; the missing files are noticed
  // when Domain asks for them.
  EXPECT_THROW(alias->Domain(), IOException);

  // An index that does not list the data file, and one without entries.
  const auto other = Sandbox::NewFolder("unlisted2");
  BackupBuilder(other, BackupForm::Mbdb).Add("HomeDomain", "Library/Other.db", "x").Write();
  // The builder wrote data and index entries for Other.db alone. This file is added by hand and is
  // therefore present on disk but not listed.
  WriteFile(other / kSmsHash, "db");
  auto record = std::make_shared<QRVmdbackup>(Item(other / kSmsHash), std::string());
  EXPECT_EQ(record->Path(), "");
  EXPECT_EQ(record->Domain(), "Not Found");
  // The length 10 is given because the text holds zero bytes: built from the literal alone, the
  // string would end after five bytes.
  WriteFile(other / "Manifest.mbdx", std::string("mbdx\x02\x00\x00\x00\x00\x00", 10));
  EXPECT_EQ(record->Path(), "");
}

// A data file may happen to be a property list itself. What decides is whether it has record keys
// at its top level: without them its content must not be taken for a record's, with them it counts
// as one.
TEST_F(RecordFixture, HashedDataFileThatIsAPropertyListKeepsOrReplacesItsList) {
  const auto folder = Sandbox::NewFolder("plistdata");
  const std::string name = HashedName(kDomain, "Library/Preferences/x.plist");
  // No record keys: the list becomes one holding only the path text.
  WritePlist(folder / name, PlistValue::Dict({{"Other", PlistValue::String("v")}}));
  auto replaced =
      std::make_shared<QRVmdbackup>(Item(folder / name), "/Files/HomeDomain/Library/Preferences/x.plist");
  EXPECT_TRUE(replaced->IsValid);
  // The data file did contain "Other"; "Not Found" shows that its list was dropped in favour of
  // the path text.
  EXPECT_EQ(replaced->KeyValue("Other").StringValue(), "Not Found");
  EXPECT_EQ(replaced->Dataname(), "x.plist");
  // A top-level "Path" keeps the list and its value.
  WritePlist(folder / name, PlistValue::Dict({{"Path", PlistValue::String("own/path.plist")}}));
  // Both a path text and the file's own Path are present here, and the file's own Path wins.
  auto kept = std::make_shared<QRVmdbackup>(Item(folder / name), "/Files/ignored");
  EXPECT_TRUE(kept->IsValid);
  EXPECT_EQ(kept->Path(), "own/path.plist");
}

// "QRVmdalias" redirects reads to a local file: only the program's own ".mdalias" records may do
// that (a file of the phone's backup may hold the same key), and only to a regular file (a
// device such as /dev/zero would never finish hashing).
TEST_F(RecordFixture, AliasKeyLeadsOnlyFromAliasRecordsToRegularFiles) {
  // The secret lies directly in scratch. It is thus inside the allowed root when the root is
  // scratch, and outside when the root is the extraction folder.
  const auto scratch = Sandbox::NewFolder("aliastargets");
  const auto secret = scratch / "secret.txt";
  WriteFile(secret, "local secret");
  std::filesystem::create_symlink("/dev/zero", scratch / "zero-link");
  std::filesystem::create_symlink(secret, scratch / "file-link");
  // An extraction below the scratch folder, with a link that leads out of it.
  const auto extraction = scratch / "Backup Service";
  std::filesystem::create_directories(extraction);
  std::filesystem::create_symlink(secret, extraction / "out-link");
  // Honoured: the target is the data file. Ignored: the key has no effect and the record is valid
  // with its own bytes. Refused: the constructor logs an exception and the record is invalid.
  enum class Outcome { Honoured, Ignored, Refused };
  struct Case {
    std::string label;
    std::string recordName;
    std::filesystem::path target;
    Outcome outcome;
    // Text that must be in the console log after construction; an empty string skips the check.
    std::string logged;
    // The record lies in one of the import's own folders, with this root ("" writes none).
    bool own;
    std::filesystem::path root;
  };
  // Neighbouring rows differ in few fields so that one rule decides each. The .MDALIAS row is
  // refused for its target and not ignored, so the extension is matched regardless of case. The
  // row with ".." names a path that begins with the extraction folder's text but resolves to
  // scratch/secret.txt, which a plain comparison of prefixes would let through.
  const std::vector<Case> cases = {
      {"alias record to a file", kSmsHash + ".mdalias", secret, Outcome::Honoured, "", true, scratch},
      // The import writes records for regular files only: a link there now was put there since.
      {"alias record to a link to a file", kSmsHash + ".MDALIAS", scratch / "file-link", Outcome::Refused,
       "no regular file", true, scratch},
      {"hashed data file naming a local file", kSmsHash, secret, Outcome::Ignored, "ignored QRVmdalias",
       false, scratch},
      {"hashed data file naming /dev/zero", kSmsHash, "/dev/zero", Outcome::Ignored, "ignored QRVmdalias",
       false, scratch},
      // A backup may carry an alias record of its own: it leads nowhere.
      {"alias record in a backup folder", kSmsHash + ".mdalias", secret, Outcome::Ignored,
       "ignored QRVmdalias", false, scratch},
      {"alias record to /dev/zero", kSmsHash + ".mdalias", "/dev/zero", Outcome::Refused, "no regular file",
       true, scratch},
      {"alias record to a link to /dev/zero", kSmsHash + ".mdalias", scratch / "zero-link", Outcome::Refused,
       "no regular file", true, scratch},
      {"alias record to a folder", kSmsHash + ".mdalias", scratch, Outcome::Refused, "no regular file", true,
       scratch},
      {"alias record to a file outside its extraction", kSmsHash + ".mdalias", secret, Outcome::Refused,
       "outside its extraction", true, extraction},
      {"alias record climbing out with ..", kSmsHash + ".mdalias", extraction.string() + "/../secret.txt",
       Outcome::Refused, "outside its extraction", true, extraction},
      {"alias record to a link leading out of its extraction", kSmsHash + ".mdalias", extraction / "out-link",
       Outcome::Refused, "no regular file", true, extraction},
      {"alias record without a root", kSmsHash + ".mdalias", secret, Outcome::Refused,
       "outside its extraction", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The folder alone separates the honoured first row from "alias record in a backup folder":
    // record name, target and root are the same in both.
    const auto folder = c.own ? NewUfedFolder() : Sandbox::NewFolder("alias");
    std::vector<std::pair<std::string, PlistValue>> keys = {
        {"Path", PlistValue::String(kPath)}, {"QRVmdalias", PlistValue::String(c.target.string())}};
    // An empty root leaves the key out altogether, which is a different case from a key with an
    // empty value.
    if (!c.root.empty()) keys.emplace_back("QRVmdaliasRoot", PlistValue::String(c.root.string()));
    const auto file = WritePlist(folder / c.recordName, PlistValue::Dict(keys));
    LogCapture log;
    auto record = std::make_shared<QRVmdbackup>(Item(file), std::string());
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.ConsoleHas(c.logged));
    }
    // May be null for a refused record, so the branches that go on to use it assert it first.
    FolderItemPtr data = record->Datafile();
    switch (c.outcome) {
      case Outcome::Honoured: {
        EXPECT_TRUE(record->IsValid);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->NativePath(), c.target.string());
        auto stream = record->Datastream();
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Read(100), "local secret");
        break;
      }
      case Outcome::Ignored: {
        // The record reads its own bytes, whatever the key names.
        EXPECT_TRUE(record->IsValid);
        ASSERT_TRUE(data);
        // ASSERT and not EXPECT: the steps below read and hash this file, and with /dev/zero as
        // the data file the hashing would never end.
        ASSERT_NE(data->NativePath(), c.target.string());
        auto stream = record->Datastream();
        ASSERT_TRUE(stream);
        // The length is bounded, so the read ends whatever the stream is.
        const std::string own = stream->Read(1000);
        EXPECT_NE(own, "local secret");
        EXPECT_EQ(record->hashOnDisk(), "");
        // The hash is not available at the first call and arrives while events are processed. The
        // limit of 100 rounds turns a hash that never comes into a failed comparison below instead
        // of an endless loop.
        for (int i = 0; i < 100 && record->mHash.empty(); ++i) {
          Application::DoEvents(0);
        }
        EXPECT_EQ(record->hashOnDisk(), HexText(Sha1(ReadFile(data->NativePath()))));
        break;
      }
      case Outcome::Refused:
        EXPECT_FALSE(record->IsValid);
        // A refused record may have no data file or some other one; what must not happen is that
        // it gives out the target.
        EXPECT_TRUE(!data || data->NativePath() != c.target.string());
        EXPECT_TRUE(log.ConsoleHas("!EXCEPTION QRVmdbackup.Constructor > " + file.string()));
        break;
    }
  }
}

// An info record is read again with its data to decode its Metadata: one larger than a property
// list is invalid, refused before it is read again, and the log says why; the list read with its
// data skipped stays. Its extra value is a hole of the file: no disk and, refused, no memory.
TEST_F(RecordFixture, AnInfoRecordLargerThanAPropertyListIsRefusedBeforeItIsReadAgain) {
  const auto folder = Sandbox::NewFolder("info-huge");
  const auto file = folder / (kSmsHash + ".mdinfo");
  const std::string metadata = BinaryPlistBytes(
      PlistValue::Dict({{"Domain", PlistValue::String(kDomain)}, {"Path", PlistValue::String(kPath)}}));
  // The hole alone is as long as the limit, so with the other keys and the list's own overhead the
  // file is larger than allowed. The assertion on its size below confirms this before anything is
  // concluded from the refusal.
  WriteListWithDataHole(file, {{"Metadata", metadata, true}, {"Version", "3.0"}}, "Extra",
                        static_cast<std::uint64_t>(bplist::kMaxPlistFileBytes));
  // The data file exists, so its absence cannot be what makes the record invalid.
  WriteFile(folder / (kSmsHash + ".mddata"), "SQLite format 3");
  const auto bytes = std::filesystem::file_size(file);
  ASSERT_GT(bytes, static_cast<std::uintmax_t>(bplist::kMaxPlistFileBytes));
  LogCapture log;
  auto record = std::make_shared<QRVmdbackup>(Item(file), std::string());
  EXPECT_FALSE(record->IsValid);
  EXPECT_FALSE(record->IsEncrypted);
  // Version sits at the top level and was kept from the first reading. Path is inside Metadata,
  // which was never decoded, so it is "Not Found".
  EXPECT_EQ(record->KeyValue("Version").StringValue(), "3.0");
  EXPECT_EQ(record->KeyValue("Path").StringValue(), "Not Found");
  const std::vector<std::string> expected = {
      "!EXCEPTION QRVmdbackup.Constructor > " + file.string(),
      "  reason: the record file is " + std::to_string(bytes) +
          " bytes, more than a property list holds: not read with its data"};
  const auto& console = log.Console();
  // Searches for the two lines as one run: the reason must directly follow the exception line, not
  // just appear somewhere in the log.
  EXPECT_NE(std::search(console.begin(), console.end(), expected.begin(), expected.end()), console.end());
}

TEST_F(RecordFixture, CopyFileToAFolderUsesDataname) {
  const auto folder = Sandbox::NewFolder("copy");
  BackupBuilder(folder, BackupForm::InfoRecord).Add(kDomain, kPath, "database bytes").Write();
  auto record = std::make_shared<QRVmdbackup>(Item(folder / (kSmsHash + ".mdinfo")), std::string());
  const auto out = Sandbox::NewFolder("copyout");
  // The target is an existing folder, so the file in it is named after Dataname, "sms.db". The
  // second copy names a path that is not a folder, and that name is used as it stands.
  record->CopyFileTo(Item(out));
  EXPECT_EQ(ReadFile(out / "sms.db"), "database bytes");
  record->CopyFileTo(Item(out / "renamed.db"));
  EXPECT_EQ(ReadFile(out / "renamed.db"), "database bytes");
}

// In these three forms the data file is part of the backup or the extraction, not a copy made by
// the record, so the request to delete temporary data must leave it alone.
TEST_F(RecordFixture, DeletingTemporaryCopiesNeverTouchesTheBackup) {
  for (BackupForm form : {BackupForm::InfoRecord, BackupForm::AliasRecord, BackupForm::Mbdb}) {
    const auto folder = form == BackupForm::AliasRecord ? NewUfedFolder() : Sandbox::NewFolder("keep");
    BackupBuilder builder(folder, form);
    builder.Add(kDomain, kPath, "precious").Write();
    {
      auto record =
          std::make_shared<QRVmdbackup>(Item(folder / builder.ItemName(kDomain, kPath)), std::string());
      ASSERT_TRUE(record->IsValid);
      ASSERT_TRUE(record->Datafile()->Exists());
      record->Util_DeleteTempDataFile();
      EXPECT_TRUE(record->Datafile()->Exists());
    }
    const std::string dataName = form == BackupForm::InfoRecord ? kSmsHash + ".mddata" : kSmsHash;
    // An alias record's data lies outside the record's folder, in the builder's own data folder.
    // The record has left its scope by now, so the check covers its destructor as well as the
    // explicit call.
    const auto data =
        form == BackupForm::AliasRecord ? builder.AliasDataFolder() / kSmsHash : folder / dataName;
    EXPECT_EQ(ReadFile(data), "precious");
  }
  // A data file that was missing at opening and appears later is not the record's to delete.
  const auto folder = Sandbox::NewFolder("late");
  BackupBuilder(folder, BackupForm::InfoRecord).Add(kDomain, kPath, "late").Write();
  // Moving the data aside and back changes what the record finds between opening and deleting. A
  // record that merely looked at whether the file exists at deletion time would remove it.
  std::filesystem::rename(folder / (kSmsHash + ".mddata"), folder / "aside");
  {
    auto record = std::make_shared<QRVmdbackup>(Item(folder / (kSmsHash + ".mdinfo")), std::string());
    EXPECT_FALSE(record->IsValid);
    std::filesystem::rename(folder / "aside", folder / (kSmsHash + ".mddata"));
    record->Util_DeleteTempDataFile();
  }
  EXPECT_EQ(ReadFile(folder / (kSmsHash + ".mddata")), "late");
}

// An inline record carries its data inside itself, so a separate file has to be made when Datafile
// is asked for. That copy belongs to the record and goes with it.
TEST_F(RecordFixture, DestructorDeletesOnlyACopyThatExists) {
  const auto folder = Sandbox::NewFolder("dtor");
  BackupBuilder(folder, BackupForm::InlineRecord).Add(kDomain, kPath, "inline bytes").Write();
  {
    auto record = std::make_shared<QRVmdbackup>(Item(folder / (kSmsHash + ".mdbackup")), std::string());
    ASSERT_TRUE(record->IsValid);
  }
  EXPECT_TRUE(TempFiles().empty());  // no copy was made just to be deleted
  {
    auto record = std::make_shared<QRVmdbackup>(Item(folder / (kSmsHash + ".mdbackup")), std::string());
    // Calling Datafile is what creates the copy: one temporary file while the record lives, none
    // after the scope ends.
    EXPECT_EQ(ReadFile(record->Datafile()->NativePath()), "inline bytes");
    EXPECT_EQ(TempFiles().size(), 1u);
  }
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(RecordFixture, InitializeReevaluatesTheHeldList) {
  const auto folder = Sandbox::NewFolder("init");
  BackupBuilder(folder, BackupForm::InfoRecord).Add(kDomain, kPath, "db").Write();
  auto record = std::make_shared<QRVmdbackup>(Item(folder / (kSmsHash + ".mdinfo")), std::string());
  ASSERT_TRUE(record->IsValid);
  // The list held in memory is unchanged; only the file beside the record is gone. Initialize must
  // look at the disk again and not keep the earlier result.
  std::filesystem::remove(folder / (kSmsHash + ".mddata"));
  record->Initialize();
  EXPECT_FALSE(record->IsValid);
  // Nothing is checked after this call beyond the fact that it returns without raising.
  record->Untitled1();
  // Without "Metadata" or "Path" there is nothing to re-evaluate.
  const auto other = Sandbox::NewFolder("init2");
  WriteFile(other / "d.mdinfo", BinaryPlistBytes(PlistValue::Dict({{"Version", PlistValue::String("1")}})));
  WriteFile(other / "d.mddata", "x");
  // The list has just a Version key, so the path text "p" is what supplies a Path.
  auto bare = std::make_shared<QRVmdbackup>(Item(other / "d.mdinfo"), "p");
  EXPECT_TRUE(bare->IsValid);  // opened as a hashed data file
  LogCapture log;
  // Storing the "not found" value under Path makes the key count as missing, which leads
  // Initialize into the branch that logs and marks the record invalid.
  bare->SetKey("Path", Variant(std::string(bplist::kNotFound)));
  bare->Initialize();
  EXPECT_FALSE(bare->IsValid);
  EXPECT_TRUE(log.ConsoleHas("QRVmdbackup.Constructor could not read the file."));
}

}  // namespace
}  // namespace qrv::test
