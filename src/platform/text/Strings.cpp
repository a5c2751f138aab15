/*
 * Measures, cuts, searches, compares, converts and formats UTF-8 text held as plain bytes.
 * Functions that count characters step through DecodeAt, which takes a malformed byte as one
 * character, so that they advance on input of any kind. The functions ending in B count bytes
 * instead; in both families positions start at 1 and 0 means not found. Comparisons ignoring case
 * work on folded code points, since equal characters may differ in byte length. Numbers are
 * converted with to_chars and from_chars, and Format rounds on decimal digits, not on the binary
 * value.
 */
#include "platform/text/Strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

#include <unicode/uchar.h>

namespace qrv {
namespace {

// ---------------------------------------------------------------------------------------------
// UTF-8 decoding. A byte that does not start a well-formed sequence is one character of its own;
// it decodes to a value above the Unicode range (kInvalidBase + byte) so that two different bad
// bytes never compare equal and both sort after every real character.

constexpr char32_t kInvalidBase = 0x110000;
// Written for code points that cannot be encoded, such as surrogates, and for malformed input in
// Asc and the UTF-16 conversions.
constexpr char32_t kReplacement = 0xFFFD;

// `len` is at least 1 even when `valid` is false, which is what keeps the loops that add it to
// their index moving.
struct Decoded {
  char32_t cp;
  std::size_t len;
  bool valid;
};

// `i` must be inside `s`. For E2 82 AC, `need` is 2 and `cp` starts as 2, grows to 0x82 and then
// to 0x20AC, the euro sign.
inline Decoded DecodeAt(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  const Decoded bad{kInvalidBase + b0, 1, false};
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // C0 and C1 are left out because they could only start an overlong form of an ASCII character.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  // The lead byte and `need` more must be there. In a sequence cut off by the end only the lead is
  // consumed, and the bytes after it are then read as bad ones, one by one.
  if (s.size() - i <= need) return bad;
  for (std::size_t k = 1; k <= need; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!IsUtf8Continuation(b)) return bad;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (E0 80 80 decodes to 0, below the minimum of 0x800), values beyond
  // Unicode and surrogates.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return {cp, need + 1, true};
}

inline std::size_t CharLen(std::string_view s, std::size_t i) {
  return static_cast<unsigned char>(s[i]) < 0x80 ? 1 : DecodeAt(s, i).len;
}

// Does not check its argument: a surrogate would be encoded as it is. AppendUtf8 replaces such
// values before calling this.
void AppendUtf8Unchecked(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Byte offset of the character `chars` characters after the start (s.size() when the text is
// shorter).
std::size_t SkipChars(std::string_view s, std::int64_t chars) {
  std::size_t i = 0;
  // A count of zero or less gives 0. The cost grows with the number of characters skipped, as
  // there is no index to jump by.
  while (chars > 0 && i < s.size()) {
    i += CharLen(s, i);
    --chars;
  }
  return i;
}

// ---------------------------------------------------------------------------------------------
// Simple case mapping and folding, from ICU's tables of the whole of Unicode. The simple forms
// map one code point to one, which the positions and lengths of the CI functions rely on.

char32_t ToLowerCp(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // MapCase hands over only well-formed characters, so no value from kInvalidBase upwards reaches
  // ICU here.
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

char32_t ToUpperCp(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

// Folds one code point to one, so a sharp s does not equal "ss".
inline char32_t Fold(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= kInvalidBase) return c;  // a bad byte matches only itself
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Next character of `s` at byte `i`, case-folded; advances `i`.
inline char32_t NextFolded(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return (b >= 'A' && b <= 'Z') ? b + 32 : b;
  }
  const Decoded d = DecodeAt(s, i);
  i += d.len;
  return Fold(d.cp);
}

std::vector<char32_t> FoldAll(std::string_view s) {
  std::vector<char32_t> out;
  // Enough in every case: a text never has more characters than bytes.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out.push_back(NextFolded(s, i));
  return out;
}

// `end` is kept because the matched bytes need not be as many as those searched for: the Kelvin
// sign takes three bytes and folds to the one-byte "k". A `begin` of npos means nothing was found.
struct CIMatch {
  std::size_t begin = std::string_view::npos;
  std::size_t end = std::string_view::npos;
  std::int64_t charsBefore = 0;  // characters between `from` and `begin`
};

// First case-insensitive occurrence of the folded `find` (not empty) at a character boundary at
// or after byte `from` (itself a boundary).
CIMatch CIFind(std::string_view s, std::size_t from, const std::vector<char32_t>& find) {
  CIMatch m;
  std::int64_t chars = 0;
  for (std::size_t i = from; i < s.size(); ++chars) {
    std::size_t j = i;
    const char32_t first = NextFolded(s, j);
    // Remembered before the comparison below moves `j` on. After a partial match the search
    // resumes one character after its start; otherwise "aab" would be missed in "aaab".
    const std::size_t next = j;
    if (first == find[0]) {
      std::size_t k = 1;
      while (k < find.size() && j < s.size() && NextFolded(s, j) == find[k]) ++k;
      if (k == find.size()) {
        m.begin = i;
        m.end = j;
        m.charsBefore = chars;
        return m;
      }
    }
    i = next;
  }
  return m;
}

std::string CIReplaceImpl(std::string_view s, std::string_view find, std::string_view replacement, bool all) {
  // Beyond leaving the text unchanged, this keeps CIFind from reading the first element of an
  // empty vector.
  if (find.empty()) return std::string(s);
  const std::vector<char32_t> folded = FoldAll(find);
  std::string out;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    const CIMatch m = CIFind(s, pos, folded);
    if (m.begin == std::string_view::npos) break;
    out.append(s.substr(pos, m.begin - pos));
    out.append(replacement);
    // Goes on behind the match in the source, so the inserted replacement is never searched
    // itself.
    pos = m.end;
    if (!all) break;
  }
  out.append(s.substr(std::min(pos, s.size())));
  return out;
}

std::string ReplaceImpl(std::string_view s, std::string_view find, std::string_view replacement, bool all) {
  // An empty `find` matches at every position without moving `pos`, and the loop below would not
  // end.
  if (find.empty()) return std::string(s);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t m = s.find(find, pos);
    if (m == std::string_view::npos) break;
    out.append(s.substr(pos, m - pos));
    out.append(replacement);
    // Matches do not overlap: replacing every "aa" in "aaa" by "b" gives "ba".
    pos = m + find.size();
    if (!all) break;
  }
  out.append(s.substr(pos));
  return out;
}

std::string MapCase(std::string_view s, char32_t (*map)(char32_t)) {
  std::string out;
  // Only an estimate, since a mapped character may take more or fewer bytes than the original.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(map(b));
      ++i;
      continue;
    }
    const Decoded d = DecodeAt(s, i);
    if (d.valid) {
      AppendUtf8(out, map(d.cp));
    } else {
      out += s[i];  // not UTF-8: kept as it is
    }
    i += d.len;
  }
  return out;
}

bool IsWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range ends before the zero-width space, U+200B, which therefore is not trimmed. Bad
      // bytes decode above Unicode and are not white space either.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Byte range [begin, end) of `s` without leading / trailing white space.
std::pair<std::size_t, std::size_t> TrimBounds(std::string_view s, bool left, bool right) {
  std::size_t begin = 0;
  std::size_t i = 0;
  if (left) {
    while (i < s.size()) {
      const Decoded d = DecodeAt(s, i);
      if (!IsWhiteSpace(d.cp)) break;
      i += d.len;
    }
    begin = i;
  }
  if (!right) return {begin, s.size()};
  // Scans forward and moves `end` behind each character that is not white space, so inner spaces
  // survive: " a b " gives begin 1 and end 4. A text of white space alone leaves `end` at `begin`,
  // an empty range.
  std::size_t end = begin;
  while (i < s.size()) {
    const Decoded d = DecodeAt(s, i);
    i += d.len;
    if (!IsWhiteSpace(d.cp)) end = i;
  }
  return {begin, end};
}

// ---------------------------------------------------------------------------------------------
// Numbers.

// The decimal digits of a finite, non-negative value in its shortest round-trip form:
// value = 0.<digits> * 10^pointPos ... expressed as "digits with the point after pointPos of
// them" (pointPos may be <= 0 or beyond the digits).
struct DecimalDigits {
  // Without a point or leading zeros; only the value 0 gives the single digit "0".
  std::string digits;
  // The digits "123" with -2 stand for 0.00123, with 1 for 1.23 and with 5 for 12300.
  int pointPos = 0;
};

DecimalDigits ShortestDigits(double magnitude) {
  std::array<char, 64> buf{};
  const auto res =
      std::to_chars(buf.data(), buf.data() + buf.size(), magnitude, std::chars_format::scientific);
  const std::string_view text(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const std::size_t e = text.find('e');
  DecimalDigits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  int exponent = 0;
  std::string_view exp = text.substr(e + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  // Scientific form has one digit before its point, hence the one added. "1.23e-03" gives the
  // digits "123" and -3 + 1 = -2.
  out.pointPos = exponent + 1;
  return out;
}

// Adds one unit in the last place of a decimal digit string; true when it carried out of the
// first digit (the string then needs a leading "1").
bool IncrementDigits(std::string& digits) {
  // "199" becomes "200" and returns false; "999" becomes "000" and returns true. An empty string
  // returns true as well, which Format uses to round 0.7 without decimals up to "1".
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      return false;
    }
  }
  return true;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-INF" : "INF";
}

// One element of a Format pattern. `required` tells a "0" place from a "#" place, and `text`, set
// for literals only, is a view into the pattern, which must outlive the tokens.
struct FormatToken {
  enum Kind { IntPlace, FracPlace, Point, Literal } kind;
  bool required = false;
  std::string_view text;
};

}  // namespace

