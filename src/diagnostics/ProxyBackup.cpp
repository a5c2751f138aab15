#include "diagnostics/ProxyBackup.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/MbdbIndex.h"
#include "backup/index/MbdbRecord.h"
#include "backup/index/MbdbWriter.h"
#include "backup/index/mbdx_entry.h"
#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "diagnostics/ProxyScrubber.h"
#include "log/Logging.h"
#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlDocument.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kPlaceholder = "Placeholder";

// The paths the program reads by name; their names stay so that the proxy opens as a backup does.
const std::vector<std::string>& FixedPaths() {
  static const std::vector<std::string> paths = {
      "Library/SMS/sms.db",
      "Library/CallHistory/call_history.db",
      "Library/Notes/notes.db",
      "Library/Notes/notes.sqlite",
      "Library/AddressBook/AddressBook.sqlitedb",
      "Library/AddressBook/AddressBookImages.sqlitedb",
      "Library/Calendar/Calendar.sqlitedb",
      "Library/Preferences/.GlobalPreferences.plist",
      "Media/DCIM",
  };
  return paths;
}

std::string Hex40(const std::string& seed) { return SHA1_Support::Hexify(SHA1::Hash(seed), false); }

std::string Extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// A name the camera gives below Media/DCIM, which says nothing of anyone: a folder "100APPLE" (three
// digits and five capitals or digits) or ".MISC", a file "IMG_0001.JPG" (four capitals or "_",
// four digits, a known extension) or "Info.plist".
bool CameraName(const std::string& name, bool folder) {
  const auto upperOrDigit = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (folder) {
    return name == ".MISC" || (name.size() == 8 && std::all_of(name.begin(), name.begin() + 3, digit) &&
                               std::all_of(name.begin() + 3, name.end(), upperOrDigit));
  }
  if (name == "Info.plist") return true;
  const std::string extension = ProxyScrubber::KnownExtension(name);
  const std::string stem = name.substr(0, name.size() - extension.size());
  return !extension.empty() && stem.size() == 8 &&
         std::all_of(stem.begin(), stem.begin() + 4, upperOrDigit) &&
         std::all_of(stem.begin() + 4, stem.end(), digit);
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw IOException("cannot write " + file.string());
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string XmlPlist(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
      "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
      "<dict>\n";
  for (const auto& [key, element] : entries) {
    xml += "\t<key>" + EscapeForHtmlText(key) + "</key>\n\t" + element + "\n";
  }
  return xml + "</dict>\n</plist>\n";
}

std::string StringElement(const std::string& text) {
  return "<string>" + EscapeForHtmlText(text) + "</string>";
}

// "-rw-r--r--        1234 2026-11-10 12:00:00 name"
std::string ListingLine(const fs::path& entry) {
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) return "?????????? " + entry.filename().string();
  std::string mode = S_ISDIR(info.st_mode) ? "d" : (S_ISLNK(info.st_mode) ? "l" : "-");
  const char* letters = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) mode += (info.st_mode & (0400 >> i)) != 0 ? letters[i] : '-';
  std::tm utc{};
  gmtime_r(&info.st_mtime, &utc);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &utc);
  char size[32];
  std::snprintf(size, sizeof size, "%12lld", static_cast<long long>(info.st_size));
  return mode + " " + size + " " + when + " " + entry.filename().string();
}

void WriteListing(const fs::path& folder, const std::vector<std::string>& problems) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const fs::path& entry : entries) text += ListingLine(entry) + "\n";
  for (const std::string& line : problems) text += line + "\n";
  WriteBytes(folder / "files.txt", text);
}

// One device's proxy: its made-up names and its scrubber.
class DeviceProxy {
public:
  DeviceProxy(const fs::path& out, const fs::path& scratch, int number)
      : out_(out), scratch_(scratch), number_(number) {}

  std::vector<std::string> problems;
  bool indexWritten = false;

