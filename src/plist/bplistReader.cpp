#include "plist/bplistReader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"
#include "plist/PlistCalendar.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

// Streams up to this size are read into memory at once; larger ones (backup records holding
// whole files, read with skipped data) are read object by object.
constexpr std::uint64_t kHoldLimit = 64ull << 20;

std::string NibbleText(int nibble) {
  std::string text(4, '0');
  for (int bit = 0; bit < 4; ++bit) {
    if (nibble & (8 >> bit)) {
      text[static_cast<std::size_t>(bit)] = '1';
    }
  }
  return text;
}

void Int128Text(__int128 value, std::string& text) {
  const bool negative = value < 0;
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  char digits[48];
  char* end = digits + sizeof digits;
  char* at = end;
  do {
    *--at = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) {
    *--at = '-';
  }
  text.assign(at, end);
}

}  // namespace

bplistReader::~bplistReader() = default;

bplistReader::bplistReader(BinaryStream& stream, bool skipdata) : stream_(stream), skipdata_(skipdata) {}

void bplistReader::Malformed(const char* what) { throw UnsupportedFormatException(what); }

void bplistReader::Tick() {
  if ((++ticks_ & 63u) == 0) {
    Application::YieldToNextThread();
  }
}

std::string_view bplistReader::Bytes(std::uint64_t offset, std::uint64_t count) {
  if (offset > length_ || count > length_ - offset) {
    Malformed("reaches past the end");
  }
  if (isHeld_) {
    return held_.substr(offset, count);
  }
  stream_.Position(static_cast<std::int64_t>(offset));
  scratch_ = stream_.Read(static_cast<std::int64_t>(count));
  if (scratch_.size() != count) {
    Malformed("short read");
  }
  return scratch_;
}

std::uint64_t bplistReader::Unsigned(std::uint64_t offset, int width) {
  std::string_view bytes = Bytes(offset, static_cast<std::uint64_t>(width));
  std::uint64_t value = 0;
  for (unsigned char c : bytes) {
    value = (value << 8) | c;
  }
  return value;
}

XmlDocumentPtr bplistReader::Read() {
  const std::int64_t saved = stream_.Position();
  const bool savedLittle = stream_.LittleEndian();
  struct Restore {
    BinaryStream& s;
    std::int64_t position;
    bool little;
    ~Restore() {
      if (!s.IsClosed()) {
        s.Position(position);
      }
      s.LittleEndian(little);
    }
  } restore{stream_, saved, savedLittle};

  const std::int64_t length = stream_.Length();
  length_ = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  if (stream_.IsMemory() && !stream_.IsClosed()) {
    held_ = stream_.Bytes();
    length_ = held_.size();
    isHeld_ = true;
  } else if (length_ <= kHoldLimit) {
    stream_.Position(0);
    whole_ = stream_.Read(length);
    if (whole_.size() != length_) {
      Malformed("short read");
    }
    held_ = whole_;
    isHeld_ = true;
  }

  parseTrailer();
  initxrefs();

  names_.plist = builder_.Name("plist");
  names_.dict = builder_.Name("dict");
  names_.array = builder_.Name("array");
  names_.key = builder_.Name("key");
  names_.string = builder_.Name("string");
  names_.integer = builder_.Name("integer");
  names_.real = builder_.Name("real");
  names_.date = builder_.Name("date");
  names_.data = builder_.Name("data");
  names_.yes = builder_.Name("true");
  names_.no = builder_.Name("false");
  builder_.Open(names_.plist);
  builder_.Attribute("version", "1.0");
  marks_.assign(static_cast<std::size_t>(objectcount), 0);
  // Every element comes from the top object or from a reference (a key is both a reference and
  // the element of the string it refers to), and one reference gives at most three elements (a
  // UID: a dictionary, its key and its number). Keyed archives refer to one UID from thousands of
  // places, so each place must be able to cost all three. Containers that several places share
  // are expanded at each of them; the budget keeps that growth linear in the input, and the cap
  // bounds it outright for large inputs. Beyond a small list, a document may not hold more than
  // one element per two bytes of the input: an element costs some hundred bytes, so six million
  // one-byte references to one string would otherwise cost gigabytes.
  const std::uint64_t references =
      static_cast<std::uint64_t>(objectcount) + length_ / static_cast<std::uint64_t>(dictrefsize);
  budget_ = std::min({3 * references + 16, kSmallListElements + length_ / 2, kMaxElements});
  parseObject(0, 0);
  builder_.Close();
  XmlDocumentPtr doc = builder_.Finish();
  doc->PreserveWhitespace(true);
  return doc;
}

