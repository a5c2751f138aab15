#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/BinaryStream.h"
#include "platform/files/FolderItem.h"

namespace qrv::MbdbIndex {

// "Manifest.mbdx": a 10-byte header (magic, version, count), then 26-byte entries.
inline constexpr std::int64_t kIndexHeaderSize = 10;
inline constexpr std::int64_t kIndexEntrySize = 26;
// "Manifest.mbdb": the record of an entry starts this many bytes after the entry's offset.
inline constexpr std::int64_t kRecordHeaderSize = 6;

// Reads one text field of "Manifest.mbdb" at the stream's position: a big-endian 16-bit length,
// then that many bytes. 0xFFFF stands for the empty field and has no bytes after it; every other
// length counts unsigned. Raises UnsupportedFormatException, with the stream left where it
// stood, when the length or the bytes run past the end of the stream.
std::string ReadField(BinaryStream& stream);
// The same field read from `bytes` at `at`, which is moved past it; the bytes are given where they
// lie. Raises as the stream's form does, with `at` left where it stood.
std::string_view ReadField(std::string_view bytes, std::size_t& at);

// The most bytes of "Manifest.mbdx" or "Manifest.mbdb" that a scan reads into memory: a backup of
// a hundred thousand files has some twenty megabytes of records, and a file past this bound is no
// index of a phone's backup.
inline constexpr std::int64_t kMaxManifestBytes = std::int64_t{1} << 30;
// The whole of `stream`, from its start; `name` names it in the IOException raised for a file
// larger than kMaxManifestBytes or one that cannot be read.
std::string ReadAll(BinaryStream& stream, std::string_view name);

// Bytes from a backup (its index, a record's path, a file name) made fit for an XML document:
// every byte that starts no valid UTF-8 sequence (lone surrogates included) and every character
// that XML 1.0 cannot hold (the control characters but tab, line feed and carriage return, and
// U+FFFE and U+FFFF) becomes U+FFFD. Text XML can hold comes back unchanged.
std::string CleanText(std::string_view bytes);
// CleanText(bytes) appended to `out`.
void AppendCleanText(std::string& out, std::string_view bytes);

// A file's domain and path as "Manifest.mbdb" records them.
struct Entry {
  std::string domain;
  std::string path;
};

// Looks the hashed file name `name` up in "Manifest.mbdx" of `folder` and reads the domain and
// path of its record in "Manifest.mbdb". nullopt when the index lists no such name (a truncated
// last entry ends the scan). Raises IOException when either file cannot be opened and, before
// reading it, when "Manifest.mbdx" is larger than kMaxManifestBytes (ReadAll); and
// UnsupportedFormatException when the record the index points to lies outside "Manifest.mbdb".
// Yields to the other threads now and then while it compares.
std::optional<Entry> Find(const FolderItemPtr& folder, const std::string& name);

}  // namespace qrv::MbdbIndex