// --- Lengths and pieces -------------------------------------------------------------------------

std::int64_t Len(std::string_view s) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += CharLen(s, i)) ++n;
  return n;
}

std::int64_t LenB(std::string_view s) { return static_cast<std::int64_t>(s.size()); }

std::string Left(std::string_view s, std::int64_t count) {
  if (count < 1) return {};
  return std::string(s.substr(0, SkipChars(s, count)));
}

std::string Right(std::string_view s, std::int64_t count) {
  if (count < 1) return {};
  const std::int64_t total = Len(s);
  // Returns the whole text before the subtraction below could give a negative count.
  if (count >= total) return std::string(s);
  return std::string(s.substr(SkipChars(s, total - count)));
}

std::string Mid(std::string_view s, std::int64_t start, std::int64_t length) {
  // A start below 1 counts as 1 and does not shorten the length. A negative length means up to the
  // end, and a start past the end gives an empty text. Mid("héllo", 2, 3) gives "éll".
  if (start < 1) start = 1;
  if (length == 0) return {};
  const std::size_t begin = SkipChars(s, start - 1);
  if (begin >= s.size()) return {};
  if (length < 0) return std::string(s.substr(begin));
  const std::size_t end = begin + SkipChars(s.substr(begin), length);
  return std::string(s.substr(begin, end - begin));
}

