// The developer's proxy of a backup root beside a plain copy of the same root, in one run: one
// inline-record device holding a messages database of 20,000 texts, a notes database, and 200
// small documents, as an older phone's backup does, and the same files in a hashed-name backup
// (Manifest.mbdb) as a newer phone's. The proxy reads every record, scrubs every database into a
// new file and writes every record anew; the copy only moves bytes. Then the sample iOS 4 phone
// that `./run --sample` opens, proxied beside a plain copy of its folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup/index/MbdbWriter.h"
#include "backup/library/qrvDevice.h"
#include "common/ProtectedDB.h"
#include "diagnostics/ProxyBackup.h"
#include "fixtures/SampleBackups.h"
#include "log/AppServices.h"
#include "platform/db/Database.h"
#include "platform/text/Base64.h"

namespace {

using namespace qrv;
namespace fs = std::filesystem;

// Wraps one file's bytes as an XML property list, the form an inline-record backup keeps. Base64
// lets binary bytes sit in XML and makes them about a third longer. Domain and path go in
// unescaped, so they must hold no "&" or "<".
std::string Record(const std::string& domain, const std::string& path, const std::string& bytes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>Data</key><data>" +
         EncodeBase64(bytes) + "</data>\n<key>Domain</key><string>" + domain +
         "</string>\n<key>Path</key><string>" + path + "</string>\n</dict>\n</plist>\n";
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces what the file held. The temporary stream closes at the end of the statement, so the
// bytes are written out before a caller reads or indexes the file.
void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Runs the script on a new database and returns the finished file's bytes. The commit and close
// must come before the read, so that the bytes hold all the script wrote. The file itself stays on
// disk, and Root reads it again for the hashed backup.
std::string MakeDatabaseBytes(const fs::path& file, const std::string& script) {
  qrv::Database db;
  db.DatabaseFile(file.string());
  if (!db.CreateDatabaseFile()) throw std::runtime_error("cannot create " + file.string());
  db.SQLExecute(script);
  db.Commit();
  db.Close();
  return ReadAll(file);
}

struct BenchRoot {
  // Parent of everything built here, and empty until Root starts to build. The destructor removes
  // it at program exit, with an error code because a destructor must not throw.
  fs::path base;
  fs::path root;
  fs::path device;
  fs::path hashed;  // the same files as a newer phone keeps them: Manifest.mbdb and hashed names
  ~BenchRoot() {
    std::error_code error;
    if (!base.empty()) fs::remove_all(base, error);
  }
};

// Builds both backups on the first call and returns the same ones afterwards, with a non-empty
// base as the mark that they exist. Benchmarks call it ahead of their timed loop, so the building
// isn't measured.
const BenchRoot& Root() {
  static BenchRoot r;
  if (r.base.empty()) {
    r.base = fs::temp_directory_path() / ("qrv-proxy-bench-" + std::to_string(::getpid()));
    r.root = r.base / "Backups";
    r.device = r.root / "device";
    fs::create_directories(r.device);
    std::string messages =
        "CREATE TABLE message(ROWID INTEGER PRIMARY KEY, address TEXT, date INTEGER, text TEXT,"
        " flags INTEGER);BEGIN;";
    // For i = 1 the address ends in 011, the date is 1200000001 and the flags are 3; for i = 2 the
    // flags are 2. The remainder by 100 gives 100 addresses with 200 messages each. BEGIN and
    // COMMIT put the inserts in one transaction, instead of one commit for each row.
    for (int i = 1; i <= 20000; ++i) {
      messages += "INSERT INTO message VALUES(" + std::to_string(i) + ",'+1 555 01" +
                  std::to_string(i % 100) + "'," + std::to_string(1200000000 + i) +
                  ",'A message of some length that a person wrote, number " + std::to_string(i) + "'," +
                  std::to_string(2 + i % 2) + ");";
    }
    messages += "COMMIT;";
    // The database is made in the base folder, beside the backup root and not in it, so the plain
    // copy of the root doesn't include the loose file.
    Write(r.device / "sms.mdbackup",
          Record("HomeDomain", "Library/SMS/sms.db", MakeDatabaseBytes(r.base / "sms.db", messages)));
    std::string notes =
        "CREATE TABLE Note(ROWID INTEGER PRIMARY KEY, title TEXT, summary TEXT);"
        "CREATE TABLE note_bodies(note_id INTEGER, data TEXT);BEGIN;";
    // The body's note_id is the ROWID of its note, so each of the 500 notes has exactly one body.
    for (int i = 1; i <= 500; ++i) {
      notes += "INSERT INTO Note VALUES(" + std::to_string(i) + ",'Title " + std::to_string(i) +
               "','Summary');INSERT INTO note_bodies VALUES(" + std::to_string(i) +
               ",'<div>A body of a note</div>');";
    }
    notes += "COMMIT;";
    Write(r.device / "notes.mdbackup",
          Record("HomeDomain", "Library/Notes/notes.db", MakeDatabaseBytes(r.base / "notes.db", notes)));
    for (int i = 0; i < 200; ++i) {
      Write(r.device / ("doc" + std::to_string(i) + ".mdbackup"),
            Record("HomeDomain", "Documents/letter " + std::to_string(i) + ".txt", std::string(2000, 'x')));
    }
    // The identifier is one letter repeated 40 times. The two backups pass different letters, so
    // their identifiers differ.
    const auto info = [](const std::string& version, char id) {
      return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
             "<key>Display Name</key><string>Bench Phone</string>\n"
             "<key>Product Version</key><string>" +
             version + "</string>\n<key>Target Identifier</key><string>" + std::string(40, id) +
             "</string>\n</dict>\n</plist>\n";
    };
    Write(r.device / "Info.plist", info("2.2.1", 'b'));

    r.hashed = r.base / "Hashed" / "device";
    fs::create_directories(r.hashed);
    MbdbWriter index;
    // Index entry and data file come from the same domain, path and bytes. The file name is
    // computed from that domain and path, so a change to one side alone would leave the entry
    // without its file.
    const auto add = [&](const std::string& path, const std::string& bytes) {
      MbdbRecord record;
      record.domain = "HomeDomain";
      record.path = path;
      record.mode = 0x81A4;
      record.size = bytes.size();
      index.Add(record);
      Write(r.hashed / MbdbWriter::DataFileName(record.domain, path), bytes);
    };
    add("Library/SMS/sms.db", ReadAll(r.base / "sms.db"));
    // The same database bytes as in the inline-record backup, but under another path: notes.sqlite
    // here, notes.db there.
    add("Library/Notes/notes.sqlite", ReadAll(r.base / "notes.db"));
    for (int i = 0; i < 200; ++i)
      add("Documents/letter " + std::to_string(i) + ".txt", std::string(2000, 'x'));
    // Must follow the last add, since the index holds only the records added before it is written.
    index.Write(FolderItem::FromPath(r.hashed.string()));
    Write(r.hashed / "Info.plist", info("4.2.1", 'c'));
  }
  return r;
}

void BM_Proxy(benchmark::State& state) {
  const BenchRoot& r = Root();
  auto archive = std::make_shared<ProtectedDB>();
  if (!archive->Connect()) throw std::runtime_error("no archive");
  // Archive and device are set up once, outside the loop, so the time covers the proxy's writing
  // alone.
  const auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(r.device.string()), archive);
  for (auto _ : state) {
    const ProxyBackup::Outcome outcome = ProxyBackup::Write(FolderItem::FromPath(r.root.string()), {device});
    if (!outcome.folder) state.SkipWithError(outcome.failure.c_str());
  }
}
BENCHMARK(BM_Proxy)->Unit(benchmark::kMillisecond);

void BM_ProxyHashed(benchmark::State& state) {
  const BenchRoot& r = Root();
  auto archive = std::make_shared<ProtectedDB>();
  if (!archive->Connect()) throw std::runtime_error("no archive");
  const auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(r.hashed.string()), archive);
  for (auto _ : state) {
    const ProxyBackup::Outcome outcome =
        ProxyBackup::Write(FolderItem::FromPath(r.hashed.parent_path().string()), {device});
    if (!outcome.folder) state.SkipWithError(outcome.failure.c_str());
  }
}
BENCHMARK(BM_ProxyHashed)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state) {
  const BenchRoot& r = Root();
  const fs::path copy = r.base / "Plain Copy";
  for (auto _ : state) {
    // The copy of the last round has to go first, because fs::copy without an overwrite option
    // fails on files that exist. On the first round there is nothing to remove, which is no error.
    fs::remove_all(copy);
    fs::copy(r.root, copy, fs::copy_options::recursive);
  }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

// The sample root, written once; its pictures are stand-in bytes, which the proxy replaces anyway.
struct SampleRoot {
  fs::path base;
  fs::path device;
  ~SampleRoot() {
    std::error_code error;
    if (!base.empty()) fs::remove_all(base, error);
  }
};

const SampleRoot& Sample() {
  static SampleRoot r;
  if (r.base.empty()) {
    r.base = fs::temp_directory_path() / ("qrv-proxy-sample-" + std::to_string(::getpid()));
    // The text carries size and seed, so pictures that differ in these differ in bytes: 2, 3 and 4
    // give "picture 2x3 4" after the three leading bytes. The space after the last escape also
    // ends it.
    const auto picture = [](int width, int height, int seed) {
      return "\xFF\xD8\xFF picture " + std::to_string(width) + "x" + std::to_string(height) + " " +
             std::to_string(seed);
    };
    for (const test::SampleDevice& sample : test::WriteSampleRoot(r.base / "Backup", picture)) {
      if (sample.folder == "ios4-iphone") r.device = r.base / "Backup" / sample.folder;
    }
    // The device is found by its folder name, so renaming it in the sample fixtures stops the run
    // here instead of measuring an empty path.
    if (r.device.empty()) throw std::runtime_error("the sample root has no ios4-iphone");
    // The proxy's root holds only the device measured.
    fs::create_directories(r.base / "One");
    // A move inside the base folder, after which the old path is gone; the device path must be set
    // to the new place before it is returned.
    fs::rename(r.device, r.base / "One" / "ios4-iphone");
    r.device = r.base / "One" / "ios4-iphone";
  }
  return r;
}

void BM_ProxySampleIos4(benchmark::State& state) {
  const SampleRoot& r = Sample();
  auto archive = std::make_shared<ProtectedDB>();
  if (!archive->Connect()) throw std::runtime_error("no archive");
  const auto device = std::make_shared<qrvDevice>(FolderItem::FromPath(r.device.string()), archive);
  for (auto _ : state) {
    const ProxyBackup::Outcome outcome =
        ProxyBackup::Write(FolderItem::FromPath(r.device.parent_path().string()), {device});
    if (!outcome.folder) state.SkipWithError(outcome.failure.c_str());
  }
}
BENCHMARK(BM_ProxySampleIos4)->Unit(benchmark::kMillisecond);

void BM_PlainCopySampleIos4(benchmark::State& state) {
  const SampleRoot& r = Sample();
  const fs::path copy = r.base / "Plain Copy";
  for (auto _ : state) {
    fs::remove_all(copy);
    // Copies the device folder's contents straight into the target, which lies outside the source,
    // so the copy can't run into itself.
    fs::copy(r.device, copy, fs::copy_options::recursive);
  }
}
BENCHMARK(BM_PlainCopySampleIos4)->Unit(benchmark::kMillisecond);

}  // namespace
