/*
 * Turns an XML property-list document into the bytes of a binary one. Write finds the root value,
 * numbers every object by walking the tree, then writes the objects in number order, followed by
 * the table of their offsets and the trailer. Numbering has to finish first, because a container
 * is written as the numbers of its members and the width of those numbers depends on how many
 * objects there are. The object list, the member lists and the output buffer are shared by these
 * steps. Equal values are not merged: each element becomes an object of its own.
 */
#include "plist/bplistWriter.h"

#include <bit>
#include <cmath>
#include <limits>
#include <optional>

#include "log/MessageBoxServices.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Base64.h"
#include "platform/text/Strings.h"
#include "plist/PlistCalendar.h"
#include "plist/bplist.h"

namespace qrv {

namespace {

// The high four bits of an object's marker byte; the low four hold a count or a size. An array of
// three members starts with 0xA3.
enum Kind : int {
  kInteger = 0x1,
  kReal = 0x2,
  kDate = 0x3,
  kData = 0x4,
  kAscii = 0x5,
  kUnicode = 0x6,
  kArray = 0xA,
  kDict = 0xD
};

// Whitespace, comments and other nodes between elements are passed over, so a dictionary's keys
// and values can be told apart by position alone.
std::vector<XmlNodePtr> ElementChildren(const XmlNodePtr& node) {
  std::vector<XmlNodePtr> children;
  for (XmlNodePtr child = node->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) {
      children.push_back(child);
    }
  }
  return children;
}

bool IsContainer(const std::string& name) { return name == "dict" || name == "array"; }

// The text a value element is written from: its one child's text; "" for an element with no
// child or more than one.
std::string SoleText(const XmlNodePtr& element) {
  XmlNodePtr child = element->FirstChild();
  if (!child || child->NextSibling()) {
    return {};
  }
  return child->Value();
}

// The text of a data, integer, real or date element; such an element without text cannot be
// written as a value.
std::string RequiredText(const XmlNodePtr& element) {
  // Unlike SoleText, this takes the first child even when others follow, and raises instead of
  // giving an empty text.
  XmlNodePtr child = element->FirstChild();
  if (!child) {
    throw UnsupportedFormatException("bplist: <" + element->Name() + "> without a value");
  }
  return child->Value();
}

// The integer at the start of a text: exact for plain digits (with a sign), else the leading
// number as Val reads it.
__int128 IntegerOf(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t first = i;
  __int128 value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // At most 30 digits are taken, which keeps the value below 10^30, well inside 128 bits, so the
    // multiplication cannot overflow. The real range check comes later, in WriteInteger.
    if (i - first >= 30) {
      throw UnsupportedFormatException("bplist: integer out of range: " + text);
    }
    value = value * 10 + (text[i] - '0');
  }
  const bool plain = i > first && (i == text.size() || text[i] == ' ' || text[i] == '\n');
  if (!plain) {
    // Reached by texts such as "12.5", where the digits stop at something other than a space or
    // newline. The cast drops the fraction, giving 12. The limit lies just under 2^64, and a
    // double holds integers exactly only up to 2^53.
    double v = Val(text);
    if (!std::isfinite(v) || std::fabs(v) > 1.8e19) {
      throw UnsupportedFormatException("bplist: integer out of range: " + text);
    }
    return static_cast<__int128>(v);
  }
  return negative ? -value : value;
}

double RealOf(const std::string& text) {
  std::string t = Lowercase(Trim(text));
  if (t == "nan") {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (t == "inf" || t == "+inf" || t == "infinity") {
    return std::numeric_limits<double>::infinity();
  }
  if (t == "-inf" || t == "-infinity") {
    return -std::numeric_limits<double>::infinity();
  }
  return Val(text);
}

}  // namespace

bplistWriter::bplistWriter(const XmlDocument& document) : document_(document) {}

// Rounds up to 1, 2, 4 or 8 bytes: 255 takes 1, 256 takes 2, 65536 takes 4.
int bplistWriter::Util_CalcBytesRequired(std::uint64_t value) {
  const int digits = value == 0 ? 1 : static_cast<int>(std::bit_width(value));
  if (digits > 32) return 8;
  if (digits > 16) return 4;
  if (digits > 8) return 2;
  return 1;
}

// The power of two of that byte count: 1, 2, 4, 8 give 0, 1, 2, 3. Integer markers store their
// size in this form.
int bplistWriter::Util_CalcWordsRequired(std::uint64_t value) {
  return std::countr_zero(static_cast<unsigned>(Util_CalcBytesRequired(value)));
}

void bplistWriter::Tick() {
  if ((++ticks_ & 63u) == 0) {
    Application::YieldToNextThread();
  }
}

