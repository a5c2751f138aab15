#pragma once

#include <cstdint>
#include <string>

#include "backup/index/MbdbRecord.h"
#include "platform/files/FolderItem.h"

namespace qrv {

// Builds the two index files of a hashed-name backup from its records, the inverse of what the
// file tree's scan reads (MbdbIndex, ListFileTree::ScanMBDB):
// - "Manifest.mbdb": "mbdb" 5 0, then each record (MbdbRecord::Bytes) in the order added;
// - "Manifest.mbdx": "mbdx" 2 0, the count (32 bits), then per record its 26-byte entry: the
//   SHA-1 of domain + "-" + path (which names the record's data file), the offset of its record
//   counted after the 6-byte header (32 bits), and its mode (16 bits); all big-endian.
class MbdbWriter {
public:
  // Adds a record. Raises UnsupportedFormatException when the record cannot be written (see
  // MbdbRecord::Bytes) or would start beyond the offsets the index can give (2^31 - 1); nothing
  // is added then.
  void Add(const MbdbRecord& record);

  const std::string& RecordsBytes() const { return records_; }
  std::string IndexBytes() const;
  std::uint32_t Count() const { return count_; }

  // The name a record's data file has in the backup folder: the lower-case hexadecimal SHA-1 of
  // domain + "-" + path.
  static std::string DataFileName(const std::string& domain, const std::string& path);

  // Writes "Manifest.mbdb" and "Manifest.mbdx" as new files of `folder`. Raises IOException when
  // either exists already or cannot be written whole; a file half written is removed.
  void Write(const FolderItemPtr& folder) const;

  static constexpr std::int64_t kHeaderSize = 6;

private:
  std::string records_ = std::string("mbdb\x05\x00", kHeaderSize);
  std::string entries_;
  std::uint32_t count_ = 0;
};

}  // namespace qrv
