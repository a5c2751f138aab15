/*
 * Fetches the bytes of property-list data values, writes them to temporary files, loads such files
 * into in-memory databases, and tests whether a path may be read as part of a backup.
 * ReadDataValue can supply the stream that MakeDatafile hands to MakeTempCopy; the resulting file
 * can then go to CopyDataTo or CopyIntoMemory. The path tests work from the file system's answer
 * at the moment of the call. No state is kept between calls, and the temporary folder is asked of
 * AppServices each time it is needed.
 */
#include "backup/index/BackupDataAccess.h"

#include <filesystem>
#include <system_error>

#include "backup/index/IndexLog.h"
#include "backup/index/QRVAddressBook.h"
#include "backup/index/Util_CopyDatabase.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlNode.h"
#include "plist/bplist.h"

namespace qrv::BackupDataAccess {

namespace {

// "offset/length/..." as the binary reader leaves a skipped data value; false for other texts.
bool ParsePlace(const std::string& text, std::int64_t& offset, std::int64_t& length) {
  const std::vector<std::string> parts = Split(text, "/");
  // Eighteen digits always fit a signed 64-bit integer, so std::stoll below cannot throw for
  // range. "4096/20/x" gives offset 4096 and length 20; "4096" alone or "/20" is refused.
  if (parts.size() < 2 || parts[0].empty() || parts[1].empty() || parts[0].size() > 18 ||
      parts[1].size() > 18) {
    return false;
  }
  for (const std::string& part : {parts[0], parts[1]}) {
    for (char c : part) {
      // Digits only, because std::stoll would accept a sign or leading blanks and would silently
      // stop at trailing letters, reading "12ab" as 12.
      if (c < '0' || c > '9') {
        return false;
      }
    }
  }
  offset = std::stoll(parts[0]);
  length = std::stoll(parts[1]);
  return true;
}

}  // namespace

BinaryStreamPtr ReadDataValue(const bplist& list, const std::string& key) {
  if (!list.xmlplist) {
    return nullptr;
  }
  const Variant value = list.KeyValue(key);
  if (auto stream = value.As<BinaryStream>()) {
    stream->Position(0);
    return stream;
  }
  if (value.Type() != Variant::TypeString) {
    return nullptr;
  }
  std::int64_t offset = 0;
  std::int64_t length = 0;
  if (!ParsePlace(value.StringValue(), offset, length)) {
    return nullptr;
  }
  FolderItemPtr file = list.source ? list.source : list.origfile;
  if (!file) {
    throw IOException("no file holds the skipped data value " + key);
  }
  return bplist::ReadSkippedData(file, offset, length);
}

std::string FreeTempName(const FolderItemPtr& folder, const std::string& dataname) {
  // The count is only a starting guess. If 001 to 003 existed and 001 was deleted, the count of 2
  // suggests 003, which is taken, so the loop goes on to 004.
  std::int64_t number = folder->Count() + 1;
  for (;;) {
    std::string name = "QRVtemp" + Format(static_cast<double>(number), "000") + "-" + dataname;
    FolderItemPtr child = folder->Child(name);
    // A null child ends the search too, since counting on might never finish; callers therefore
    // check the child they get for the returned name.
    if (!child || !child->Exists()) {
      return name;
    }
    ++number;
  }
}

FolderItemPtr MakeTempCopy(const BinaryStreamPtr& data, const std::string& dataname,
                           const std::string& logPrefix) {
  FolderItemPtr folder = AppServices::Current().TempFolder();
  if (!folder) {
    return nullptr;
  }
  const std::string name = FreeTempName(folder, dataname);
  FolderItemPtr copy = folder->Child(name);
  if (!copy) {
    return nullptr;
  }
  Logging::WriteLog(logPrefix + " GET (internal): creating " + name, Logging::kLevelAlways);
  BinaryStreamPtr output = copy->CreateBinaryFile("db");
  if (output) {
    // Null data still leaves an empty file behind, so an existing copy does not prove that there
    // were bytes to write.
    if (data) {
      data->Position(0);
      output->Write(data->Read(data->Length()));
    }
    output->Close();
  }
  return copy;
}

FolderItemPtr MakeDatafile(const FolderItemPtr& origfile, const std::string& name,
                           const std::function<BinaryStreamPtr()>& data, const std::string& dataname) {
  const FolderItemPtr folder = origfile ? origfile->Parent() : nullptr;
  Logging::WriteLog("QRVmdbackup.Datafile GET " + name + "@" + (folder ? folder->Name() : std::string()),
                    Logging::kLevelDetail);
  // The bytes are fetched after the request is logged and before any file is made, so an exception
  // from the callback leaves no temporary copy.
  return MakeTempCopy(data(), dataname, "QRVmdbackup.Datafile");
}

void CopyDataTo(const FolderItemPtr& data, const std::string& dataname, const FolderItemPtr& destination) {
  if (!data || !destination) {
    return;
  }
  FolderItemPtr target = destination->Directory() ? destination->Child(dataname) : destination;
  if (target && !data->CopyFileTo(target)) {
    Logging::WriteLog("CopyTo could not copy " + dataname + " to " + target->NativePath() + " (error " +
                          std::to_string(data->LastErrorCode()) + ")",
                      Logging::kLevelAlways);
  }
}

DatabasePtr NewDatabase(const std::string& dataname) {
  if (CIEquals(dataname, "AddressBook.sqlitedb")) {
    return std::make_shared<QRVAddressBook>();
  }
  return std::make_shared<Database>();
}

MemoryCopy CopyIntoMemory(const FolderItemPtr& file, Database& target, const std::string& dataname) {
  if (!file) {
    // Without a file the source would be a new database in memory, and its empty copy no copy.
    Logging::WriteLog("Couldnt connect to " + dataname + ": no data file", Logging::kLevelAlways);
    target.DatabaseName(dataname);
    return MemoryCopy::NotADatabase;
  }
  file->Locked(true);
  Database source;
  source.DatabaseFile(file);
  source.ReadOnly(true);
  // This start value is the result when the connection fails, as that branch only logs; the other
  // two set their own.
  MemoryCopy outcome = MemoryCopy::NotADatabase;
  if (!source.Connect()) {
    Logging::WriteLog("Couldnt connect to " + dataname + ": " + source.ErrorMessage(), Logging::kLevelAlways);
  } else if (Util_CopyDatabase(source, target)) {
    outcome = MemoryCopy::Copied;
  } else {
    Logging::WriteLog(std::string(IndexLog::kMemoryCopyFailed) + ": " + dataname, Logging::kLevelAlways);
    outcome = MemoryCopy::Failed;
  }
  // The source is closed before the file is unlocked, so the lock covers the whole time the
  // connection is open.
  source.Close();
  file->Locked(false);
  target.DatabaseName(dataname);
  return outcome;
}

bool HasDocument(const bplist& list) {
  if (!list.xmlplist || list.xmlplist->ParseError()) {
    return false;
  }
  XmlNodePtr root = list.xmlplist->DocumentElement();
  // Well-formed XML with another root, such as an html page, is refused as well.
  return root && root->Name() == "plist";
}

std::string LastField(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // For "a/" the substring starts exactly at the end of the text, which is allowed and gives "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsRegularFile(const FolderItemPtr& item) {
  std::error_code error;
  // With an error_code argument a missing or unreachable path gives false instead of an exception.
  return item && std::filesystem::is_regular_file(item->NativePath(), error);
}

bool LiesInside(const FolderItemPtr& item, const FolderItemPtr& folder) {
  if (!item || !folder) {
    return false;
  }
  std::error_code error;
  // canonical resolves links and ".." but needs an existing path, so an item that is not there
  // counts as outside.
  const std::filesystem::path where = std::filesystem::canonical(item->NativePath(), error);
  if (error) {
    return false;
  }
  const std::filesystem::path within = std::filesystem::canonical(folder->NativePath(), error);
  if (error) {
    return false;
  }
  // The closing slash keeps "/b/a1" from passing as inside "/b/a". The root already ends in one,
  // and "//" would match nothing.
  const std::string prefix = within.string() == "/" ? "/" : within.string() + "/";
  // The strict size test keeps the root from counting as inside itself.
  return where.string().size() > prefix.size() && where.string().starts_with(prefix);
}

bool IsOwnFile(const FolderItemPtr& item) {
  if (!item) {
    return false;
  }
  std::error_code error;
  // symlink_status looks at the link itself, where the status behind IsRegularFile follows it.
  const std::filesystem::file_status status = std::filesystem::symlink_status(item->NativePath(), error);
  return !error && std::filesystem::is_regular_file(status);
}

FolderItemPtr OwnFile(const FolderItemPtr& folder, const std::string& name, const std::string& logPrefix,
                      bool* refused) {
  // Cleared first, so that after a nullptr the caller can tell an absent file (false) from a
  // refused one (true).
  if (refused) {
    *refused = false;
  }
  FolderItemPtr item = folder ? folder->Child(name) : nullptr;
  if (!item || !item->Exists()) {
    return nullptr;
  }
  if (IsOwnFile(item)) {
    return item;
  }
  if (refused) {
    *refused = true;
  } else {
    Logging::WriteLog(logPrefix + " " + name + " of " + folder->Name() + " is no file of the backup",
                      Logging::kLevelAlways);
  }
  return nullptr;
}

bool InOwnUfedFolder(const FolderItemPtr& record) {
  FolderItemPtr folder = record ? record->Parent() : nullptr;
  FolderItemPtr temp = folder ? folder->Parent() : nullptr;
  FolderItemPtr own = AppServices::Current().TempFolder();
  // The record must sit exactly two levels below the temporary folder; deeper nesting fails.
  if (!temp || !own || temp->AbsolutePath() != own->AbsolutePath()) {
    return false;
  }
  const std::string name = folder->Name();
  // A bare "ufed_" must be refused here, because the digit search below finds no offending
  // character in an empty rest. "ufed_12" passes, "ufed_1a" does not.
  if (!name.starts_with("ufed_") || name.size() == 5) {
    return false;
  }
  return name.find_first_not_of("0123456789", 5) == std::string::npos;
}

}  // namespace qrv::BackupDataAccess