std::string bplistWriter::Write() {
  XmlNodePtr top = document_.DocumentElement();
  // A document whose root is not a plist element is taken as the value itself. Of several values
  // in a plist element, only the first is written.
  if (top && top->Name() == "plist") {
    std::vector<XmlNodePtr> children = ElementChildren(top);
    top = children.empty() ? nullptr : children.front();
  }
  if (!top) {
    throw UnsupportedFormatException("bplist: the document holds no value");
  }
  objects_.clear();
  members_.clear();
  // The root value takes number 0, which the trailer names as the top object.
  objects_.push_back(top);
  members_.emplace_back();
  Util_CountTotalNodes();
  // This is the highest object number, not how many there are. References need only hold that
  // number: 256 objects still fit one-byte references, 257 need two.
  objectcount = static_cast<std::int64_t>(objects_.size()) - 1;
  dictrefsize = Util_CalcBytesRequired(static_cast<std::uint64_t>(objectcount));

  out_.clear();
  out_ += "bplist00";
  std::vector<std::uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (std::size_t n = 0; n < objects_.size(); ++n) {
    offsets.push_back(out_.size());
    binarizeNode(n);
    // An object is needed only while its own bytes are written, since others refer to it by
    // number. Releasing it here keeps memory down as the output grows.
    objects_[n].reset();
    members_[n] = {};
    Tick();
  }
  // Offsets only increase, so the last one decides the width for the whole table.
  tablerefsize = Util_CalcBytesRequired(offsets.empty() ? 0 : offsets.back());
  tablestart = static_cast<std::int64_t>(out_.size());
  for (std::uint64_t offset : offsets) {
    Util_WriteIntegerBytes(offset, tablerefsize);
  }
  // The trailer is 32 bytes: six zeros, the two widths, then object count, root number and table
  // start in eight bytes each. Here the true number of objects is written.
  out_.append(6, '\0');
  out_.push_back(static_cast<char>(tablerefsize));
  out_.push_back(static_cast<char>(dictrefsize));
  Util_WriteIntegerBytes(offsets.size(), 8);
  Util_WriteIntegerBytes(0, 8);
  Util_WriteIntegerBytes(static_cast<std::uint64_t>(tablestart), 8);
  return std::move(out_);
}

void bplistWriter::Util_CountTotalNodes() {
  // Numbers the members of container `number`, then, depth first, the members of each nested
  // container in order.
  struct Walk {
    bplistWriter& w;
    std::size_t Add(const XmlNodePtr& child) {
      w.objects_.push_back(child);
      w.Tick();
      return w.objects_.size() - 1;
    }
    void Number(std::size_t number) {
      // A copy of the pointer, not a reference: Add grows objects_, which may move its elements.
      XmlNodePtr container = w.objects_[number];
      std::vector<XmlNodePtr> children = ElementChildren(container);
      std::vector<std::uint64_t> members;
      std::vector<std::size_t> nested;
      if (container->Name() == "dict") {
        // A key without a value is still written, but referred to by nothing.
        const std::size_t pairs = children.size() / 2;
        // All keys are numbered before any value, as the format lists a dictionary's key
        // references first. For {a: 1, b: {c: 2}} the root is 0, the keys a and b are 1 and 2,
        // their values 3 and 4; then c is 5 and its value 6.
        for (std::size_t i = 0; i < children.size(); i += 2) {
          std::size_t n = Add(children[i]);
          if (i / 2 < pairs) {
            members.push_back(n);
          }
        }
        for (std::size_t i = 1; i < children.size(); i += 2) {
          std::size_t n = Add(children[i]);
          members.push_back(n);
          if (IsContainer(children[i]->Name())) {
            nested.push_back(n);
          }
        }
      } else {
        for (const XmlNodePtr& child : children) {
          std::size_t n = Add(child);
          members.push_back(n);
          if (IsContainer(child->Name())) {
            nested.push_back(n);
          }
        }
      }
      // Gives each new object an empty member list, so the nested calls below find a place for
      // theirs.
      w.members_.resize(w.objects_.size());
      w.members_[number] = std::move(members);
      for (std::size_t n : nested) {
        Number(n);
      }
    }
  };
  members_.resize(objects_.size());
  if (IsContainer(objects_[0]->Name())) {
    Walk{*this}.Number(0);
  }
  members_.resize(objects_.size());
}