  // The proxy's name for a path: fixed paths stay, every other folder becomes "dN" and file
  // "fN" plus its extension, one made-up name per source name. `folder` says that the last part
  // names a folder too (a folder's own record).
  std::string MapPath(const std::string& path, bool folder = false) {
    // A domain's own record names no path.
    if (path.empty()) return path;
    const std::vector<std::string> parts = Split(path, "/");
    std::string kept;
    std::string mapped;
    bool keeping = true;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::string candidate = kept.empty() ? parts[i] : kept + "/" + parts[i];
      const bool last = i + 1 == parts.size() && !folder;
      keeping =
          keeping && std::any_of(FixedPaths().begin(), FixedPaths().end(), [&](const std::string& fixed) {
            return fixed == candidate || fixed.starts_with(candidate + "/") ||
                   (candidate.starts_with("Media/DCIM/") && CameraName(parts[i], !last));
          });
      std::string part = parts[i];
      if (!keeping) {
        auto& names = last ? files_ : folders_;
        auto found = names.find(candidate);
        if (found == names.end()) {
          // Only a known extension is kept: any other may be a word of someone's.
          const std::string made = (last ? "f" : "d") + std::to_string(names.size() + 1) +
                                   (last ? ProxyScrubber::KnownExtension(parts[i]) : std::string());
          found = names.emplace(candidate, made).first;
        }
        part = found->second;
      }
      kept = candidate;
      mapped += (mapped.empty() ? "" : "/") + part;
    }
    return mapped;
  }

  // The record's bytes as the proxy holds them: a scrubbed database, or the placeholder.
  std::string Scrubbed(const std::string& bytes, const std::string& what) {
    if (bytes.starts_with(std::string("SQLite format 3\0", 16))) {
      const fs::path in = scratch_ / "in.db";
      const fs::path out = scratch_ / "out.db";
      WriteBytes(in, bytes);
      fs::remove(out);
      const bool done =
          scrubber_.ScrubDatabase(FolderItem::FromPath(in.string()), FolderItem::FromPath(out.string()));
      fs::remove(in);
      if (done) {
        std::string scrubbed = ReadBytes(out);
        fs::remove(out);
        return scrubbed;
      }
    } else if (ProxyScrubber::LooksLikePlist(bytes)) {
      if (std::optional<std::string> list = scrubber_.Plist(bytes)) return *list;
    }
    problems.push_back(what + ": Placeholder");
    return kPlaceholder;
  }

  // A data file's proxy, read whole only when it can be scrubbed: a database is scrubbed from
  // the file itself, a property list from its bytes; anything else is the placeholder.
  std::string ScrubbedFile(const fs::path& file, const std::string& what) {
    std::string head(16, '\0');
    {
      std::ifstream in(file, std::ios::binary);
      in.read(head.data(), static_cast<std::streamsize>(head.size()));
      head.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (head == std::string("SQLite format 3\0", 16)) {
      const fs::path out = scratch_ / "out.db";
      fs::remove(out);
      if (scrubber_.ScrubDatabase(FolderItem::FromPath(file.string()), FolderItem::FromPath(out.string()))) {
        std::string scrubbed = ReadBytes(out);
        fs::remove(out);
        return scrubbed;
      }
    } else if (ProxyScrubber::LooksLikePlist(head)) {
      return Scrubbed(ReadBytes(file), what);
    }
    problems.push_back(what + ": Placeholder");
    return kPlaceholder;
  }

  // A hashed-name backup: every record its index lists is rebuilt under its new path, with its
  // data file when the source has one, and both index files are written anew. Answers the names
  // of the source's data files dealt with here.
  std::set<std::string> IndexedRecords(const FolderItemPtr& folder) {
    std::set<std::string> used;
    const FolderItemPtr indexFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdx", "ProxyBackup");
    const FolderItemPtr recordsFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdb", "ProxyBackup");
    if (!indexFile || !recordsFile) {
      problems.push_back("Manifest.mbdb or Manifest.mbdx could not be read: nothing rebuilt");
      return used;
    }
    const std::string index = ReadBytes(indexFile->NativePath());
    BinaryStream records(ReadBytes(recordsFile->NativePath()));
    MbdbWriter writer;
    long long number = 0;
    for (std::size_t at = MbdbIndex::kIndexHeaderSize; at + mbdx_entry::kSize <= index.size();
         at += mbdx_entry::kSize) {
      ++number;
      mbdx_entry entry;
      entry.StringValue(false, std::string_view(index).substr(at, mbdx_entry::kSize));
      const std::int64_t recordAt = static_cast<std::int64_t>(entry.offset) + MbdbWriter::kHeaderSize;
      MbdbRecord record;
      try {
        if (entry.offset < 0 || recordAt > records.Length()) {
          throw UnsupportedFormatException("record outside Manifest.mbdb");
        }
        records.Position(recordAt);
        record = MbdbRecord::Read(records);
      } catch (const UnsupportedFormatException&) {
        problems.push_back("index entry " + std::to_string(number) + " could not be read: left out");
        continue;
      }
      const std::string sourceName = SHA1_Support::Hexify(entry.name(), false);
      used.insert(sourceName);
      MbdbRecord proxied = record;
      proxied.domain = scrubber_.Domain(record.domain);
      proxied.path = MapPath(record.path, record.IsFolder());
      // A link's target is a path of the phone's, which may carry a name.
      if (!record.linkTarget.empty()) proxied.linkTarget = "target " + std::to_string(number);
      proxied.encryptionKey.clear();
      for (auto& property : proxied.properties) property.second.clear();
      const FolderItemPtr data = folder->Child(sourceName);
      if (data && data->Exists() && !data->Alias() && !data->Directory()) {
        const std::string content = ScrubbedFile(data->NativePath(), proxied.path);
        WriteBytes(out_ / MbdbWriter::DataFileName(proxied.domain, proxied.path), content);
        proxied.size = content.size();
        if (!record.dataHash.empty()) proxied.dataHash = SHA1::Hash(content);
      }
      writer.Add(proxied);
    }
    writer.Write(FolderItem::FromPath(out_.string()));
    indexWritten = true;
    return used;
  }

  // The backup's manifest, holding what the program reads from it: whether the backup is
  // encrypted (it is not, or nothing would have been rebuilt), its version and date, and for the
  // record forms the hash of every rebuilt record's content under its new stem.
  void ManifestList(const FolderItemPtr& entry) {
    bplist source(entry, false);
    std::vector<std::pair<std::string, std::string>> entries;
    if (source.xmlplist) {
      const Variant date = source.KeyValue("/Date");
      if (date.Type() == Variant::TypeDate) {
        entries.emplace_back("Date",
                             "<date>" + date.DateValue()->SQLDateTime().replace(10, 1, "T") + "Z</date>");
      }
    }
    if (source.xmlplist && source.KeyValue("/Data").Type() != Variant::TypeString) {
      std::string files;
      for (const auto& [stem, hash] : hashes_) {
        files += "<key>" + stem + "</key><dict><key>DataHash</key>" + StringElement(hash) + "</dict>";
      }
      auto document = std::make_shared<XmlDocument>();
      document->LoadXml("<plist version=\"1.0\"><dict><key>Files</key><dict>" + files +
                        "</dict></dict></plist>");
      const BinaryStreamPtr inner = bplist(document).AsBinary();
      entries.emplace_back("Data",
                           "<data>" + EncodeBase64(inner ? inner->Bytes() : std::string()) + "</data>");
    }
    entries.emplace_back("IsEncrypted", "<false/>");
    if (source.xmlplist) {
      const std::string version = source.KeyValue("/Version").StringValue();
      if (ProxyScrubber::KeptValue("Version", version)) {
        entries.emplace_back("Version", StringElement(version));
      }
    }
    WriteBytes(out_ / "Manifest.plist", XmlPlist(entries));
  }

  // A property list of the backup's own (its status) scrubbed in its own form.
  void OwnList(const FolderItemPtr& entry) {
    const std::string name = entry->Name();
    if (std::optional<std::string> list = scrubber_.Plist(ReadBytes(entry->NativePath()))) {
      WriteBytes(out_ / name, *list);
    } else {
      problems.push_back(name + " could not be read: Placeholder");
      WriteBytes(out_ / name, kPlaceholder);
    }
  }

  void InlineRecord(const FolderItemPtr& entry) {
    bplist record(entry, false);
    if (!record.xmlplist) {
      problems.push_back("record " + std::to_string(++records_) + " could not be read: Placeholder");
      WriteBytes(out_ / ("r" + std::to_string(records_) + ".mdbackup"), kPlaceholder);
      return;
    }
    ++records_;
    const std::string domain = scrubber_.Domain(record.KeyValue("/Domain").StringValue());
    const std::string path = MapPath(record.KeyValue("/Path").StringValue());
    std::string bytes;
    if (const BinaryStreamPtr data = BackupDataAccess::ReadDataValue(record, "Data")) {
      bytes = data->Read(data->Length());
    }
    const std::string proxied = Scrubbed(bytes, path);
    const std::string version = record.KeyValue("/Version").StringValue();
    std::vector<std::pair<std::string, std::string>> entries = {
        {"Data", "<data>" + EncodeBase64(proxied) + "</data>"},
        {"Domain", StringElement(domain)},
        {"Path", StringElement(path)},
    };
    if (ProxyScrubber::KeptValue("Version", version)) entries.emplace_back("Version", StringElement(version));
    const std::string hashed = domain.empty() ? path : domain + "-" + path;
    hashes_[Hex40(hashed)] = Hex40(proxied);
    WriteBytes(out_ / (Hex40(hashed) + ".mdbackup"), XmlPlist(entries));
  }

  // A ".mdinfo" record and its ".mddata" file, rebuilt as a pair under the new path's hash.
  void InfoRecord(const FolderItemPtr& entry) {
    const std::string label = "record " + std::to_string(++records_);
    bplist record(entry, false);
    std::string domain;
    std::string sourcePath;
    try {
      const BinaryStreamPtr metadata =
          record.xmlplist ? BackupDataAccess::ReadDataValue(record, "Metadata") : nullptr;
      if (!metadata) throw UnsupportedFormatException("no metadata");
      bplist inner(metadata);
      if (!inner.xmlplist) throw UnsupportedFormatException("metadata does not read");
      domain = scrubber_.Domain(inner.KeyValue("/Domain").StringValue());
      sourcePath = inner.KeyValue("/Path").StringValue();
    } catch (const RuntimeException&) {
      problems.push_back(label + " could not be read: Placeholder");
      WriteBytes(out_ / ("r" + std::to_string(records_) + ".mdinfo"), kPlaceholder);
      return;
    }
    const std::string path = MapPath(sourcePath);
    const std::string stem = Hex40(domain.empty() ? path : domain + "-" + path);
    // The data file is looked for in the source, whatever order the folder lists in.
    const std::string entryName = entry->Name();
    const FolderItemPtr parent = entry->Parent();
    const FolderItemPtr data =
        parent ? parent->Child(entryName.substr(0, entryName.size() - 7) + ".mddata") : nullptr;
    if (data && data->Exists() && !data->Alias() && !data->Directory()) {
      const std::string content = ScrubbedFile(data->NativePath(), path);
      hashes_[stem] = Hex40(content);
      WriteBytes(out_ / (stem + ".mddata"), content);
    } else {
      problems.push_back(stem + ".mdinfo MDDATA file not found");
    }
    auto document = std::make_shared<XmlDocument>();
    document->LoadXml(XmlPlist({{"Domain", StringElement(domain)},
                                {"Path", StringElement(path)},
                                {"Version", StringElement("4.0")}}));
    // The metadata is a binary list inside the record, as the phone writes it.
    const fs::path binary = scratch_ / "metadata.plist";
    bplist(document).Save(FolderItem::FromPath(binary.string()), true);
    const std::string metadata = ReadBytes(binary);
    fs::remove(binary);
    WriteBytes(out_ / (stem + ".mdinfo"),
               XmlPlist({{"Metadata", "<data>" + EncodeBase64(metadata) + "</data>"},
                         {"Version", StringElement("4.0")}}));
  }

  void InfoList(const FolderItemPtr& entry, const std::string& identifier) {
    bplist info(entry, true);
    std::vector<std::pair<std::string, std::string>> entries;
    const std::string name = "Proxy device " + std::to_string(number_);
    entries.emplace_back("Device Name", StringElement(name));
    entries.emplace_back("Display Name", StringElement(name));
    // What says how the backup is built is kept; what says whose it is is not.
    for (const char* key : {"Build Version", "Product Type", "Product Version", "Target Type"}) {
      const std::string value =
          info.xmlplist ? info.KeyValue(std::string("/") + key).StringValue() : std::string();
      if (ProxyScrubber::KeptValue(key, value)) entries.emplace_back(key, StringElement(value));
    }
    if (info.xmlplist) {
      const Variant date = info.KeyValue("/Last Backup Date");
      if (date.Type() == Variant::TypeDate) {
        entries.emplace_back("Last Backup Date",
                             "<date>" + date.DateValue()->SQLDateTime().replace(10, 1, "T") + "Z</date>");
      }
    }
    entries.emplace_back("Target Identifier", StringElement(identifier));
    entries.emplace_back("Unique Identifier", StringElement(identifier));
    WriteBytes(out_ / "Info.plist", XmlPlist(entries));
  }

  void Other(const FolderItemPtr& entry) {
    ++others_;
    problems.push_back("entry " + std::to_string(others_) + " not rebuilt: Placeholder");
    if (entry->Directory() || entry->Alias()) return;  // neither followed nor copied
    WriteBytes(out_ / ("p" + std::to_string(others_) + ProxyScrubber::KnownExtension(entry->Name())),
               kPlaceholder);
  }

private:
  fs::path out_;
  fs::path scratch_;
  int number_;
  int records_ = 0;
  int others_ = 0;
  std::map<std::string, std::string> folders_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> hashes_;  // rebuilt record's stem: hex SHA-1 of its content
  ProxyScrubber scrubber_;
};

