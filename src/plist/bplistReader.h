#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/BinaryStream.h"
#include "platform/xml/XmlDocument.h"

namespace qrv {

// Reads one binary property list ("bplist00") from a stream into a new XML property-list
// document. Input is untrusted: every count, offset, offset-table entry and object reference is
// checked against the stream's length, nesting is bounded, a container that contains itself is
// refused, and the document may hold no more elements than the input has objects and references
// (objects are expanded at every reference, so shared containers cannot blow up the output).
// Any fault raises UnsupportedFormatException. The stream's position is left where it was.
//
// Streams up to 64 MB are read into memory first; larger ones (records holding whole files,
// read with skipped data) are read piece by piece. The elements are written as XML text and
// parsed in one go, about twice as fast as making the nodes one by one; when the
// parser refuses the text (a string holding a control character that XML cannot carry, a text
// beyond the parser's size limit), the list is read again straight into nodes.
class bplistReader {
public:
  // Nesting of arrays and dictionaries beyond this is refused (the XML form of a deeper list
  // could not be read back).
  static constexpr int kMaxNesting = 200;

  bplistReader(BinaryStream& stream, bool skipdata);
  ~bplistReader();
  bplistReader(const bplistReader&) = delete;
  bplistReader& operator=(const bplistReader&) = delete;
  XmlDocumentPtr Read();

  class Sink;

  // The trailer as read.
  std::int32_t tablerefsize = 0;
  std::int32_t dictrefsize = 0;
  std::int64_t objectcount = 0;
  std::int64_t tablestart = 0;
  // "offset/length" of the data object read last ("" when there was none).
  std::string DataLoc;

private:
  [[noreturn]] static void Malformed(const char* what);
  // `count` bytes at `offset`, all inside the stream; raises otherwise.
  std::string_view Bytes(std::uint64_t offset, std::uint64_t count);
  std::uint64_t Unsigned(std::uint64_t offset, int width);
  void parseTrailer();
  void initxrefs();
  // Reads the list from object 0 into `sink`.
  void ParseAll(Sink& sink);
  // Reads object `number` and hands its element to the sink.
  void parseObject(std::uint64_t number, int depth);
  // The count of a data, string, array or dictionary object and where its content starts.
  std::uint64_t ReadCount(std::uint64_t offset, std::uint8_t marker, std::uint64_t& contentStart);
  // Elements, counted against the budget.
  void Spend();
  void Open(const char* name);
  void Close();
  void Leaf(const char* name, std::string_view text);
  // The texts of the scalar kinds.
  std::string readint(std::uint64_t offset, int lowNibble);
  std::string readreal(std::uint64_t offset, int lowNibble);
  std::string readdate(std::uint64_t offset);
  // The text in escaped form, valid until the next call.
  const std::string& readstring(std::uint64_t offset, std::uint8_t marker);
  std::string readunicode(std::uint64_t offset, std::uint8_t marker);
  void readUID(std::uint64_t offset, int lowNibble);
  void Readdata(std::uint64_t offset, std::uint8_t marker);
  void readarray(std::uint64_t offset, std::uint8_t marker, int depth);
  void readdict(std::uint64_t offset, std::uint8_t marker, int depth);
  // The text of the key that object `number` stands for.
  const std::string& AsKey(std::uint64_t number);
  void Tick();

  BinaryStream& stream_;
  bool skipdata_;
  std::uint64_t length_ = 0;
  std::string whole_;      // the stream's bytes, when it is small enough to hold
  bool held_ = false;
  std::string scratch_;
  std::string text_;
  XmlDocumentPtr doc_;
  Sink* sink_ = nullptr;
  std::vector<std::uint64_t> offsets_;
  std::vector<std::uint8_t> onPath_;  // objects being read, to refuse a container in itself
  std::uint64_t budget_ = 0;          // elements the document may still receive
  std::vector<std::uint32_t> keySlot_;  // object number to 1 + its place in keyTexts_, 0: not read
  std::vector<std::string> keyTexts_;
  unsigned ticks_ = 0;
};

}  // namespace qrv