std::string LeftB(std::string_view s, std::int64_t count) {
  if (count < 1) return {};
  // Counts bytes, so the cut may fall inside a character; CutOnCharacter is the one that avoids
  // this.
  return std::string(s.substr(0, static_cast<std::size_t>(std::min<std::int64_t>(count, LenB(s)))));
}

std::string MidB(std::string_view s, std::int64_t start, std::int64_t length) {
  if (start < 1) start = 1;
  if (length == 0 || start > LenB(s)) return {};
  const auto begin = static_cast<std::size_t>(start - 1);
  if (length < 0) return std::string(s.substr(begin));
  // The length is capped only by the size of the whole text; substr itself stops at the end when
  // `begin` leaves less than that.
  return std::string(s.substr(begin, static_cast<std::size_t>(std::min<std::int64_t>(length, LenB(s)))));
}

// --- Searching ----------------------------------------------------------------------------------

std::int64_t InStr(std::string_view source, std::string_view find) { return InStr(1, source, find); }

// Searches by bytes, which is quick, and converts the hit to a character position. `boundary` and
// `chars` move together: `chars` is the number of characters before `boundary`.
std::int64_t InStr(std::int64_t start, std::string_view source, std::string_view find) {
  if (find.empty()) return 0;
  if (start < 1) start = 1;
  std::size_t boundary = SkipChars(source, start - 1);
  if (boundary >= source.size()) return 0;
  std::int64_t chars = start - 1;
  std::size_t pos = boundary;
  for (;;) {
    const std::size_t m = source.find(find, pos);
    if (m == std::string_view::npos) return 0;
    // Advances by whole characters up to the hit, or past it when the hit lies inside a character.
    // The counting goes on from the previous hit, so no stretch is counted twice.
    while (boundary < m) {
      boundary += CharLen(source, boundary);
      ++chars;
    }
    if (boundary == m) return chars + 1;
    // This happens when `find` starts with a continuation byte: searching for the byte A9 in "é"
    // (C3 A9) hits at 1, but the boundaries are 0 and 2.
    pos = m + 1;  // the bytes matched inside a character; look further on
  }
}

