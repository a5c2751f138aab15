// libFuzzer target for the reader of "Manifest.mbdx" and "Manifest.mbdb": whatever the two files
// hold, the full scan and the record look-up must end (with a tree, a log line or a raised
// error), never crash, hang or read past the end; the tree that comes out must save as XML and
// read back, and no entry may reach outside "Files" (the top level keeps only "Device Name" and
// "Files", and the device name stays).
//
// Input: a 2-byte big-endian length n, then n bytes of "Manifest.mbdx", then the rest as
// "Manifest.mbdb". A data file is made for each of the first 64 index entries, so the scan
// follows their offsets into the records file.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "backup/index/DeviceServices.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/QRVmdbackup.h"
#include "common/SHA1_Support.h"
#include "log/Logging.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"
#include "plist/bplist.h"

namespace {

class FuzzDevice : public qrv::DeviceServices {
public:
  explicit FuzzDevice(std::string folder) : folder_(std::move(folder)) {}
  qrv::FolderItemPtr BackupFolder() const override { return qrv::FolderItem::FromPath(folder_); }
  std::string backup_format() const override { return "mbdb"; }
  std::string identifier() override { return "fuzz"; }
  std::string name() override { return "Fuzz"; }
  qrv::DatePtr LastBackupDate() override { return nullptr; }
  std::int32_t versionInt() override { return 50000; }
  void status(std::int32_t percent) override {
    if (percent < 1 || percent > 100) {
      __builtin_trap();  // the progress must stay within 1..100
    }
  }
  std::shared_ptr<qrv::bplist> filetree() override { return nullptr; }
  std::shared_ptr<qrv::QRVmdbackup> mdbackup(const std::string&) override { return nullptr; }

private:
  std::string folder_;
};

void Write(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One scratch folder for the whole run, removed when the run ends.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mbdb_fuzz_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      __builtin_trap();
    }
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::filesystem::path& Folder() {
  static const Scratch scratch;
  return scratch.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    qrv::Logging::SetConsoleSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 2) {
    return 0;
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t split =
      std::min<std::size_t>(size - 2, (static_cast<std::size_t>(data[0]) << 8) | data[1]);
  const std::string mbdx = bytes.substr(2, split);
  const std::string mbdb = bytes.substr(2 + split);

  const std::filesystem::path& folder = Folder();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove(entry.path());
  }
  Write(folder / "Manifest.mbdx", mbdx);
  Write(folder / "Manifest.mbdb", mbdb);
  std::string firstName;
  for (std::size_t at = 10, n = 0; at + 26 <= mbdx.size() && n < 64; at += 26, ++n) {
    const std::string name = qrv::SHA1_Support::Hexify(mbdx.substr(at, 20), false);
    Write(folder / name, "data");
    if (firstName.empty()) {
      firstName = name;
    }
  }

  auto scanner = std::make_shared<qrv::ListFileTree>();
  scanner->Caller = std::make_shared<FuzzDevice>(folder.string());
  scanner->filetree = std::make_shared<qrv::bplist>();
  try {
    scanner->ScanMBDB();
  } catch (const std::exception&) {
    // A failed scan is the run's to log.
  }
  // Entries stay under "Files": nothing else at the top level changes.
  if (scanner->filetree->KeyValue("/Device Name").StringValue() != "Fuzz") {
    __builtin_trap();
  }
  if (qrv::XmlNodeListPtr keys =
          scanner->filetree->DoXQL(scanner->filetree->xmlplist->DocumentElement(), "dict/key")) {
    for (int k = 0; k < keys->Length(); ++k) {
      const std::string key = keys->Item(k)->Value();
      if (key != "Device Name" && key != "Files") {
        __builtin_trap();
      }
    }
  }
  if (auto files = scanner->filetree->Key("/Files", true).As<qrv::XmlNode>();
      files && files->Name() != "dict") {
    __builtin_trap();
  }
  // What went into the tree must save as XML and read back.
  const auto saved = folder / "tree.xml";
  scanner->filetree->Save(qrv::FolderItem::FromPath(saved.string()), false);
  qrv::bplist reread(qrv::FolderItem::FromPath(saved.string()), false);
  if (!reread.xmlplist) {
    __builtin_trap();
  }

  if (!firstName.empty()) {
    try {
      (void)qrv::MbdbIndex::Find(qrv::FolderItem::FromPath(folder.string()), firstName);
      auto record =
          std::make_shared<qrv::QRVmdbackup>(qrv::FolderItem::FromPath((folder / firstName).string()), "");
      (void)record->Path();
      (void)record->Domain();
    } catch (const std::exception&) {
      // Look-ups may raise; they must not crash.
    }
  }
  return 0;
}
