/*
 * Converts one record between its stored bytes and its struct. Read and Bytes walk the same fixed
 * sequence of fields, so a change of order or width in one must be made in the other. Texts pass
 * through MbdbIndex::ReadField on the way in and AppendField on the way out, numbers through
 * Number and AppendBigEndian. A stream that ends early, or a text or property list too long for
 * the layout, raises UnsupportedFormatException.
 */
#include "backup/index/MbdbRecord.h"

#include "backup/index/MbdbIndex.h"
#include "platform/runtime/Exceptions.h"

namespace qrv {

// 258 in two bytes gives 0x01, then 0x02. Bits above the requested width are dropped silently, so
// range checks belong to the caller.
void AppendBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t ReadBigEndian(std::string_view in, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  // Without the unsigned cast, a byte such as 0xFF could sign-extend and set every higher bit of
  // the value.
  for (int i = 0; i < bytes; ++i) value = value << 8 | static_cast<unsigned char>(in[at + i]);
  return value;
}

namespace {

void AppendField(std::string& out, const std::string& text) {
  // 0xFFFF is the empty marker, so no field can be that long.
  if (text.size() >= 0xFFFF) {
    throw UnsupportedFormatException("Manifest.mbdb: a text field of " + std::to_string(text.size()) +
                                     " bytes does not fit");
  }
  if (text.empty()) {
    out += "\xFF\xFF";
    return;
  }
  AppendBigEndian(out, text.size(), 2);
  out += text;
}

// A number of `bytes` bytes, or the format exception when the stream ends first.
std::uint64_t Number(BinaryStream& stream, int bytes) {
  // Checked before the first byte is taken, so a number is never read in part.
  if (stream.Position() + bytes > stream.Length()) {
    throw UnsupportedFormatException("Manifest.mbdb: record ends inside a number");
  }
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | stream.ReadUInt8();
  return value;
}

}  // namespace

MbdbRecord MbdbRecord::Read(BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  try {
    MbdbRecord record;
    record.domain = MbdbIndex::ReadField(stream);
    record.path = MbdbIndex::ReadField(stream);
    record.linkTarget = MbdbIndex::ReadField(stream);
    record.dataHash = MbdbIndex::ReadField(stream);
    record.encryptionKey = MbdbIndex::ReadField(stream);
    record.mode = static_cast<std::uint16_t>(Number(stream, 2));
    record.inode = Number(stream, 8);
    record.userId = static_cast<std::uint32_t>(Number(stream, 4));
    record.groupId = static_cast<std::uint32_t>(Number(stream, 4));
    record.modified = static_cast<std::uint32_t>(Number(stream, 4));
    record.accessed = static_cast<std::uint32_t>(Number(stream, 4));
    record.created = static_cast<std::uint32_t>(Number(stream, 4));
    record.size = Number(stream, 8);
    record.protection = static_cast<std::uint8_t>(Number(stream, 1));
    const auto count = static_cast<int>(Number(stream, 1));
    for (int i = 0; i < count; ++i) {
      std::string name = MbdbIndex::ReadField(stream);
      std::string value = MbdbIndex::ReadField(stream);
      record.properties.emplace_back(std::move(name), std::move(value));
    }
    return record;
  } catch (const UnsupportedFormatException&) {
    // A failing ReadField goes back only to the start of its own field, so the whole record is
    // rewound here.
    stream.Position(start);
    throw;
  }
}

std::string MbdbRecord::Bytes() const {
  // The count is written as one byte: 256 would go out as 0, and a reader would take the
  // properties for the next record.
  if (properties.size() > 0xFF) {
    throw UnsupportedFormatException("Manifest.mbdb: more than 255 properties in one record");
  }
  std::string out;
  for (const std::string* field : {&domain, &path, &linkTarget, &dataHash, &encryptionKey}) {
    AppendField(out, *field);
  }
  AppendBigEndian(out, mode, 2);
  AppendBigEndian(out, inode, 8);
  AppendBigEndian(out, userId, 4);
  AppendBigEndian(out, groupId, 4);
  AppendBigEndian(out, modified, 4);
  AppendBigEndian(out, accessed, 4);
  AppendBigEndian(out, created, 4);
  AppendBigEndian(out, size, 8);
  AppendBigEndian(out, protection, 1);
  AppendBigEndian(out, properties.size(), 1);
  for (const auto& [name, value] : properties) {
    AppendField(out, name);
    AppendField(out, value);
  }
  return out;
}

}  // namespace qrv