void bplistReader::parseTrailer() {
  if (length_ < kTrailerBytes) {
    Malformed("no trailer");
  }
  const std::uint64_t at = length_ - kTrailerBytes;
  std::string_view t = Bytes(at, kTrailerBytes);
  tablerefsize = static_cast<unsigned char>(t[6]);
  dictrefsize = static_cast<unsigned char>(t[7]);
  objectcount = static_cast<std::int64_t>(Unsigned(at + 8, 8) & 0x7FFFFFFFFFFFFFFFull);
  tablestart = static_cast<std::int64_t>(Unsigned(at + 24, 8) & 0x7FFFFFFFFFFFFFFFull);
  if (tablerefsize < 1 || tablerefsize > 8 || dictrefsize < 1 || dictrefsize > 8) {
    Malformed("bad reference sizes");
  }
}

void bplistReader::initxrefs() {
  const auto count = static_cast<std::uint64_t>(objectcount);
  const auto start = static_cast<std::uint64_t>(tablestart);
  const auto width = static_cast<std::uint64_t>(tablerefsize);
  if (count == 0) {
    Malformed("no objects");
  }
  // The count is the trailer's word alone: before anything is sized by it, the list must have room
  // for it. The offset table lies between the objects and the trailer, and every object takes at
  // least one byte between the header and the table. Nor can a list of more than kMaxElements
  // objects be read: each object a list holds (writers write none that is not referred to) is an
  // element at least. A record file of a gigabyte whose trailer claims a billion objects is thus
  // refused at once, not after gigabytes were allocated for it.
  if (start < kHeaderBytes || start > length_ - kTrailerBytes) {
    Malformed("offset table out of range");
  }
  if (count > (length_ - kTrailerBytes - start) / width || count > start - kHeaderBytes ||
      count > kMaxElements) {
    Malformed("more objects than the list has room for");
  }
  // Every entry must name a place inside the stream. The table is read in pieces, so that a file
  // read piece by piece is not read one entry at a time; object offsets are read from it again
  // where they are needed, and nothing is kept per entry.
  constexpr std::uint64_t kPieceEntries = 8192;
  for (std::uint64_t first = 0; first < count; first += kPieceEntries) {
    const std::uint64_t entries = std::min(kPieceEntries, count - first);
    const std::string_view piece = Bytes(start + first * width, entries * width);
    for (std::uint64_t i = 0; i < entries; ++i) {
      std::uint64_t offset = 0;
      for (std::uint64_t b = 0; b < width; ++b) {
        offset = (offset << 8) | static_cast<unsigned char>(piece[i * width + b]);
      }
      if (offset >= length_) {
        Malformed("object offset out of range");
      }
      Tick();
    }
  }
}

std::uint64_t bplistReader::ObjectOffset(std::uint64_t number) {
  if (number >= static_cast<std::uint64_t>(objectcount)) {
    Malformed("reference beyond the object count");
  }
  return Unsigned(static_cast<std::uint64_t>(tablestart) + number * static_cast<std::uint64_t>(tablerefsize),
                  tablerefsize);
}

std::uint64_t bplistReader::ByteLimit() const {
  const std::uint64_t read = length_ - std::min(skippedBytes_, length_);
  return kSmallListBytes + kExpansion * read;
}

void bplistReader::Spend(std::uint64_t textBytes) {
  if (budget_ == 0) {
    Malformed("more elements than the input can hold");
  }
  --budget_;
  expandedBytes_ += kElementBytes + textBytes;
  if (expandedBytes_ > ByteLimit()) {
    Malformed("expands to more bytes than the input can hold");
  }
}

void bplistReader::Open(XmlTreeBuilder::NameId name) {
  Spend();
  builder_.Open(name);
}

void bplistReader::Close() { builder_.Close(); }

void bplistReader::Leaf(XmlTreeBuilder::NameId name, std::string_view text) {
  Spend(text.size());
  builder_.Leaf(name, text);
}

void bplistReader::parseObject(std::uint64_t number, int depth) {
  const std::uint64_t offset = ObjectOffset(number);
  const auto marker = static_cast<std::uint8_t>(Bytes(offset, 1)[0]);
  const int high = marker >> 4;
  const int low = marker & 0x0F;
  switch (high) {
    case 0x0:
      Leaf(low == 0x8 ? names_.no : names_.yes, {});
      return;
    case 0x1:
      TextLeaf(number, names_.integer);
      return;
    case 0x2:
      TextLeaf(number, names_.real);
      return;
    case 0x3:
      TextLeaf(number, names_.date);
      return;
    case 0x4:
      Readdata(number, offset, marker);
      return;
    case 0x5:
    case 0x6:
      TextLeaf(number, names_.string);
      return;
    case 0x8:
      readUID(offset, low);
      return;
    case 0xA:
    case 0xD: {
      if (depth >= kMaxNesting) {
        Malformed("nested too deeply");
      }
      if (marks_[number] & kOnPath) {
        Malformed("a container holds itself");
      }
      marks_[number] |= kOnPath;
      if (high == 0xA) {
        readarray(offset, marker, depth + 1);
      } else {
        readdict(offset, marker, depth + 1);
      }
      marks_[number] &= static_cast<std::uint8_t>(~kOnPath);
      return;
    }
    default:
      Leaf(names_.string, "hlvBPlistClass: Unimplemented Node Type (" + NibbleText(high) + ")");
  }
}

