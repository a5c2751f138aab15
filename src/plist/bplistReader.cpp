#include "plist/bplistReader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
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

std::string Int128Text(__int128 value) {
  if (value == 0) {
    return "0";
  }
  bool negative = value < 0;
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  std::string digits;
  while (magnitude != 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  }
  return negative ? "-" + digits : digits;
}

// ASCII strings are taken byte for byte and held in escaped form; a byte above 0x7F (not
// ASCII, so not written by a sound writer) is read as Latin-1 so that the document always holds
// valid UTF-8. One pass, into a buffer that is reused.
void EscapedAsciiText(std::string_view bytes, std::string& text) {
  text.clear();
  text.reserve(bytes.size());
  for (unsigned char c : bytes) {
    switch (c) {
      case '\'': text += "&apos;"; break;
      case '"': text += "&quot;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      default:
        if (c < 0x80) {
          text.push_back(static_cast<char>(c));
        } else {
          text.push_back(static_cast<char>(0xC0 | (c >> 6)));
          text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
  }
}

}  // namespace

// Where the elements go. The reader writes XML text, which the XML parser turns into a document
// much faster than nodes are made one by one; a text the parser refuses (a control character in
// a string, which XML cannot hold) is read again straight into nodes.
class bplistReader::Sink {
public:
  virtual ~Sink() = default;
  virtual void Open(const char* name) = 0;
  virtual void Close() = 0;
  virtual void Leaf(const char* name, std::string_view text) = 0;
};

namespace {

class TextSink : public bplistReader::Sink {
public:
  explicit TextSink(std::string& out) : out_(out) {}
  void Open(const char* name) override {
    names_.push_back(name);
    out_ += '<';
    out_ += name;
    out_ += '>';
  }
  void Close() override {
    out_ += "</";
    out_ += names_.back();
    out_ += '>';
    names_.pop_back();
  }
  void Leaf(const char* name, std::string_view text) override {
    out_ += '<';
    out_ += name;
    if (text.empty()) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    std::size_t run = 0;  // copy runs of plain characters at once
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char* escaped = nullptr;
      switch (text[i]) {
        case '&': escaped = "&amp;"; break;
        case '<': escaped = "&lt;"; break;
        case '>': escaped = "&gt;"; break;
        case '\r': escaped = "&#13;"; break;  // a parser would turn a plain CR into LF
        default: continue;
      }
      out_.append(text.data() + run, i - run);
      out_ += escaped;
      run = i + 1;
    }
    out_.append(text.data() + run, text.size() - run);
    out_ += "</";
    out_ += name;
    out_ += '>';
  }

private:
  std::string& out_;
  std::vector<const char*> names_;
};

class DomSink : public bplistReader::Sink {
public:
  DomSink(XmlDocument& doc, const XmlNodePtr& root) : doc_(doc) { open_.push_back(root); }
  void Open(const char* name) override {
    // Put in place before it gets children: linking an empty element costs the same at any depth.
    open_.push_back(open_.back()->AppendChild(doc_.CreateElement(name)));
  }
  void Close() override { open_.pop_back(); }
  void Leaf(const char* name, std::string_view text) override {
    XmlNodePtr element = open_.back()->AppendChild(doc_.CreateElement(name));
    if (!text.empty()) {
      element->Value(std::string(text));
    }
  }

private:
  XmlDocument& doc_;
  std::vector<XmlNodePtr> open_;
};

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
  if (held_) {
    return std::string_view(whole_).substr(offset, count);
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
  if (length_ <= kHoldLimit) {
    stream_.Position(0);
    whole_ = stream_.Read(length);
    if (whole_.size() != length_) {
      Malformed("short read");
    }
    held_ = true;
  }

  parseTrailer();
  initxrefs();

  doc_ = std::make_shared<XmlDocument>();
  doc_->PreserveWhitespace(true);
  std::string text = "<plist version=\"1.0\">";
  text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length_ * 2, 1ull << 30)));
  TextSink textSink(text);
  ParseAll(textSink);
  text += "</plist>";
  try {
    doc_->LoadXml(text);
  } catch (const XmlException&) {
    text.clear();
    text.shrink_to_fit();
    doc_ = std::make_shared<XmlDocument>();
    doc_->PreserveWhitespace(true);
    XmlNodePtr plist = doc_->CreateElement("plist");
    plist->SetAttribute("version", "1.0");
    doc_->AppendChild(plist);
    DomSink domSink(*doc_, plist);
    ParseAll(domSink);
  }
  whole_.clear();
  return doc_;
}

