#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xml/XmlDocument.h"

namespace qrv {

// Writes the XML property-list document of a bplist in binary form ("bplist00").
//
// Objects are numbered afresh on every write, in a table beside the document (the document is
// not touched), so writing the same document twice gives the same bytes. Members of one container
// take consecutive numbers, keys before values, and a nested container's members follow all
// members of its parent; the root is object 0. No two elements share an object.
//
// Integers are written as the format stores them: 1, 2 or 4 unsigned bytes up to 2^32-1, 8 bytes
// (two's complement) for negative values and values up to 2^63-1, 16 bytes up to 2^64-1.
// Raises UnsupportedFormatException for an integer, real or date element without text or with
// text that is no such value.
class bplistWriter {
public:
  explicit bplistWriter(const XmlDocument& document);
  std::string Write();

  // The highest object number, and the widths and table offset of the last write.
  std::int64_t objectcount = 0;
  std::int32_t dictrefsize = 0;
  std::int32_t tablerefsize = 0;
  std::int64_t tablestart = 0;

  static int Util_CalcBytesRequired(std::uint64_t value);
  static int Util_CalcWordsRequired(std::uint64_t value);

private:
  void Util_CountTotalNodes();
  // Writes object `number`, chosen by its element's name.
  void binarizeNode(std::size_t number);
  void WriteObjectHeader(int kind, std::uint64_t count);
  void Util_WriteIntegerBytes(std::uint64_t value, int width);
  // An ASCII string when every character is ASCII, else UTF-16 (counted in code units).
  void WriteText(const std::string& text);
  void WriteInteger(const std::string& text);
  void Tick();

  const XmlDocument& document_;
  std::string out_;
  // Object number to element, and to the element's children that are objects of their own.
  std::vector<XmlNodePtr> objects_;
  std::vector<std::vector<std::uint64_t>> members_;
  unsigned ticks_ = 0;
};

}  // namespace qrv