std::uint64_t bplistReader::ReadCount(std::uint64_t offset, std::uint8_t marker,
                                      std::uint64_t& contentStart) {
  const int low = marker & 0x0F;
  if (low != 0x0F) {
    contentStart = offset + 1;
    return static_cast<std::uint64_t>(low);
  }
  // An integer object follows the marker: 1, 2, 4 or 8 bytes.
  const auto intMarker = static_cast<std::uint8_t>(Bytes(offset + 1, 1)[0]);
  if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3) {
    Malformed("bad count");
  }
  const int width = 1 << (intMarker & 0x0F);
  const std::uint64_t count = Unsigned(offset + 2, width);
  contentStart = offset + 2 + static_cast<std::uint64_t>(width);
  if (count > length_) {
    Malformed("count beyond the stream");
  }
  return count;
}

void bplistReader::readint(std::uint64_t offset, int low) {
  if (low > 4) {
    Malformed("integer too wide");
  }
  const int width = 1 << low;
  __int128 value = 0;
  if (width <= 4) {
    value = static_cast<__int128>(Unsigned(offset + 1, width));
  } else if (width == 8) {
    value = static_cast<std::int64_t>(Unsigned(offset + 1, 8));  // two's complement
  } else {
    const std::uint64_t hi = Unsigned(offset + 1, 8);
    const std::uint64_t lo = Unsigned(offset + 9, 8);
    value = static_cast<__int128>((static_cast<unsigned __int128>(hi) << 64) | lo);
  }
  Int128Text(value, text_);
}

void bplistReader::readUID(std::uint64_t offset, int low) {
  if (low > 7) {
    Malformed("UID too wide");
  }
  const std::uint64_t value = Unsigned(offset + 1, low + 1);
  Open(names_.dict);
  Leaf(names_.key, "CF$UID");
  Leaf(names_.integer, std::to_string(value));
  Close();
}

void bplistReader::readreal(std::uint64_t offset, int low) {
  double value = 0;
  if (low == 2) {
    value = std::bit_cast<float>(static_cast<std::uint32_t>(Unsigned(offset + 1, 4)));
  } else if (low == 3) {
    value = std::bit_cast<double>(Unsigned(offset + 1, 8));
  } else if (low > 4) {
    Malformed("real too wide");
  } else {
    Bytes(offset + 1, static_cast<std::uint64_t>(1) << low);
  }
  // Str writes the shortest text that reads back as the same value; negative zero keeps its sign.
  text_ = value == 0 && std::signbit(value) ? std::string("-0.0") : Str(value);
}

void bplistReader::readdate(std::uint64_t offset) {
  const double seconds = std::bit_cast<double>(Unsigned(offset + 1, 8));
  // A date text holds a four-digit year: years 0 to 9999, from 0000-01-01T00:00:00Z (seconds
  // -63145526400) to 9999-12-31T23:59:59Z. Year 0, the year before year 1, holds the "distant
  // past" (0000-12-30) that lists write for a date never set.
  if (!std::isfinite(seconds) || seconds < -63145526400.0 || seconds >= 252423993600.0) {
    Malformed("date out of range (years 0 to 9999)");
  }
  const auto whole = static_cast<std::int64_t>(std::floor(seconds));
  PlistCalendar::TextInto(PlistCalendar::FieldsOf(whole), text_);
}

void bplistReader::Readdata(std::uint64_t number, std::uint64_t offset, std::uint8_t marker) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  if (start > length_ || count > length_ - start) {
    Malformed("data past the end");
  }
  DataLoc = std::to_string(start) + "/" + std::to_string(count);
  if (skipdata_ && !(marks_[number] & (kMet | kShared))) {
    // Bytes that are only pointed at: they give the document nothing, and what the rest of the
    // list may expand to is measured without them.
    skippedBytes_ += count;
  }
  const XmlTreeBuilder::NameId name = skipdata_ ? names_.string : names_.data;
  if (marks_[number] & kShared) {
    SharedLeaf(number, name);
    return;
  }
  if (skipdata_) {
    text_ = DataLoc + "/hlvBPlistClass: SkipData flag Set. Position and Length given.";
  } else {
    EncodeBase64Lines(Bytes(start, count), text_);
  }
  TextLeafOf(number, name);
}