void bplistReader::ParseAll(Sink& sink) {
  sink_ = &sink;
  onPath_.assign(offsets_.size(), 0);
  // Every element stands for an object or a reference to one (a key is both a reference and
  // the element of the string it refers to); UIDs add one more element each.
  budget_ = 2 * (offsets_.size() + length_ / static_cast<std::uint64_t>(dictrefsize)) + 16;
  parseObject(0, 0);
  sink_ = nullptr;
}

void bplistReader::parseTrailer() {
  if (length_ < 32) {
    Malformed("no trailer");
  }
  const std::uint64_t at = length_ - 32;
  std::string_view t = Bytes(at, 32);
  tablerefsize = static_cast<std::int8_t>(t[6]);
  dictrefsize = static_cast<std::int8_t>(t[7]);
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
  // The whole table must lie inside the stream; this also bounds the count by the length.
  if (start >= length_ || count > (length_ - start) / width) {
    Malformed("offset table out of range");
  }
  offsets_.clear();
  offsets_.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t offset = Unsigned(start + i * width, tablerefsize);
    if (offset >= length_) {
      Malformed("object offset out of range");
    }
    offsets_.push_back(offset);
    Tick();
  }
}

void bplistReader::Spend() {
  if (budget_ == 0) {
    Malformed("more elements than the input can hold");
  }
  --budget_;
}

void bplistReader::Open(const char* name) {
  Spend();
  sink_->Open(name);
}

void bplistReader::Close() { sink_->Close(); }

void bplistReader::Leaf(const char* name, std::string_view text) {
  Spend();
  sink_->Leaf(name, text);
}

void bplistReader::parseObject(std::uint64_t number, int depth) {
  if (number >= offsets_.size()) {
    Malformed("reference beyond the object count");
  }
  const std::uint64_t offset = offsets_[number];
  const auto marker = static_cast<std::uint8_t>(Bytes(offset, 1)[0]);
  const int high = marker >> 4;
  const int low = marker & 0x0F;
  switch (high) {
    case 0x0:
      Leaf(low == 0x8 ? "false" : "true", {});
      return;
    case 0x1:
      Leaf("integer", readint(offset, low));
      return;
    case 0x2:
      Leaf("real", readreal(offset, low));
      return;
    case 0x3:
      Leaf("date", readdate(offset));
      return;
    case 0x4:
      Readdata(offset, marker);
      return;
    case 0x5:
      Leaf("string", readstring(offset, marker));
      return;
    case 0x6:
      Leaf("string", readunicode(offset, marker));
      return;
    case 0x8:
      readUID(offset, low);
      return;
    case 0xA:
    case 0xD: {
      if (depth >= kMaxNesting) {
        Malformed("nested too deeply");
      }
      if (onPath_[number]) {
        Malformed("a container holds itself");
      }
      onPath_[number] = 1;
      if (high == 0xA) {
        readarray(offset, marker, depth + 1);
      } else {
        readdict(offset, marker, depth + 1);
      }
      onPath_[number] = 0;
      return;
    }
    default:
      Leaf("string", "hlvBPlistClass: Unimplemented Node Type (" + NibbleText(high) + ")");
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

std::string bplistReader::readint(std::uint64_t offset, int low) {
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
  return Int128Text(value);
}

void bplistReader::readUID(std::uint64_t offset, int low) {
  if (low > 7) {
    Malformed("UID too wide");
  }
  const std::uint64_t value = Unsigned(offset + 1, low + 1);
  Open("dict");
  Leaf("key", "CF$UID");
  Leaf("integer", std::to_string(value));
  Close();
}

std::string bplistReader::readreal(std::uint64_t offset, int low) {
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
  return value == 0 && std::signbit(value) ? std::string("-0.0") : Str(value);
}

std::string bplistReader::readdate(std::uint64_t offset) {
  const double seconds = std::bit_cast<double>(Unsigned(offset + 1, 8));
  // Years 1 to 9999 only: a date text holds a four-digit year.
  if (!std::isfinite(seconds) || seconds < -63113904000.0 || seconds > 252423993599.0) {
    Malformed("date out of range");
  }
  const auto whole = static_cast<std::int64_t>(std::floor(seconds));
  return PlistCalendar::Text(PlistCalendar::FieldsOf(whole));
}

void bplistReader::Readdata(std::uint64_t offset, std::uint8_t marker) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  if (start > length_ || count > length_ - start) {
    Malformed("data past the end");
  }
  DataLoc = std::to_string(start) + "/" + std::to_string(count);
  if (skipdata_) {
    Leaf("string", DataLoc + "/hlvBPlistClass: SkipData flag Set. Position and Length given.");
    return;
  }
  std::string base64 = EncodeBase64(Bytes(start, count), 76);
  base64 += '\n';
  Leaf("data", base64);
}

const std::string& bplistReader::readstring(std::uint64_t offset, std::uint8_t marker) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  EscapedAsciiText(Bytes(start, count), text_);
  return text_;
}