std::int64_t InStrB(std::string_view source, std::string_view find) { return InStrB(1, source, find); }

std::int64_t InStrB(std::int64_t start, std::string_view source, std::string_view find) {
  if (find.empty()) return 0;
  if (start < 1) start = 1;
  if (start > LenB(source)) return 0;
  // The result may lie in the middle of a character, which is fine for a byte position.
  const std::size_t m = source.find(find, static_cast<std::size_t>(start - 1));
  return m == std::string_view::npos ? 0 : static_cast<std::int64_t>(m) + 1;
}

std::int64_t CIInStr(std::string_view source, std::string_view find) { return CIInStr(1, source, find); }

std::int64_t CIInStr(std::int64_t start, std::string_view source, std::string_view find) {
  if (find.empty()) return 0;
  if (start < 1) start = 1;
  const std::size_t from = SkipChars(source, start - 1);
  if (from >= source.size()) return 0;
  const CIMatch m = CIFind(source, from, FoldAll(find));
  if (m.begin == std::string_view::npos) return 0;
  // `start` already counts from 1, so adding the characters skipped gives the position: a match
  // two characters after start 3 is at 5.
  return start + m.charsBefore;
}

// --- Comparing ignoring case --------------------------------------------------------------------

bool CIEquals(std::string_view a, std::string_view b) { return CICompare(a, b) == 0; }

// Folds A to Z only and compares all other bytes exactly, so "É" and "é" differ here but are equal
// for CIEquals. The sizes are compared first because std::equal reads as many bytes of `b` as `a`
// has.
bool AsciiCIEquals(std::string_view a, std::string_view b) {
  const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
         });
}

// Orders by folded code point, not by the rules of a language: "a" comes before "B", but "z"
// before "é". When one text is the beginning of the other, the shorter comes first.
int CICompare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t ca = NextFolded(a, i);
    const char32_t cb = NextFolded(b, j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool CIBeginsWith(std::string_view s, std::string_view prefix) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (j < prefix.size()) {
    // Each side advances by its own character length, so the two indexes may drift apart in bytes.
    // An empty prefix matches every text.
    if (i >= s.size() || NextFolded(s, i) != NextFolded(prefix, j)) return false;
  }
  return true;
}

bool CIEndsWith(std::string_view s, std::string_view suffix) {
  // Both texts are folded whole, because the byte length of the suffix does not tell where its
  // counterpart in `s` begins.
  const std::vector<char32_t> a = FoldAll(s);
  const std::vector<char32_t> b = FoldAll(suffix);
  return b.size() <= a.size() &&
         std::equal(b.begin(), b.end(), a.end() - static_cast<std::ptrdiff_t>(b.size()));
}

std::string Uppercase(std::string_view s) { return MapCase(s, ToUpperCp); }
std::string Lowercase(std::string_view s) { return MapCase(s, ToLowerCp); }

// --- Replacing ----------------------------------------------------------------------------------

std::string Replace(std::string_view s, std::string_view find, std::string_view replacement) {
  return ReplaceImpl(s, find, replacement, false);
}

std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view replacement) {
  return ReplaceImpl(s, find, replacement, true);
}

std::string CIReplace(std::string_view s, std::string_view find, std::string_view replacement) {
  return CIReplaceImpl(s, find, replacement, false);
}

std::string CIReplaceAll(std::string_view s, std::string_view find, std::string_view replacement) {
  return CIReplaceImpl(s, find, replacement, true);
}

std::string ReplaceLineEndings(std::string_view s, std::string_view eol) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      out.append(eol);
      // Skips the LF of a CR LF so that the pair gives one ending; an LF followed by a CR gives
      // two.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out.append(eol);
    } else {
      out += c;
    }
  }
  return out;
}

std::string EndOfLine() { return "\n"; }

std::string Trim(std::string_view s) {
  const auto [b, e] = TrimBounds(s, true, true);
  return std::string(s.substr(b, e - b));
}

std::string LTrim(std::string_view s) {
  const auto [b, e] = TrimBounds(s, true, false);
  return std::string(s.substr(b, e - b));
}

