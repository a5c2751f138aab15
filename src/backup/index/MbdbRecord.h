#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/BinaryStream.h"

namespace qrv {

// One whole record of "Manifest.mbdb": five text fields (MbdbIndex::ReadField), then the file's
// mode, inode, owner, group, three times, size, protection class and its named properties, every
// number big-endian. The reader of the file tree needs only the first four fields; the whole
// record is read and written for a backup built anew (the developer's proxy).
struct MbdbRecord {
  std::string domain;
  std::string path;
  std::string linkTarget;
  std::string dataHash;  // raw SHA-1 bytes of the file's content, or ""
  std::string encryptionKey;
  std::uint16_t mode = 0;
  std::uint64_t inode = 0;
  std::uint32_t userId = 0;
  std::uint32_t groupId = 0;
  std::uint32_t modified = 0;
  std::uint32_t accessed = 0;
  std::uint32_t created = 0;
  std::uint64_t size = 0;
  std::uint8_t protection = 0;
  std::vector<std::pair<std::string, std::string>> properties;  // at most 255

  bool IsFolder() const { return (mode & 0xF000) == 0x4000; }

  // Reads a record at the stream's position and leaves the stream after it. Raises
  // UnsupportedFormatException, with the stream left where it stood, when the record runs past
  // the end of the stream. Field texts come back as their bytes, not cleaned.
  static MbdbRecord Read(BinaryStream& stream);

  // The record's bytes, the exact inverse of Read: an empty text field is written as the empty
  // marker 0xFFFF. Raises UnsupportedFormatException for a field of 0xFFFF bytes or more, or
  // more than 255 properties, which the format cannot hold.
  std::string Bytes() const;

  bool operator==(const MbdbRecord&) const = default;
};

// Appends the low `bytes` bytes of `value`, most significant first, as every number of the file
// (the record's and the header's) is written.
void AppendBigEndian(std::string& out, std::uint64_t value, int bytes);
// The number AppendBigEndian wrote: `bytes` bytes of `in` from `at`, which the caller has checked
// are there.
std::uint64_t ReadBigEndian(std::string_view in, std::size_t at, int bytes);

}  // namespace qrv