std::string bplistReader::readunicode(std::uint64_t offset, std::uint8_t marker) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  if (count > length_ / 2) {
    Malformed("string past the end");
  }
  // Surrogate pairs join into one character; a lone surrogate becomes U+FFFD.
  return ConvertFromUTF16BE(Bytes(start, count * 2));
}

void bplistReader::readarray(std::uint64_t offset, std::uint8_t marker, int depth) {
  std::uint64_t start = 0;
  const std::uint64_t count = ReadCount(offset, marker, start);
  const auto width = static_cast<std::uint64_t>(dictrefsize);
  if (count > (length_ - std::min(start, length_)) / width) {
    Malformed("array past the end");
  }
  Open("array");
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
  std::vector<std::uint64_t> keys(count);
  std::vector<std::uint64_t> values(count);
  std::unordered_set<std::uint64_t> seen;
  for (std::uint64_t i = 0; i < count; ++i) {
    keys[i] = Unsigned(start + i * width, dictrefsize);
    if (!seen.insert(keys[i]).second) {
      Malformed("a key reference occurs twice in one dictionary");
    }
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    values[i] = Unsigned(start + (count + i) * width, dictrefsize);
  }
  Open("dict");
  for (std::uint64_t i = 0; i < count; ++i) {
    Leaf("key", AsKey(keys[i]));
    parseObject(values[i], depth);
    Tick();
  }
  Close();
}

const std::string& bplistReader::AsKey(std::uint64_t number) {
  // A key carries the text of the object it refers to, escaped as that string is; a key object
  // shared by many dictionaries is read once. Only objects that are a text can be keys.
  if (number >= offsets_.size()) {
    Malformed("reference beyond the object count");
  }
  if (keySlot_.empty()) {
    keySlot_.assign(offsets_.size(), 0);
  }
  if (keySlot_[number] != 0) {
    return keyTexts_[keySlot_[number] - 1];
  }
  const std::uint64_t offset = offsets_[number];
  const auto marker = static_cast<std::uint8_t>(Bytes(offset, 1)[0]);
  std::string text;
  switch (marker >> 4) {
    case 0x0: break;  // a Boolean has no text
    case 0x1: text = readint(offset, marker & 0x0F); break;
    case 0x2: text = readreal(offset, marker & 0x0F); break;
    case 0x3: text = readdate(offset); break;
    case 0x5: text = readstring(offset, marker); break;
    case 0x6: text = readunicode(offset, marker); break;
    default: Malformed("a dictionary key that is no text");
  }
  keyTexts_.push_back(std::move(text));
  keySlot_[number] = static_cast<std::uint32_t>(keyTexts_.size());
  return keyTexts_.back();
}

}  // namespace qrv
