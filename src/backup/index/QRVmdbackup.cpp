// The backup file record: its forms, flags and identity.
#include "backup/index/QRVmdbackup.h"

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/MbdbIndex.h"
#include "common/MyLocalizableStrings.h"
#include "log/AppServices.h"
#include "log/Logging.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"

namespace qrv {

namespace {

std::string FileName(const FolderItemPtr& file) { return file ? file->Name() : std::string(); }
std::string FilePath(const FolderItemPtr& file) { return file ? file->AbsolutePath() : std::string(); }

// Whether the file can be a property list at all: binary ("bplist") or XML (a "<" after an
// optional byte-order mark and blanks). The data file of a backup (a database, a movie of some
// gigabytes) is then never read whole just to learn that it is no property list.
FolderItemPtr IfPropertyList(const FolderItemPtr& file) {
  // A record file that is a link is not read at all: what it points at may be another backup's
  // record or any file of the user's.
  if (file && file->Exists() && !BackupDataAccess::IsOwnFile(file)) {
    return nullptr;
  }
  BinaryStreamPtr stream = file ? file->OpenAsBinaryFile(false) : nullptr;
  if (!stream) {
    return file;  // the opening itself reports what is wrong
  }
  std::string head = stream->Read(256);
  stream->Close();
  if (head.starts_with("bplist")) {
    return file;
  }
  if (head.starts_with("\xEF\xBB\xBF")) {
    head.erase(0, 3);
  }
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  return first != std::string::npos && head[first] == '<' ? file : nullptr;
}

}  // namespace

QRVmdbackup::QRVmdbackup(const FolderItemPtr& file, const std::string& pathText) {
  skipdata = true;
  origfile = file;
  source = file;
  // Whatever fails in here (a file that cannot be read, memory that cannot be had) leaves this
  // record invalid, and the tree being built goes on with the next.
  try {
    // Only a property list is opened: the data file of a newer backup's record (a database, a
    // picture) is no list, and opening it would log a failure for every such record.
    if (FolderItemPtr list = IfPropertyList(file)) {
      Main_OpenPlistFile(list);
    }
    if (!xmlplist) {
      // Not a property list (or unreadable): a list without keys.
      auto empty = std::make_shared<XmlDocument>();
      empty->LoadXml("<plist version=\"1.0\"><dict/></plist>");
      xmlplist = empty;
    }
    Logging::WriteLog("QRVmdbackup.Constructor(" + FileName(file) + ")", Logging::kLevelDetail);
    Evaluate(true, pathText);
  } catch (const std::exception& e) {
    IsValid = false;
    try {
      Logging::WriteFailure("!EXCEPTION QRVmdbackup.Constructor > " + FilePath(file), e);
    } catch (const std::bad_alloc&) {
      // The log throws out-of-memory on, as no fault of the input. Here the sizes asked for come
      // from the record's own bytes, and what was had went with the attempt: the record is one
      // that cannot be read, and the tree (or screen) that opens it goes on without it.
    }
  }
}

QRVmdbackup::~QRVmdbackup() {
  try {
    // Only a copy that exists is cleaned up; none is made in order to be deleted.
    if (mDatafile) {
      mDatafile->Locked(false);
    }
    Util_DeleteTempDataFile();
  } catch (...) {
    // A destructor reports nothing.
  }
}

bool QRVmdbackup::Missing(const std::string& key) const {
  const Variant value = KeyValue(key);
  return value.IsNull() || (value.Type() == Variant::TypeString && value.StringValue() == kNotFound);
}

void QRVmdbackup::Refuse(const std::string& what, const char* reason) {
  Logging::WriteLog("QRVmdbackup.Constructor refused " + what + ".", Logging::kLevelAlways);
  refused_ = true;
  throw UnsupportedFormatException(reason);
}

void QRVmdbackup::Evaluate(bool constructing, const std::string& pathText) {
  if (!Missing("IsEncrypted")) {
    IsEncrypted = KeyValue("IsEncrypted").BooleanValue();
  }
  if (!Missing("Data")) {
    // Inline record: the bytes are the "Data" value itself.
    if (constructing && Missing("Domain")) {
      SetKey("Domain", Variant("RootDomain"), Logging::kLevelDetail);
    }
    IsValid = !Missing("Path");
  } else {
    // Only the program's own alias records lead elsewhere: the same key in a file of the
    // backup (content of the phone) must not redirect reads to a local file.
    const bool aliasKey = !Missing("QRVmdalias");
    const bool aliasRecord =
        aliasKey && CIEndsWith(name(), ".mdalias") && BackupDataAccess::InOwnUfedFolder(origfile);
    if (aliasKey && !aliasRecord) {
      Logging::WriteLog("QRVmdbackup.Constructor ignored QRVmdalias in " + name() + ": no alias record.",
                        Logging::kLevelAlways);
    }
    if (aliasRecord) {
      FolderItemPtr target = FolderItem::FromPath(KeyValue("QRVmdalias").StringValue());
      if (!target) {
        throw NilObjectException("alias path names no place");
      }
      // A target that is there must be a file of the extraction itself, whose reading ends: no
      // link (put there since the import, it may lead anywhere), device, pipe or folder.
      if (target->Exists() && !BackupDataAccess::IsOwnFile(target)) {
        mDatafile.reset();
        Refuse("the alias target " + target->AbsolutePath() + ": no regular file",
               "alias target is no regular file");
      }
      // And it must still lie in the extraction it was imported from: a link put there since
      // the import may lead anywhere.
      FolderItemPtr root = FolderItem::FromPath(KeyValue("QRVmdaliasRoot").StringValue());
      if (target->Exists() && !BackupDataAccess::LiesInside(target, root)) {
        Refuse("the alias target " + target->AbsolutePath() + ": outside its extraction",
               "alias target outside its extraction");
      }
      mDatafile = target;
    } else {
      if (!origfile || !origfile->Parent()) {
        throw NilObjectException("record without a file");
      }
      mDatafile = origfile->Parent()->Child(Replace(origfile->Name(), "mdinfo", "mddata"));
      if (!mDatafile) {
        throw NilObjectException("no data file name");
      }
      if (mDatafile->Exists() && !BackupDataAccess::IsOwnFile(mDatafile)) {
        const std::string what =
            "the data file " + mDatafile->AbsolutePath() + ": no regular file of the backup";
        mDatafile.reset();
        Refuse(what, "data file is no regular file of the backup");
      }
    }
    ExternalData = mDatafile->Exists();
    if (IsEncrypted) {
      Logging::WriteLog("QRVmdbackup.Constructor encountered encryption.", Logging::kLevelAlways);
    } else if (!Missing("Metadata")) {
      // Info record: the file's path and domain are in the property list held as "Metadata".
      if (constructing && IsBinary && origfile) {
        // Read again with its data, so read whole and its data values Base64-encoded: some times
        // the file's size in memory. The bytes of the file it stands for lie in the ".mddata", so
        // a record larger than any list is a bad file, refused before a byte of it is read again;
        // the list read with data skipped stays.
        const std::int64_t bytes = origfile->Length();
        if (bytes > kMaxPlistFileBytes) {
          throw UnsupportedFormatException("the record file is " + std::to_string(bytes) +
                                           " bytes, more than a property list holds: not read with its data");
        }
        skipdata = false;
        pliststream = origfile->OpenAsBinaryFile(false);
        readPlistStream();
        if (!xmlplist) {
          throw UnsupportedFormatException("record file no longer reads");
        }
      }
      BinaryStreamPtr metadata = BackupDataAccess::ReadDataValue(*this, "Metadata");
      bplist inner(metadata);
      if (!constructing || BackupDataAccess::HasDocument(inner)) {
        try {
          SetKey("Path", inner.KeyValue("Path"), Logging::kLevelDetail);
          if (constructing) {
            SetKey("Domain", inner.KeyValue("Domain"), Logging::kLevelDetail);
          }
        } catch (const std::exception& e) {
          // What could not be copied is looked up later.
          Logging::WriteFailure("QRVmdbackup.Constructor could not copy the path of " + name(), e);
        }
        IsValid = true;
      }
    } else if (!Missing("Path")) {
      IsValid = true;  // alias record
    } else if (constructing) {
      // Hashed data file: its list is one holding only the path the caller knows it by.
      try {
        bplist fresh;
        xmlplist = fresh.xmlplist;
        SetKey("Path", Variant(pathText), Logging::kLevelDetail);
        IsValid = true;
      } catch (const std::exception& e) {
        Logging::WriteFailure("QRVmdbackup.Constructor could not read the file.", e);
        IsValid = false;
      }
    } else {
      Logging::WriteLog("QRVmdbackup.Constructor could not read the file.", Logging::kLevelAlways);
      IsValid = false;
    }
    IsValid = ExternalData && IsValid && !IsEncrypted;
  }
  if (!IsValid && !IsEncrypted) {
    Logging::WriteLog(MyLocalizableStrings::kFileReadError() + EndOfLine() + name() + EndOfLine() +
                          "[QRVmdbackup.Constructor]",
                      Logging::kLevelAlways);
  }
}

void QRVmdbackup::Initialize() {
  try {
    IsValid = false;
    ExternalData = false;
    refused_ = false;
    Evaluate(false, std::string());
  } catch (const std::exception& e) {
    Logging::WriteFailure("!EXCEPTION QRVmdbackup.Constructor > " + FilePath(origfile), e);
    IsValid = false;
  }
}

std::string QRVmdbackup::Identity(const std::string& key) {
  const std::string held = KeyValue(key).StringValue();
  if (held != kNotFound && !held.empty()) {
    return held;
  }
  const std::optional<MbdbIndex::Entry> entry =
      MbdbIndex::Find(origfile ? origfile->Parent() : nullptr, name());
  if (!entry) {
    return held;
  }
  // The record gives both: the other is kept too (when not held already), so that asking for the
  // path and then the domain reads the index once, not twice.
  const std::string other = key == "Path" ? "Domain" : "Path";
  const std::string otherHeld = KeyValue(other).StringValue();
  if (otherHeld == kNotFound || otherHeld.empty()) {
    SetKey(other, Variant(key == "Path" ? entry->domain : entry->path), Logging::kLevelDetail);
  }
  const std::string found = key == "Path" ? entry->path : entry->domain;
  SetKey(key, Variant(found), Logging::kLevelDetail);
  return found;
}

std::string QRVmdbackup::Path() { return Identity("Path"); }

std::string QRVmdbackup::Domain() { return Identity("Domain"); }

std::string QRVmdbackup::name() const { return FileName(origfile); }

std::string QRVmdbackup::Dataname() const {
  if (IsEncrypted) {
    return {};
  }
  return BackupDataAccess::LastField(KeyValue("Path").StringValue());
}

void QRVmdbackup::CopyFileTo(const FolderItemPtr& destination) {
  BackupDataAccess::CopyDataTo(Datafile(), Dataname(), destination);
}

void QRVmdbackup::Util_DeleteTempDataFile() {
  // Only a copy this record wrote is ours: a data file of the backup that was missing at opening
  // and has appeared since is left alone too.
  if (mDatafile && tempCopy_ && mDatafile->Exists() && !ExternalData) {
    AppServices::Current().Util_ForceDelete(mDatafile);
    mDatafile.reset();
    tempCopy_ = false;
  }
}

}  // namespace qrv
