#include "backup/index/MbdbIndex.h"

#include <algorithm>
#include <string_view>

#include "backup/index/BackupDataAccess.h"
#include "backup/index/MbdbRecord.h"

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Strings.h"
#include "platform/xml/XmlCharacter.h"

namespace qrv::MbdbIndex {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

// The 20-byte digest that `name` spells in lower-case hexadecimal digits, as the index's names are
// written; nullopt for a name that spells none, which no entry can match.
std::optional<std::string> DigestOf(std::string_view name) {
  constexpr std::size_t kDigestSize = 20;
  if (name.size() != 2 * kDigestSize) {
    return std::nullopt;
  }
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string digest(kDigestSize, '\0');
  for (std::size_t i = 0; i < kDigestSize; ++i) {
    const int high = digit(name[2 * i]);
    const int low = digit(name[2 * i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    digest[i] = static_cast<char>(high << 4 | low);
  }
  return digest;
}

}  // namespace

std::string ReadField(BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  const std::int64_t size = stream.Length();
  if (start + 2 > size) {
    throw UnsupportedFormatException("Manifest.mbdb: text field length past the end");
  }
  stream.LittleEndian(false);
  const std::uint16_t length = stream.ReadUInt16();
  if (length == 0xFFFF) {
    return {};
  }
  if (stream.Position() + length > size) {
    stream.Position(start);
    throw UnsupportedFormatException("Manifest.mbdb: text field runs past the end");
  }
  return stream.Read(length);
}

std::string_view ReadField(std::string_view bytes, std::size_t& at) {
  if (at > bytes.size() || bytes.size() - at < 2) {
    throw UnsupportedFormatException("Manifest.mbdb: text field length past the end");
  }
  const auto length = static_cast<std::size_t>(ReadBigEndian(bytes, at, 2));
  if (length == 0xFFFF) {
    at += 2;
    return {};
  }
  if (bytes.size() - at - 2 < length) {
    throw UnsupportedFormatException("Manifest.mbdb: text field runs past the end");
  }
  const std::string_view field = bytes.substr(at + 2, length);
  at += 2 + length;
  return field;
}

std::string ReadAll(BinaryStream& stream, std::string_view name) {
  const std::int64_t length = stream.Length();
  if (length > kMaxManifestBytes) {
    throw IOException(std::string(name) + " is larger than " + std::to_string(kMaxManifestBytes >> 20) +
                      " MiB: no backup's index is");
  }
  stream.Position(0);
  std::string bytes = stream.Read(length);
  if (static_cast<std::int64_t>(bytes.size()) != length) {
    throw IOException(std::string(name) + " could not be read whole");
  }
  return bytes;
}

void AppendCleanText(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Printable ASCII, nearly every byte of a real index, stands for itself: taken as a run.
    std::size_t plain = i;
    while (plain < bytes.size() && static_cast<unsigned char>(bytes[plain]) - 0x20u < 0x5Fu) {
      ++plain;
    }
    out.append(bytes.substr(i, plain - i));
    i = plain;
    if (i == bytes.size()) {
      break;
    }
    const std::size_t length = Utf8SequenceLength(bytes, i);
    if (length == 0) {
      out += kReplacement;
      ++i;
    } else if (!XmlCanHold(bytes.substr(i, length))) {
      out += kReplacement;
      i += length;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
}

std::string CleanText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendCleanText(out, bytes);
  return out;
}

std::optional<Entry> Find(const FolderItemPtr& folder, const std::string& name) {
  bool refused = false;
  FolderItemPtr indexFile = BackupDataAccess::OwnFile(folder, "Manifest.mbdx", "MbdbIndex.Find", &refused);
  BinaryStreamPtr index = indexFile ? indexFile->OpenAsBinaryFile(false) : nullptr;
  if (!index) {
    throw IOException(refused ? "Manifest.mbdx is no file of the backup" : "cannot open Manifest.mbdx");
  }
  // Compared as bytes, over the whole index read at once: the quick pass looks several names up
  // in indexes of a hundred thousand entries. Read as the scan reads it, so an index past any
  // backup's size is refused here too, before it is read.
  const std::optional<std::string> digest = DigestOf(name);
  const std::string whole = ReadAll(*index, "Manifest.mbdx");
  const std::string_view entries =
      std::string_view(whole).substr(std::min(whole.size(), static_cast<std::size_t>(kIndexHeaderSize)));
  // A comparison costs far less than a turn of the other threads: they get one now and then.
  constexpr std::size_t kEntriesPerTurn = 4096;
  for (std::size_t at = 0; at + kIndexEntrySize <= entries.size(); at += kIndexEntrySize) {
    if ((at / kIndexEntrySize) % kEntriesPerTurn == kEntriesPerTurn - 1) {
      Application::YieldToNextThread();
    }
    if (!digest || entries.compare(at, digest->size(), *digest) != 0) {
      continue;
    }
    const auto offset = static_cast<std::int32_t>(ReadBigEndian(entries, at + digest->size(), 4));
    FolderItemPtr recordsFile =
        BackupDataAccess::OwnFile(folder, "Manifest.mbdb", "MbdbIndex.Find", &refused);
    BinaryStreamPtr records = recordsFile ? recordsFile->OpenAsBinaryFile(false) : nullptr;
    if (!records) {
      throw IOException(refused ? "Manifest.mbdb is no file of the backup" : "cannot open Manifest.mbdb");
    }
    const std::int64_t recordAt = static_cast<std::int64_t>(offset) + kRecordHeaderSize;
    if (offset < 0 || recordAt > records->Length()) {
      throw UnsupportedFormatException("Manifest.mbdx: record offset outside Manifest.mbdb");
    }
    records->Position(recordAt);
    Entry entry;
    entry.domain = CleanText(ReadField(*records));
    entry.path = CleanText(ReadField(*records));
    return entry;
  }
  return std::nullopt;
}

}  // namespace qrv::MbdbIndex