std::string RTrim(std::string_view s) {
  const auto [b, e] = TrimBounds(s, false, true);
  return std::string(s.substr(b, e - b));
}

// --- Fields -------------------------------------------------------------------------------------

std::int64_t CountFields(std::string_view s, std::string_view separator) {
  // An empty text has no fields at all. Otherwise there is one more field than separators, so
  // "a,,b" has 3 and "a," has 2, with the empty ones counted.
  if (s.empty()) return 0;
  if (separator.empty()) return 1;
  std::int64_t n = 1;
  for (std::size_t pos = s.find(separator); pos != std::string_view::npos;
       pos = s.find(separator, pos + separator.size())) {
    ++n;
  }
  return n;
}

std::string NthField(std::string_view s, std::string_view separator, std::int64_t index) {
  // Fields are numbered from 1. A number out of range gives an empty text, which a caller cannot
  // tell from an empty field without CountFields.
  if (index < 1 || s.empty()) return {};
  if (separator.empty()) return index == 1 ? std::string(s) : std::string();
  std::size_t pos = 0;
  for (std::int64_t i = 1; i < index; ++i) {
    const std::size_t m = s.find(separator, pos);
    if (m == std::string_view::npos) return {};
    pos = m + separator.size();
  }
  const std::size_t m = s.find(separator, pos);
  return std::string(s.substr(pos, m == std::string_view::npos ? std::string_view::npos : m - pos));
}

// Gives as many pieces as CountFields counts, empty ones included, and Join with the same
// separator restores the text.
std::vector<std::string> Split(std::string_view s, std::string_view separator) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  if (separator.empty()) {
    out.emplace_back(s);
    return out;
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t m = s.find(separator, pos);
    if (m == std::string_view::npos) {
      out.emplace_back(s.substr(pos));
      return out;
    }
    out.emplace_back(s.substr(pos, m - pos));
    pos = m + separator.size();
  }
}

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

// --- Characters and codes -----------------------------------------------------------------------

std::string Chr(std::int64_t codePoint) {
  std::string out;
  if (codePoint < 0 || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    codePoint = kReplacement;
  }
  AppendUtf8(out, static_cast<char32_t>(codePoint));
  return out;
}

std::int64_t Asc(std::string_view s) {
  if (s.empty()) return 0;
  const Decoded d = DecodeAt(s, 0);
  // A malformed first byte gives the same code as a real U+FFFD in the text.
  return d.valid ? d.cp : kReplacement;
}

