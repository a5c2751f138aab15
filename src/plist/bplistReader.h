#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/BinaryStream.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlTreeBuilder.h"

namespace qrv {

// Reads one binary property list ("bplist00") from a stream into a new XML property-list document.
// Input is untrusted: every count, offset, offset-table entry and object reference is checked
// against the stream's length, the object count the trailer claims must fit in the list (an
// offset-table entry and an object byte each, at most kMaxElements) before anything is sized by it,
// nesting is bounded, a container that contains itself is refused, and the document may hold no
// more elements than three per object and reference of the input, no more than kSmallListElements
// and one per two bytes of the input, and never more than kMaxElements (objects are expanded at
// every reference, so shared containers cannot blow up the output). What the document holds is
// bound in bytes as well: its texts and elements together (kElementBytes each, about what an
// element costs in the XML form) come to no more than kSmallListBytes and kExpansion bytes per byte
// of the input that is read (the bytes of data values read with skipped data are not), so that a
// small list that refers to one long string from thousands of places, which costs little memory
// here, never becomes a document of hundreds of megabytes when it is saved, copied or shown.
// Any fault raises UnsupportedFormatException. The stream's position is left where it was.
//
// A memory stream is read where it lies; a file of up to 64 MB is read into memory at once;
// larger ones (records holding whole files, read with skipped data) are read piece by piece.
// The elements go straight into the document's tree, each text exactly as it reads (a string
// may hold characters that XML text cannot carry).
class bplistReader {
public:
  // Nesting of arrays and dictionaries beyond this is refused (the XML form of a deeper list
  // could not be read back).
  static constexpr int kMaxNesting = 200;
  // No list is read into more elements than this (some hundred bytes each), whatever its size:
  // far beyond any list a backup holds, and a bound on what a hostile one can make us allocate.
  static constexpr std::uint64_t kMaxElements = std::uint64_t{1} << 24;
  // Up to this many elements a list may hold three per reference (keyed archives refer to one UID
  // from everywhere); beyond it, one more per two bytes of the input, so what a list expands to
  // stays in proportion to its size.
  static constexpr std::uint64_t kSmallListElements = std::uint64_t{1} << 16;
  // What one element adds to the expanded size besides its text: its tags in the XML form.
  static constexpr std::uint64_t kElementBytes = 16;
  // Any list may expand to this many bytes, whatever its size.
  static constexpr std::uint64_t kSmallListBytes = std::uint64_t{4} << 20;
  // Beyond it, a list expands to at most this many bytes per byte of its input: far above what
  // real lists do (a keyed archive's reference to a shared UID, one byte, is some fifty in XML).
  static constexpr std::uint64_t kExpansion = 64;
  // The header ("bplist00") before the objects, and the trailer after the offset table.
  static constexpr std::uint64_t kHeaderBytes = 8;
  static constexpr std::uint64_t kTrailerBytes = 32;

  // The stream is read in place when it is in memory: it must not be written to while Read runs.
  bplistReader(BinaryStream& stream, bool skipdata);
  ~bplistReader();
  bplistReader(const bplistReader&) = delete;
  bplistReader& operator=(const bplistReader&) = delete;
  // Once per reader.
  XmlDocumentPtr Read();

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
  // Where object `number` starts.
  std::uint64_t ObjectOffset(std::uint64_t number);
  // Reads object `number` into the document.
  void parseObject(std::uint64_t number, int depth);
  // The count of a data, string, array or dictionary object and where its content starts.
  std::uint64_t ReadCount(std::uint64_t offset, std::uint8_t marker, std::uint64_t& contentStart);
  // Elements, counted against the budget; and their bytes (`textBytes` of text).
  void Spend(std::uint64_t textBytes = 0);
  // The expanded size the document may reach.
  std::uint64_t ByteLimit() const;
  void Open(XmlTreeBuilder::NameId name);
  void Close();
  void Leaf(XmlTreeBuilder::NameId name, std::string_view text);
  // The element of a text object (integer, real, date or string; a Boolean gives an empty text)
  // named `name`. The text of an object met for the second time is shared by all its elements.
  void TextLeaf(std::uint64_t number, XmlTreeBuilder::NameId name);
  // The element of object `number` with text_ as its text, shared from the second time on.
  void TextLeafOf(std::uint64_t number, XmlTreeBuilder::NameId name);
  // The element of an object whose text is shared already.
  void SharedLeaf(std::uint64_t number, XmlTreeBuilder::NameId name);
  // The texts of the scalar kinds, into text_; strings (ASCII and UTF-16) in escaped form.
  void readint(std::uint64_t offset, int lowNibble);
  void readreal(std::uint64_t offset, int lowNibble);
  void readdate(std::uint64_t offset);
  void readstring(std::uint64_t offset, std::uint8_t marker);
  void readunicode(std::uint64_t offset, std::uint8_t marker);
  void readUID(std::uint64_t offset, int lowNibble);
  void Readdata(std::uint64_t number, std::uint64_t offset, std::uint8_t marker);
  void readarray(std::uint64_t offset, std::uint8_t marker, int depth);
  void readdict(std::uint64_t offset, std::uint8_t marker, int depth);
  void Tick();

  BinaryStream& stream_;
  bool skipdata_;
  std::uint64_t length_ = 0;
  std::string whole_;      // a file's bytes, when it is small enough to hold
  std::string_view held_;  // all the bytes, when they are in memory
  bool isHeld_ = false;
  std::string scratch_;
  std::string text_;
  XmlTreeBuilder builder_;  // the document being made
  struct Names {
    XmlTreeBuilder::NameId plist, dict, array, key, string, integer, real, date, data, yes, no;
  } names_{};
  // Per object: kOnPath while a container is being read (to refuse one inside itself), kMet
  // once its text was read, kShared once that text is in shared_, kInThisDict while the keys
  // of one dictionary are checked.
  enum Mark : std::uint8_t { kOnPath = 1, kMet = 2, kShared = 4, kInThisDict = 8 };
  std::vector<std::uint8_t> marks_;
  struct Shared {
    XmlTreeBuilder::SharedText text;
    std::uint64_t bytes = 0;
  };
  std::unordered_map<std::uint64_t, Shared> shared_;
  std::uint64_t budget_ = 0;         // elements the document may still receive
  std::uint64_t expandedBytes_ = 0;  // texts and elements so far (kElementBytes each)
  std::uint64_t skippedBytes_ = 0;   // bytes of the data values recorded instead of read
  unsigned ticks_ = 0;
};

}  // namespace qrv