void bplistReader::readstring(std::uint64_t offset, std::uint8_t marker) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  EscapeForKeyTextFromLatin1(Bytes(start, count), text_);
}

void bplistReader::readunicode(std::uint64_t offset, std::uint8_t marker) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  if (count > length_ / 2) {
    Malformed("string past the end");
  }
  // Surrogate pairs join into one character; a lone surrogate becomes U+FFFD. Held in the escaped
  // form, as an ASCII string is: every reader of the document takes a text as escaped, and a
  // UTF-16 text holding an escape's text ("Caf\u00E9 &lt;3") would otherwise read as the character.
  text_ = ConvertFromUTF16BE(Bytes(start, count * 2));
  if (KeyTextNeedsEscaping(text_)) text_ = EscapeForKeyText(text_);
}

void bplistReader::readarray(std::uint64_t offset, std::uint8_t marker, int depth) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  const auto width = static_cast<std::uint64_t>(dictrefsize);
  if (count > (length_ - std::min(start, length_)) / width) {
    Malformed("array past the end");
  }
  // Its members alone would exceed what the list may expand to: refused before they are read.
  if (count > budget_ || count > (ByteLimit() - std::min(ByteLimit(), expandedBytes_)) / kElementBytes) {
    Malformed("more elements than the input can hold");
  }
  Open(names_.array);
  for (std::uint64_t i = 0; i < count; ++i) {
    parseObject(Unsigned(start + i * width, dictrefsize), depth);
    Tick();
  }
  Close();
}

void bplistReader::readdict(std::uint64_t offset, std::uint8_t marker, int depth) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  const auto width = static_cast<std::uint64_t>(dictrefsize);
  if (count > (length_ - std::min(start, length_)) / width / 2) {
    Malformed("dictionary past the end");
  }
  if (count > budget_ / 2 ||
      count > (ByteLimit() - std::min(ByteLimit(), expandedBytes_)) / kElementBytes / 2) {
    Malformed("more elements than the input can hold");
  }
  // Each key object may stand once in a dictionary: marked on the way in, unmarked on the way
  // out, so the check needs no memory of its own.
  const auto keyAt = [&](std::uint64_t i) { return Unsigned(start + i * width, dictrefsize); };
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t key = keyAt(i);
    if (key >= static_cast<std::uint64_t>(objectcount)) {
      Malformed("reference beyond the object count");
    }
    if (marks_[key] & kInThisDict) {
      Malformed("a key reference occurs twice in one dictionary");
    }
    marks_[key] |= kInThisDict;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    marks_[keyAt(i)] &= static_cast<std::uint8_t>(~kInThisDict);
  }
  Open(names_.dict);
  for (std::uint64_t i = 0; i < count; ++i) {
    // A key carries the text of the object it refers to, escaped as that string is.
    TextLeaf(keyAt(i), names_.key);
    parseObject(Unsigned(start + (count + i) * width, dictrefsize), depth);
    Tick();
  }
  Close();
}

void bplistReader::TextLeaf(std::uint64_t number, XmlTreeBuilder::NameId name) {
  const std::uint64_t offset = ObjectOffset(number);
  if (marks_[number] & kShared) {
    SharedLeaf(number, name);
    return;
  }
  const auto marker = static_cast<std::uint8_t>(Bytes(offset, 1)[0]);
  switch (marker >> 4) {
    case 0x0:
      text_.clear();
      break;  // a Boolean as a key has no text
    case 0x1:
      readint(offset, marker & 0x0F);
      break;
    case 0x2:
      readreal(offset, marker & 0x0F);
      break;
    case 0x3:
      readdate(offset);
      break;
    case 0x5:
      readstring(offset, marker);
      break;
    case 0x6:
      readunicode(offset, marker);
      break;
    default:
      Malformed("a dictionary key that is no text");
  }
  TextLeafOf(number, name);
}

void bplistReader::TextLeafOf(std::uint64_t number, XmlTreeBuilder::NameId name) {
  std::uint8_t& mark = marks_[number];
  if (mark & kMet) {
    // Met before: from now on every element of this object shares one copy of its text, so a
    // value that many places refer to is neither read nor held again (and cannot make the
    // document larger than the elements it may have, whatever its size).
    shared_.emplace(number, Shared{builder_.Share(text_), text_.size()});
    mark |= kShared;
    SharedLeaf(number, name);
    return;
  }
  mark |= kMet;
  Leaf(name, text_);
}

void bplistReader::SharedLeaf(std::uint64_t number, XmlTreeBuilder::NameId name) {
  const Shared& shared = shared_.at(number);
  // A shared text costs no memory again, but every element of it is a copy in the XML form.
  Spend(shared.bytes);
  builder_.Leaf(name, shared.text);
}

}  // namespace qrv