std::string Hex(std::int64_t value) {
  std::array<char, 32> buf{};
  // The cast makes a negative value show its two's complement: -1 gives sixteen F digits and no
  // minus sign.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<std::uint64_t>(value), 16);
  std::string out(buf.data(), res.ptr);
  for (char& c : out) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// --- Numbers ------------------------------------------------------------------------------------

double Val(std::string_view s) {
  // Reads the longest beginning that forms a number and ignores the rest: "12abc" gives 12, "abc"
  // gives 0. The first part only finds where the number ends and counts digits; from_chars does
  // the conversion.
  auto isDigit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a "+"; a minus is applied on the
  // last line.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t start = i;
  std::size_t intDigits = 0;
  std::size_t significantIntDigits = 0;
  std::size_t leadingFracZeros = 0;
  bool fracNonZeroSeen = false;
  while (isDigit(i)) {
    // Leading zeros do not count, so "0012" has two significant digits. The count is needed only
    // when the value is out of range.
    if (s[i] != '0' || significantIntDigits > 0) ++significantIntDigits;
    ++intDigits, ++i;
  }
  std::size_t fracDigits = 0;
  if (i < s.size() && s[i] == '.') {
    std::size_t k = i + 1;
    while (isDigit(k)) {
      // Counts the zeros directly after the point, two in "0.0012", to place the leading digit of
      // a number without an integer part.
      if (!fracNonZeroSeen && s[k] == '0') ++leadingFracZeros;
      if (s[k] != '0') fracNonZeroSeen = true;
      ++fracDigits, ++k;
    }
    // Accepts "5." and ".5", but not a point standing alone.
    if (intDigits + fracDigits > 0) i = k;
  }
  if (intDigits + fracDigits == 0) return 0.0;
  long long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t k = i + 1;
    bool expNegative = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) expNegative = s[k++] == '-';
    // An "e" without digits after it is not part of the number, so "2em" gives 2.
    if (isDigit(k)) {
      while (isDigit(k)) {
        // Stops growing once it has reached 100000, so a long run of digits cannot overflow; the
        // rest is still skipped as part of the number.
        if (exponent < 100000) exponent = exponent * 10 + (s[k] - '0');
        ++k;
      }
      if (expNegative) exponent = -exponent;
      i = k;
    }
  }
  double value = 0.0;
  const auto res = std::from_chars(s.data() + start, s.data() + i, value, std::chars_format::general);
  // from_chars reports too large and too small alike and leaves `value` untouched. For "1e400" the
  // magnitude is 1 - 1 + 400 = 400, which gives infinity; for "0.001e-400" it is -2 - 1 - 400 =
  // -403, which gives 0.
  if (res.ec == std::errc::result_out_of_range) {
    // The decimal exponent of the leading digit tells overflow from underflow.
    const long long magnitude = significantIntDigits > 0
                                    ? static_cast<long long>(significantIntDigits) - 1 + exponent
                                    : -static_cast<long long>(leadingFracZeros) - 1 + exponent;
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (res.ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

std::string Str(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Negative zero equals 0.0 as well and so loses its sign.
  if (value == 0.0) return "0";
  // Whole numbers below this bound fit the integer type exactly and are written without a point or
  // an exponent.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  std::array<char, 64> buf{};
  auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  int exponent = 0;
  std::string_view exp = sci.substr(sci.find('e') + 1);
  if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
  std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
  // Decimal exponents from -5 to 14 are written out, the others stay in scientific form: 0.00001
  // gives "0.00001", 1e15 gives "1e+15".
  if (exponent < -5 || exponent > 14) return std::string(sci);
  std::array<char, 64> fixed{};
  res = std::to_chars(fixed.data(), fixed.data() + fixed.size(), value, std::chars_format::fixed);
  return std::string(fixed.data(), res.ptr);
}

std::string Str(std::int64_t value) { return std::to_string(value); }

// Works in stages: the pattern is split into tokens, the digits are rounded as text, optional
// zeros are dropped, and the tokens are then written from left to right. Format(3.14159, "0.00")
// keeps the fraction "14" of "14159" and gives "3.14".
std::string Format(double value, std::string_view pattern) {
  if (!std::isfinite(value)) return NonFinite(value);

  // The pattern's places, point and literal pieces.
  std::vector<FormatToken> tokens;
  std::size_t nInt = 0;
  std::size_t nFrac = 0;
  std::size_t minFrac = 0;
  bool seenPoint = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    // The character after a backslash is taken literally and whole, even when it has several
    // bytes. A backslash at the end of the pattern falls through and is written itself.
    if (c == '\\' && i + 1 < pattern.size()) {
      const std::size_t n = CharLen(pattern, i + 1);
      tokens.push_back({FormatToken::Literal, false, pattern.substr(i + 1, n)});
      i += 1 + n;
    } else if (c == '0' || c == '#') {
      if (seenPoint) {
        ++nFrac;
        // Holds the position of the last "0", so a "#" before it is shown as well: "0.#0" writes
        // two decimals at least.
        if (c == '0') minFrac = nFrac;
        tokens.push_back({FormatToken::FracPlace, c == '0', {}});
      } else {
        ++nInt;
        tokens.push_back({FormatToken::IntPlace, c == '0', {}});
      }
      ++i;
    } else if (c == '.' && !seenPoint) {
      // Only the first point divides the number; a later one becomes a literal.
      seenPoint = true;
      tokens.push_back({FormatToken::Point, false, {}});
      ++i;
    } else {
      const std::size_t n = CharLen(pattern, i);
      tokens.push_back({FormatToken::Literal, false, pattern.substr(i, n)});
      i += n;
    }
  }

  // The value's digits, rounded half away from zero to nFrac places.
  const DecimalDigits dd = ShortestDigits(std::fabs(value));
  std::string intDigits;
  std::string fracDigits;
  const auto nd = static_cast<int>(dd.digits.size());
  // Three cases by where the point falls: 0.05 (digits "5", point -1) gives the fraction "05",
  // 1200 (digits "12", point 4) gives the integer "1200", and 12.5 (digits "125", point 2) is
  // split into "12" and "5".
  if (dd.pointPos <= 0) {
    fracDigits = std::string(static_cast<std::size_t>(-dd.pointPos), '0') + dd.digits;
  } else if (dd.pointPos >= nd) {
    intDigits = dd.digits + std::string(static_cast<std::size_t>(dd.pointPos - nd), '0');
  } else {
    intDigits = dd.digits.substr(0, static_cast<std::size_t>(dd.pointPos));
    fracDigits = dd.digits.substr(static_cast<std::size_t>(dd.pointPos));
  }
  if (fracDigits.size() > nFrac) {
    // Decides on the shortest decimal digits, so 1.005 with two places becomes 1.01 even though
    // the stored binary value lies slightly below 1.005.
    const bool roundUp = fracDigits[nFrac] >= '5';
    fracDigits.resize(nFrac);
    if (roundUp) {
      std::string all = intDigits + fracDigits;
      const bool carry = IncrementDigits(all);
      // 9.99 with one place: "99" turns into "00" with a carry, then "100", which is split from
      // the right into "10" and "0".
      if (carry) all.insert(all.begin(), '1');
      intDigits = all.substr(0, all.size() - nFrac);
      fracDigits = all.substr(all.size() - nFrac);
    }
  } else {
    fracDigits.resize(nFrac, '0');
  }
  // Leaves no integer digits for a value below 1, so that the pattern alone decides whether a zero
  // stands before the point.
  intDigits.erase(0, std::min(intDigits.find_first_not_of('0'), intDigits.size()));
  // Drops trailing zeros down to the last required place: 1.5 with "0.0##" has the fraction "500"
  // and shows one decimal.
  std::size_t fracShown = nFrac;
  while (fracShown > minFrac && fracDigits[fracShown - 1] == '0') --fracShown;

  const bool anyNonZero =
      !intDigits.empty() || fracDigits.substr(0, fracShown).find_first_not_of('0') != std::string::npos;
  // A value that rounds to zero loses its minus: -0.001 with "0.00" gives "0.00".
  bool signPending = value < 0 && anyNonZero;

  // A number never vanishes: with no digit to write, the last integer place (else the first
  // fraction place) writes a zero.
  bool anyRequiredInt = false;
  for (const auto& t : tokens)
    anyRequiredInt = anyRequiredInt || (t.kind == FormatToken::IntPlace && t.required);
  bool forceLastIntZero = false;
  // Formatting 0 with "#" gives "0", and with ".#" it gives ".0".
  if (intDigits.empty() && !anyRequiredInt && fracShown == 0) {
    if (nInt > 0) {
      forceLastIntZero = true;
    } else if (nFrac > 0) {
      fracShown = 1;
    }
  }

  std::string out;
  auto emitNumberStart = [&]() {
    // The minus goes directly before the first character of the number, behind any literal ahead
    // of it: -5 with "$0" gives "$-5".
    if (signPending) {
      out += '-';
      signPending = false;
    }
  };
  const std::size_t L = intDigits.size();
  std::size_t intIndex = 0;
  std::size_t fracIndex = 0;
  for (const auto& t : tokens) {
    switch (t.kind) {
      case FormatToken::Literal:
        out.append(t.text);
        break;
      case FormatToken::Point:
        // Without integer places the integer digits are written here, so they are not lost: 12.5
        // with ".0" gives "12.5".
        if (nInt == 0 && L > 0) {
          emitNumberStart();
          out += intDigits;
        }
        emitNumberStart();
        out += '.';
        break;
      case FormatToken::IntPlace: {
        // Digits are assigned to places from the right. For 42 with "000", `fromRight` runs 2, 1,
        // 0: the first place has no digit and writes a zero, the others write 4 and 2.
        const std::size_t fromRight = nInt - 1 - intIndex;
        // Digits beyond the number of places all go before the first one: 1234 with "0-00" writes
        // "1" ahead of the "2" and gives "12-34".
        if (intIndex == 0 && L > nInt) {
          emitNumberStart();
          out.append(intDigits, 0, L - nInt);
        }
        if (fromRight < L) {
          emitNumberStart();
          out += intDigits[L - 1 - fromRight];
        } else if (t.required || (forceLastIntZero && fromRight == 0)) {
          emitNumberStart();
          out += '0';
        }
        ++intIndex;
        break;
      }
      case FormatToken::FracPlace:
        if (fracIndex < fracShown) {
          emitNumberStart();
          out += fracDigits[fracIndex];
        }
        ++fracIndex;
        break;
    }
  }
  return out;
}

// --- Encodings ----------------------------------------------------------------------------------

bool IsValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = DecodeAt(s, i);
    // Fails on whatever DecodeAt rejects, so overlong forms and encoded surrogates count as
    // invalid too.
    if (!d.valid) return false;
    i += d.len;
  }
  return true;
}