// Most significant byte first, as the format requires: 300 in two bytes is 01 2C. Higher bytes
// that do not fit are dropped, so the caller must choose a sufficient width.
void bplistWriter::Util_WriteIntegerBytes(std::uint64_t value, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    out_.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// Counts up to 14 fit in the marker. A low half of 15 says that the count follows as an integer
// object: an ASCII string of 300 characters starts 5F 11 01 2C.
void bplistWriter::WriteObjectHeader(int kind, std::uint64_t count) {
  if (count < 15) {
    out_.push_back(static_cast<char>((kind << 4) | static_cast<int>(count)));
    return;
  }
  out_.push_back(static_cast<char>((kind << 4) | 0x0F));
  const int words = Util_CalcWordsRequired(count);
  out_.push_back(static_cast<char>(0x10 + words));
  Util_WriteIntegerBytes(count, 1 << words);
}

void bplistWriter::binarizeNode(std::size_t number) {
  const XmlNodePtr& element = objects_[number];
  const std::string name = element->Name();
  if (name == "dict" || name == "array") {
    const std::vector<std::uint64_t>& members = members_[number];
    // The member list holds keys and values together, while the header counts pairs: two pairs
    // give D2 and four references.
    WriteObjectHeader(name == "dict" ? kDict : kArray, name == "dict" ? members.size() / 2 : members.size());
    for (std::uint64_t member : members) {
      Util_WriteIntegerBytes(member, dictrefsize);
      Tick();
    }
  } else if (name == "key" || name == "string") {
    // The document holds these texts escaped; the binary form carries the plain characters.
    WriteText(bplist::Util_UnEscape(SoleText(element)));
  } else if (name == "data") {
    // An empty data value has no text at all.
    XmlNodePtr child = element->FirstChild();
    const std::string bytes = child ? DecodeBase64(child->Value()) : std::string();
    WriteObjectHeader(kData, bytes.size());
    out_ += bytes;
  } else if (name == "integer") {
    WriteInteger(RequiredText(element));
  } else if (name == "real") {
    out_.push_back(static_cast<char>(0x23));
    // The low 3 in the marker means 2^3 bytes. Writing the bit pattern through an integer fixes
    // the byte order whatever the machine: 1.0 becomes 23 3F F0 and six zero bytes.
    Util_WriteIntegerBytes(std::bit_cast<std::uint64_t>(RealOf(RequiredText(element))), 8);
  } else if (name == "date") {
    const std::string text = RequiredText(element);
    std::optional<PlistCalendar::Fields> fields = PlistCalendar::ParseStrict(Trim(text));
    if (!fields) {
      throw UnsupportedFormatException("bplist: not a date: " + text);
    }
    // Dates are stored as a double counting seconds from the start of 2001, so one day later is
    // 86400.0.
    const double seconds = static_cast<double>(PlistCalendar::SecondsFrom2001(*fields));
    out_.push_back(static_cast<char>(0x33));
    Util_WriteIntegerBytes(std::bit_cast<std::uint64_t>(seconds), 8);
  } else if (name == "true") {
    out_.push_back(0x09);
  } else if (name == "false") {
    out_.push_back(0x08);
  } else if (name == "null") {
    out_.push_back(0x00);
  } else if (name == "fill") {
    out_.push_back(0x0F);
  } else {
    // Said in a message box (in the window, or in the log where there is none) and written as a
    // text saying so, so that the output stays a well-formed list.
    const std::string message = "hlvBPlist error Unhandled Type: '" + name + "'";
    MessageBoxServices::ShowMsgBox(message);
    WriteText(message);
  }
}

void bplistWriter::WriteText(const std::string& text) {
  bool ascii = true;
  for (unsigned char c : text) {
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    WriteObjectHeader(kAscii, text.size());
    out_ += text;
    return;
  }
  const std::string units = ConvertToUTF16BE(text);
  // The count is in 16-bit units, not bytes or characters; a character outside the basic plane
  // counts as two.
  WriteObjectHeader(kUnicode, units.size() / 2);
  out_ += units;
}

void bplistWriter::WriteInteger(const std::string& text) {
  const __int128 value = IntegerOf(text);
  const auto u = static_cast<std::uint64_t>(value);
  // Negative numbers take the full eight bytes even when small, because the format reads shorter
  // integers as unsigned: -1 is 13 followed by eight FF bytes.
  if (value < 0) {
    if (value < std::numeric_limits<std::int64_t>::min()) {
      throw UnsupportedFormatException("bplist: integer out of range: " + text);
    }
    out_.push_back(static_cast<char>(0x13));
    Util_WriteIntegerBytes(u, 8);
  } else if (value <= 0xFF) {
    out_.push_back(static_cast<char>(0x10));
    Util_WriteIntegerBytes(u, 1);
  } else if (value <= 0xFFFF) {
    out_.push_back(static_cast<char>(0x11));
    Util_WriteIntegerBytes(u, 2);
  } else if (value <= 0xFFFFFFFFll) {
    out_.push_back(static_cast<char>(0x12));
    Util_WriteIntegerBytes(u, 4);
  } else if (value <= std::numeric_limits<std::int64_t>::max()) {
    out_.push_back(static_cast<char>(0x13));
    Util_WriteIntegerBytes(u, 8);
  } else if (value <= static_cast<__int128>(std::numeric_limits<std::uint64_t>::max())) {
    // From 2^63 up, eight bytes would read back as negative, so the number is written in sixteen
    // with a zero upper half.
    out_.push_back(static_cast<char>(0x14));
    Util_WriteIntegerBytes(0, 8);
    Util_WriteIntegerBytes(u, 8);
  } else {
    throw UnsupportedFormatException("bplist: integer out of range: " + text);
  }
}

}  // namespace qrv
