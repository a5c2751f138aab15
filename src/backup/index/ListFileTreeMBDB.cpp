// The file-tree builder's scan of "Manifest.mbdx" into "Manifest.mbdb".
#include <exception>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/BackupFolderNames.h"
#include "backup/index/IndexLog.h"
#include "backup/index/ListFileTree.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/mbdx_entry.h"
#include "common/SHA1_Support.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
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
  FolderItemPtr dataFile = folder->Child(hexName);
  return dataFile && dataFile->Exists();
}

}  // namespace

std::string ListFileTree::ReadStringFrom(BinaryStream& stream) {
  return MbdbIndex::CleanText(MbdbIndex::ReadField(stream));
}

void ListFileTree::ScanMBDB() {
  FolderItemPtr folder = Caller->BackupFolder();
  // Only the backup's own index files: links may lead into another backup.
  FolderItemPtr indexFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdx", "ListFileTree.ScanMBDB");
  FolderItemPtr recordsFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdb", "ListFileTree.ScanMBDB");
  BinaryStreamPtr index = indexFile ? indexFile->OpenAsBinaryFile(false) : nullptr;
  BinaryStreamPtr records = recordsFile ? recordsFile->OpenAsBinaryFile(false) : nullptr;
  if (!index || !records) {
    throw IOException("ListFileTree.ScanMBDB: cannot open Manifest.mbdx and Manifest.mbdb");
  }
  index->LittleEndian(false);
  records->LittleEndian(false);
  PutDeviceKeys();
  index->Read(4);  // magic
  index->Read(2);  // version
  const std::int32_t count = index->ReadInt32();
  // One listing of the folder answers for every entry.
  const BackupFolderNames present(folder, count > 0 ? static_cast<std::size_t>(count) : 0);
  const std::int64_t recordsLength = records->Length();
  // The index lists every file, the known databases that the quick pass put in the tree among them.
  Caller->TreeFileCount = 0;
  std::int64_t i = 1;
  while (index->Position() < index->Length()) {
    if (i % kEntriesPerTurn == 1) {
      SetProgress(i, count);
    }
    const std::string bytes = index->Read(mbdx_entry::kSize);
    if (bytes.size() < mbdx_entry::kSize) {
      Logging::WriteLog("ListFileTree.ScanMBDB: Manifest.mbdx ends inside entry " + std::to_string(i),
                        Logging::kLevelAlways);
      break;
    }
    mbdx_entry entry;
    entry.StringValue(false, bytes);
    const std::string_view digest(entry.nameBytes, sizeof entry.nameBytes);
    const std::string hexName = SHA1_Support::Hexify(digest, false);
    if (DataFilePresent(present, folder, digest, hexName)) {
      const std::int64_t at = static_cast<std::int64_t>(entry.offset) + MbdbIndex::kRecordHeaderSize;
      if (entry.offset < 0 || at > recordsLength) {
        Logging::WriteLog(
            "ListFileTree.ScanMBDB: entry " + std::to_string(i) + " points outside Manifest.mbdb",
            Logging::kLevelAlways);
        // Each entry gives its own offset: the entries after a damaged one still read.
        Caller->TreeBadCount += 1;
        ++i;
        continue;
      }
      records->Position(at);
      std::string domain;
      std::string path;
      std::string dataHash;
      bool complete = true;
      try {
        domain = ReadStringFrom(*records);
        path = ReadStringFrom(*records);
      } catch (const UnsupportedFormatException& e) {
        Logging::WriteFailure(std::string(IndexLog::kMbdbEndsInsidePrefix) + hexName, e);
        break;
      }
      const std::string key = Replace(domain, "-", "/") + "/" + path;
      const XmlNodeHandle leaf = PutFileLeaf(key, hexName);
      if (leaf) {
        Caller->TreeFileCount += 1;
      } else {
        Logging::WriteLog("ListFileTree.ScanMBDB: entry " + std::to_string(i) + " (" + hexName +
                              ") names no place in the tree: domain \"" + domain + "\", path \"" + path +
                              "\"",
                          Logging::kLevelAlways);
        Caller->TreeBadCount += 1;
      }
      try {
        ReadStringFrom(*records);  // link target, not kept
        dataHash = MbdbIndex::ReadField(*records);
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
