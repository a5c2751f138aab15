// The file-tree builder's scan of "Manifest.mbdx" into "Manifest.mbdb".
#include <algorithm>
#include <exception>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/BackupFolderNames.h"
#include "backup/index/IndexLog.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/MbdbRecord.h"
#include "backup/index/mbdx_entry.h"
#include "common/SHA1_Support.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

// Whether the data file of an entry is in the backup folder: by the folder's listing, or, when it
// could not be listed, by asking for the file itself.
bool DataFilePresent(const BackupFolderNames& present, const FolderItemPtr& folder, std::string_view digest,
                     const std::string& hexName) {
  if (present.Listed()) {
    return present.HasHashedName(digest);
  }
  return Exists(folder->Child(hexName));
}

}  // namespace

std::string_view ListFileTree::ReadStringFrom(std::string_view records, std::size_t& at) {
  return MbdbIndex::ReadField(records, at);
}

void ListFileTree::ScanMBDB() {
  FolderItemPtr folder = Caller->BackupFolder();
  // Only the backup's own index files: links may lead into another backup.
  FolderItemPtr indexFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdx", "ListFileTree.ScanMBDB");
  FolderItemPtr recordsFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdb", "ListFileTree.ScanMBDB");
  BinaryStreamPtr indexStream = indexFile ? indexFile->OpenAsBinaryFile(false) : nullptr;
  BinaryStreamPtr recordsStream = recordsFile ? recordsFile->OpenAsBinaryFile(false) : nullptr;
  if (!indexStream || !recordsStream) {
    throw IOException("ListFileTree.ScanMBDB: cannot open Manifest.mbdx and Manifest.mbdb");
  }
  PutDeviceKeys();
  // Both files are read whole. The index lists its entries in the order of their names, so the
  // records they point to lie all over the records file: read through a stream's buffer, every
  // entry would refill it.
  const std::string indexBytes = MbdbIndex::ReadAll(*indexStream, "Manifest.mbdx");
  const std::string recordBytes = MbdbIndex::ReadAll(*recordsStream, "Manifest.mbdb");
  const std::string_view index = indexBytes;
  const std::string_view records = recordBytes;
  // The header: magic (4 bytes), version (2), then the count, big-endian.
  constexpr std::size_t kCountAt = 6;
  const auto count = index.size() >= MbdbIndex::kIndexHeaderSize
                         ? static_cast<std::int32_t>(ReadBigEndian(index, kCountAt, 4))
                         : std::int32_t{0};
  std::size_t at = std::min<std::size_t>(index.size(), MbdbIndex::kIndexHeaderSize);
  // One listing of the folder answers for every entry.
  const BackupFolderNames present(folder, count > 0 ? static_cast<std::size_t>(count) : 0);
  // The index lists every file, the known databases that the quick pass put in the tree among them.
  Caller->TreeFileCount = 0;
  // A key for each file whose data file the folder holds: never more than the listing found,
  // whatever number of entries the index claims.
  if (present.Listed()) {
    filetree->ReserveKeys(std::min(index.size() / mbdx_entry::kSize, present.Count()));
  }
  FolderMemo folders;
  std::string path;
  std::int64_t i = 1;
  for (; at < index.size(); at += mbdx_entry::kSize) {
    if (i % kEntriesPerTurn == 1) {
      SetProgress(i, count);
    }
    if (index.size() - at < mbdx_entry::kSize) {
      Logging::WriteLog("ListFileTree.ScanMBDB: Manifest.mbdx ends inside entry " + std::to_string(i),
                        Logging::kLevelAlways);
      break;
    }
    mbdx_entry entry;
    entry.StringValue(false, index.substr(at, mbdx_entry::kSize));
    const std::string_view digest(entry.nameBytes, sizeof entry.nameBytes);
    const std::string hexName = SHA1_Support::Hexify(digest, false);
    if (DataFilePresent(present, folder, digest, hexName)) {
      const std::int64_t recordAt = static_cast<std::int64_t>(entry.offset) + MbdbIndex::kRecordHeaderSize;
      if (entry.offset < 0 || recordAt > static_cast<std::int64_t>(records.size())) {
        Logging::WriteLog(
            "ListFileTree.ScanMBDB: entry " + std::to_string(i) + " points outside Manifest.mbdb",
            Logging::kLevelAlways);
        // Each entry gives its own offset: the entries after a damaged one still read.
        Caller->TreeBadCount += 1;
        ++i;
        continue;
      }
      auto field = static_cast<std::size_t>(recordAt);
      std::string_view domain;
      std::string_view filePath;
      std::string_view dataHash;
      bool complete = true;
      try {
        domain = ReadStringFrom(records, field);
        filePath = ReadStringFrom(records, field);
      } catch (const UnsupportedFormatException& e) {
        Logging::WriteFailure(std::string(IndexLog::kMbdbEndsInsidePrefix) + hexName, e);
        break;
      }
      // "/Files/" and the key: the domain, its first "-" opening a level, then the path; both
      // cleaned of what the tree's XML cannot hold.
      path.assign(kFilesPrefix);
      MbdbIndex::AppendCleanText(path, domain);
      if (const std::size_t dash = path.find('-', kFilesPrefix.size()); dash != std::string::npos) {
        path[dash] = '/';
      }
      path += '/';
      MbdbIndex::AppendCleanText(path, filePath);
      const XmlNodeHandle leaf = PutFileLeafAt(path, hexName, &folders, false);
      if (leaf) {
        Caller->TreeFileCount += 1;
      } else {
        Logging::WriteLog("ListFileTree.ScanMBDB: entry " + std::to_string(i) + " (" + hexName +
                              ") names no place in the tree: domain \"" + MbdbIndex::CleanText(domain) +
                              "\", path \"" + MbdbIndex::CleanText(filePath) + "\"",
                          Logging::kLevelAlways);
        Caller->TreeBadCount += 1;
      }
      try {
        ReadStringFrom(records, field);  // link target, not kept
        dataHash = ReadStringFrom(records, field);
      } catch (const UnsupportedFormatException& e) {
        Logging::WriteFailure(std::string(IndexLog::kMbdbEndsInsidePrefix) + hexName, e);
        complete = false;
      }
      if (leaf && !dataHash.empty()) {
        filetree->xmlplist->SetAttribute(leaf, "hash", SHA1_Support::Hexify(dataHash, false));
      }
      if (!complete) {
        break;
      }
    }
    ++i;
    if (i % kEntriesPerTurn == 0) {
      Application::YieldToNextThread();
    }
  }
  CountFolders();
  status = 100;
}

}  // namespace qrv