std::string_view CutOnCharacter(std::string_view text, std::size_t limit) {
  // The most continuation bytes one UTF-8 character has.
  constexpr std::size_t kMaxContinuationBytes = 3;
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  std::size_t back = 0;
  // `end` is at most `limit`, which is below the size here, so text[end] exists. For "aé" with a
  // limit of 2, byte 2 continues the "é", so the cut moves back to 1 and gives "a".
  while (end > 0 && back < kMaxContinuationBytes &&
         IsUtf8Continuation(static_cast<unsigned char>(text[end]))) {
    --end;
    ++back;
  }
  // More continuation bytes than one character holds: no character starts near the limit, so
  // there is none to keep whole.
  if (IsUtf8Continuation(static_cast<unsigned char>(text[end]))) end = limit;
  return text.substr(0, end);
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const Decoded d = DecodeAt(text, at);
  // 0 means that no well-formed character starts here, so a caller that uses the result as a step
  // must advance by at least 1 itself.
  return d.valid ? d.len : 0;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) codePoint = kReplacement;
  AppendUtf8Unchecked(out, codePoint);
}

std::string ConvertToUTF16BE(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto unit = [&](char32_t u) {
    out += static_cast<char>((u >> 8) & 0xFF);
    out += static_cast<char>(u & 0xFF);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeAt(utf8, i);
    i += d.len;
    const char32_t cp = d.valid ? d.cp : kReplacement;
    if (cp >= 0x10000) {
      // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, which gives D83D
      // and DE00.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

std::int64_t UTF16Length(std::string_view utf8) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Decoded d = DecodeAt(utf8, i);
    i += d.len;
    // Counts the units ConvertToUTF16BE would write, with a malformed byte as one, so the result
    // is half of that function's byte length.
    n += (d.valid && d.cp >= 0x10000) ? 2 : 1;
  }
  return n;
}

std::string ConvertFromUTF16BE(std::string_view utf16be) {
  std::string out;
  out.reserve(utf16be.size());
  const std::size_t units = utf16be.size() / 2;
  auto unitAt = [&](std::size_t k) -> char32_t {
    return (static_cast<char32_t>(static_cast<unsigned char>(utf16be[2 * k])) << 8) |
           static_cast<unsigned char>(utf16be[2 * k + 1]);
  };
  for (std::size_t k = 0; k < units; ++k) {
    const char32_t u = unitAt(k);
    // A pair is joined only when a low surrogate follows directly; otherwise this unit becomes
    // U+FFFD and the next one is read on its own.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const char32_t low = unitAt(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Reverses the split above: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  // An odd last byte is half a unit and is shown as one replacement character.
  if (utf16be.size() % 2 != 0) AppendUtf8(out, kReplacement);
  return out;
}

// --- XPath --------------------------------------------------------------------------------------

namespace {

// Escapes nothing: the caller has to choose a quote that does not occur in `text`.
std::string Quoted(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  out.append(text);
  out += quote;
  return out;
}

}  // namespace

// An XPath 1.0 literal has no way to escape its own quote, so the quote kind is chosen by what the
// text holds. A text with neither kind, or an empty one, goes into apostrophes.
std::string XPathLiteral(std::string_view text) {
  if (text.find('\'') == std::string_view::npos) return Quoted(text, '\'');
  if (text.find('"') == std::string_view::npos) return Quoted(text, '"');
  // Both quote kinds: apostrophe-quoted runs without apostrophes, and runs of apostrophes in
  // double quotes. The text holds both kinds, so there are always at least two arguments.
  std::string out = "concat(";
  bool first = true;
  std::size_t i = 0;
  // Each round takes the longest run of only apostrophes or of none. The text a'b"c gives
  // concat('a',"'",'b"c').
  while (i < text.size()) {
    const bool apostrophes = text[i] == '\'';
    std::size_t j = i;
    while (j < text.size() && (text[j] == '\'') == apostrophes) ++j;
    if (!first) out += ',';
    first = false;
    out += Quoted(text.substr(i, j - i), apostrophes ? '"' : '\'');
    i = j;
  }
  out += ')';
  return out;
}

}  // namespace qrv