// The proxy folder takes the place of an older one in one step (both exist afterwards only under
// each other's names), or takes the free name.
bool Install(const fs::path& work, const fs::path& target) {
  if (!fs::exists(fs::symlink_status(target))) {
    return ::renameat(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str()) == 0;
  }
  return ::renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

ProxyBackup::Outcome ProxyBackup::Write(const FolderItemPtr& root, const std::vector<qrvDevicePtr>& devices) {
  Outcome outcome;
  const FolderItemPtr parent = root ? root->Parent() : nullptr;
  if (!parent) {
    outcome.failure = "the backup root has no folder above it";
    return outcome;
  }
  std::error_code error;
  const fs::path rootPath = fs::weakly_canonical(root->NativePath(), error);
  const fs::path target = fs::path(parent->NativePath()) / kName;
  const fs::path targetPath = fs::weakly_canonical(target, error);
  const auto within = [](const fs::path& inner, const fs::path& outer) {
    const std::string a = inner.string();
    const std::string b = outer.string();
    return a == b || a.starts_with(b + "/");
  };
  if (within(rootPath, targetPath) || within(targetPath, rootPath)) {
    outcome.failure = "the proxy would take the place of the backups";
    return outcome;
  }
  const FolderItemPtr work = parent->CreateUniquePrivateFolder("." + std::string(kName) + ".");
  if (!work) {
    outcome.failure = "cannot write beside the backup root";
    return outcome;
  }
  const fs::path workPath = work->NativePath();
  try {
    const fs::path scratch = workPath / ".scratch";
    fs::create_directory(scratch);
    int number = 0;
    for (const qrvDevicePtr& device : devices) {
      const FolderItemPtr folder = device ? device->BackupFolder() : nullptr;
      if (!folder) continue;
      ++number;
      const std::string identifier = Hex40("Proxy device " + std::to_string(number));
      const fs::path out = workPath / identifier;
      fs::create_directory(out);
      DeviceProxy proxy(out, scratch, number);
      if (device->IsEncrypted) {
        proxy.problems.push_back("Encrypted backup: nothing copied");
        WriteListing(out, proxy.problems);
        continue;
      }
      std::set<std::string> indexed;
      if (BackupDataAccess::OwnFile(folder, "Manifest.mbdb", "ProxyBackup")) {
        indexed = proxy.IndexedRecords(folder);
      }
      FolderItemPtr manifest;
      const int count = folder->Count();
      for (int i = 1; i <= count; ++i) {
        const FolderItemPtr entry = folder->Item(i);
        if (!entry) continue;
        const std::string name = entry->Name();
        const bool file = !entry->Alias() && !entry->Directory();
        // Written with the index, or (a data file) with its record.
        const bool writtenWithOther =
            file && (indexed.contains(name) ||
                     ((name == "Manifest.mbdb" || name == "Manifest.mbdx") && proxy.indexWritten) ||
                     CIEquals(Extension(name), ".mddata"));
        if (name == "Info.plist") {
          proxy.InfoList(entry, identifier);
        } else if (writtenWithOther) {
          continue;
        } else if (file && name == "Manifest.plist") {
          manifest = entry;  // written last: it lists the hashes of the rebuilt records
        } else if (file && name == "Status.plist") {
          proxy.OwnList(entry);
        } else if (file && CIEquals(Extension(name), ".mdbackup")) {
          proxy.InlineRecord(entry);
        } else if (file && CIEquals(Extension(name), ".mdinfo")) {
          proxy.InfoRecord(entry);
        } else {
          proxy.Other(entry);
        }
      }
      if (manifest) proxy.ManifestList(manifest);
      WriteListing(out, proxy.problems);
    }
    fs::remove_all(scratch);
    WriteListing(workPath, {});
    if (!Install(workPath, target)) throw IOException("cannot name the proxy " + target.string());
    // After an exchange the work folder's name holds the older proxy.
    fs::remove_all(workPath, error);
    outcome.folder = FolderItem::FromPath(target.string());
  } catch (const std::exception& e) {
    Logging::WriteFailure("! EXCEPTION Debug_makeProxyBackup", e);
    fs::remove_all(workPath, error);
    outcome.failure = e.what();
  }
  return outcome;
}

std::string ProxyBackup::WriteArchive(const FolderItemPtr& proxyFolder, const std::string& archiveFile) {
  if (!proxyFolder || !proxyFolder->Directory()) return "no proxy folder";
  // An archive held in memory has no file to scrub.
  if (archiveFile.empty()) return "the archive has no file";
  const FolderItemPtr partial = proxyFolder->Child(".Archive Proxy.db.partial");
  if (!partial) return "cannot write into the proxy folder";
  std::error_code error;
  fs::remove(partial->NativePath(), error);
  ProxyScrubber scrubber;
  // The archive's own texts under the short labels its readers know.
  scrubber.Label("message", "text", "Msg");
  scrubber.Label("note_bodies", "summary", "Sum");
  scrubber.Label("note_bodies", "title", "Tit");
  scrubber.Label("note_bodies", "data", "Dat");
  if (!scrubber.ScrubDatabase(FolderItem::FromPath(archiveFile), partial)) {
    return "the archive could not be scrubbed";
  }
  if (!partial->RenameReplacing("Archive Proxy.db")) {
    fs::remove(partial->NativePath(), error);
    return "cannot name the archive proxy";
  }
  return {};
}

}  // namespace qrv
