#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The framework's text helpers. Texts are std::string holding UTF-8.
//
// Characters. Positions and lengths of Len, Left, Right, Mid and InStr count characters (Unicode
// code points); the functions ending in B count bytes. Text that is not valid UTF-8 is still
// handled: every byte that does not start a well-formed sequence (a stray continuation byte, a
// truncated or overlong sequence, an encoded surrogate, a value above U+10FFFF) counts as one
// character of its own and is kept unchanged, so no function fails, loops or loses bytes on it.
//
// Positions are 1-based; 0 means "not found". A start below 1 counts as 1.
//
// Letter case. Plain functions compare bytes exactly. The CI functions ignore letter case by
// Unicode's simple case folding, for every script; Uppercase and Lowercase use its simple case
// mappings. Each maps one character to one: none depends on context or the language or turns one
// character into several, so "ß" neither upper-cases to "SS" nor equals it, final sigma folds like
// sigma, the Kelvin, Ohm and Angstrom signs fold to k, omega and a-ring, and the Turkish dotless
// "ı" and dotted "İ" equal neither "i" nor "I" (though they upper- and lower-case to them).
namespace qrv {

// --- Lengths and pieces -----------------------------------------------------------------------

// Number of characters.
std::int64_t Len(std::string_view s);
// Number of bytes.
std::int64_t LenB(std::string_view s);

// The first / last `count` characters (all of them when there are fewer; "" when count < 1).
std::string Left(std::string_view s, std::int64_t count);
std::string Right(std::string_view s, std::int64_t count);
// `length` characters from the 1-based character position `start`; a negative length means "to
// the end". A start below 1 counts as 1; a start past the end gives "".
std::string Mid(std::string_view s, std::int64_t start, std::int64_t length = -1);

// Byte forms of Left and Mid, with the same rules counted in bytes.
std::string LeftB(std::string_view s, std::int64_t count);
std::string MidB(std::string_view s, std::int64_t start, std::int64_t length = -1);

// --- Searching --------------------------------------------------------------------------------

// Character position of the first occurrence of `find` in `source` at or after the character
// position `start`; 0 when there is none, when `find` is empty or when `start` is past the end.
// Case-sensitive.
std::int64_t InStr(std::string_view source, std::string_view find);
std::int64_t InStr(std::int64_t start, std::string_view source, std::string_view find);
// The same in bytes.
std::int64_t InStrB(std::string_view source, std::string_view find);
std::int64_t InStrB(std::int64_t start, std::string_view source, std::string_view find);
// The same ignoring letter case (positions in characters).
std::int64_t CIInStr(std::string_view source, std::string_view find);
std::int64_t CIInStr(std::int64_t start, std::string_view source, std::string_view find);

// --- Comparing ignoring case ------------------------------------------------------------------

bool CIEquals(std::string_view a, std::string_view b);
// Equality ignoring the case of the ASCII letters only, as SQLite compares the names of tables,
// columns and indexes: names that differ in the case of other letters are two names to SQLite,
// so they must stay two wherever our code matches such a name.
bool AsciiCIEquals(std::string_view a, std::string_view b);
// Negative, 0 or positive as `a` sorts before, with or after `b`, comparing case-folded code
// points (a byte that is not UTF-8 sorts after every character).
int CICompare(std::string_view a, std::string_view b);
bool CIBeginsWith(std::string_view s, std::string_view prefix);
bool CIEndsWith(std::string_view s, std::string_view suffix);

std::string Uppercase(std::string_view s);
std::string Lowercase(std::string_view s);

// --- Replacing --------------------------------------------------------------------------------

// Replace changes the first occurrence, ReplaceAll every occurrence from left to right without
// overlaps. An empty `find` changes nothing. Matching is by bytes (for valid UTF-8 this is the
// same as by characters).
std::string Replace(std::string_view s, std::string_view find, std::string_view replacement);
std::string ReplaceAll(std::string_view s, std::string_view find, std::string_view replacement);
// The same, finding `find` regardless of letter case; the rest of the text keeps its case.
std::string CIReplace(std::string_view s, std::string_view find, std::string_view replacement);
std::string CIReplaceAll(std::string_view s, std::string_view find, std::string_view replacement);

// Every line ending (CR LF, a lone CR, a lone LF) becomes `eol`.
std::string ReplaceLineEndings(std::string_view s, std::string_view eol);
// The platform's line ending: a line feed. Texts are built and split with this same constant.
std::string EndOfLine();

// Remove white space from both ends / the start / the end. White space is the Unicode
// White_Space set: TAB, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028,
// U+2029, U+202F, U+205F and U+3000.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// --- Fields -----------------------------------------------------------------------------------

// Fields are the pieces between the occurrences of `separator`; empty fields count.
// CountFields of an empty text is 0 (it holds no field), so Split of an empty text is empty;
// a text without the separator is one field. With an empty separator the whole (non-empty) text
// is a single field. NthField is 1-based; a field that does not exist is "".
std::int64_t CountFields(std::string_view s, std::string_view separator);
std::string NthField(std::string_view s, std::string_view separator, std::int64_t index);
std::vector<std::string> Split(std::string_view s, std::string_view separator);
std::string Join(const std::vector<std::string>& parts, std::string_view separator);

// --- Characters and codes ---------------------------------------------------------------------

// The UTF-8 text of one code point. Chr(0) is a one-byte text holding NUL. A value that is no
// Unicode scalar value (negative, a surrogate, above U+10FFFF) gives U+FFFD.
std::string Chr(std::int64_t codePoint);
// The code point of the first character; 0 for "", U+FFFD when the first byte is not UTF-8.
std::int64_t Asc(std::string_view s);
// Upper-case hexadecimal digits without leading zeros ("0" for 0); a negative value shows its
// 64-bit two's complement.
std::string Hex(std::int64_t value);

// --- Numbers ----------------------------------------------------------------------------------

// The number at the start of the text: after optional ASCII white space, an optional sign,
// digits with an optional fraction (".5" and "5." count) and an optional exponent ("e" or "E",
// optional sign, digits). Reading stops at the first character that does not fit; a text with
// no leading number gives 0. "12C34" is 12, "-3.5x" is -3.5, "1e3" is 1000, "abc" and "" are 0.
// A number too large for a double gives infinity, one too small gives 0.
double Val(std::string_view s);

// The number as text, exact and stable, so the text reads back (Val) as the same value:
// - a whole number below 10^15 in magnitude is written as plain digits: Str(3.0) = "3",
//   Str(-1234567890.0) = "-1234567890";
// - any other finite value is written with the fewest significant digits that read back as the
//   same double, in plain notation when its decimal exponent lies in -5 .. 14 (Str(0.1) = "0.1",
//   Str(2.5) = "2.5") and in exponent notation otherwise (Str(1e20) = "1e+20",
//   Str(1.5e-7) = "1.5e-07");
// - negative zero is "0"; NaN is "NaN", infinities are "INF" and "-INF".
std::string Str(double value);
std::string Str(std::int64_t value);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>) std::string Str(T value) {
  if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
    return std::to_string(value);
  } else {
    return Str(static_cast<std::int64_t>(value));
  }
}
std::string Str(bool) = delete;

// The number written by a pattern:
//   0   a digit place that always shows a digit (a leading or trailing zero when needed);
//   #   a digit place that shows a digit only when the number has one there;
//   .   the decimal point (the first one; it is written whenever the pattern has it);
//   \c  the character c, literally;
//   any other character stands for itself (there is no grouping, percent or exponent).
// Places before the point take the integer digits from the right; digits that do not fit go
// in front of the leftmost place ("000\-" writes 1234 as "1234-"). Places after the point take
// the fraction, rounded half away from zero to that many digits (on the shortest decimal form
// of the value, so 2.675 with "0.00" gives "2.68"); trailing zeros in "#" places are dropped.
// A negative number whose written digits are not all zero gets "-" right before its first
// digit. When no digit at all would be written ("#" with 0), the last integer place (else the
// first fraction place) writes a 0, so a number never vanishes. A pattern without digit places
// writes only its literal characters. NaN and infinities give Str's text.
// Examples: Format(0, "0 \B") = "0 B", Format(3, "\(\P\R0\)") = "(PR3)", Format(1.5, "0.0\M")
// = "1.5M", Format(1234567, "\(###\)\ ###\-####") = "() 123-4567".
std::string Format(double value, std::string_view pattern);

// --- Encodings --------------------------------------------------------------------------------

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUTF8(std::string_view s);
// The text in UTF-16, big-endian, without a byte-order mark; every byte that is not UTF-8
// becomes U+FFFD.
std::string ConvertToUTF16BE(std::string_view utf8);
// Number of UTF-16 code units that ConvertToUTF16BE gives for the text (its byte count / 2).
std::int64_t UTF16Length(std::string_view utf8);
// UTF-16BE bytes back to UTF-8. A lone surrogate, and an odd last byte, become U+FFFD. A
// leading byte-order mark is kept as the character U+FEFF.
std::string ConvertFromUTF16BE(std::string_view utf16be);

// The byte length (1 to 4) of the well-formed UTF-8 sequence that starts at byte `at`, or 0 when
// none starts there: a stray continuation byte, an overlong form, a surrogate, a value above
// U+10FFFF, a sequence the end of the text cuts, or `at` at or past the end.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);
// True for a byte that continues a UTF-8 sequence (10xxxxxx) and so starts no character.
inline bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
// The first `limit` bytes of the text, cut where a UTF-8 character starts: the cut steps back
// over at most three continuation bytes (a character is at most four bytes long), so a run of
// stray continuation bytes is cut at the limit rather than emptied.
std::string_view CutOnCharacter(std::string_view text, std::size_t limit);
// Appends the UTF-8 form of one code point; a value that is no Unicode scalar value (a surrogate
// or above U+10FFFF) appends U+FFFD, so the result is always well-formed.
void AppendUtf8(std::string& out, char32_t codePoint);

// --- XPath --------------------------------------------------------------------------------------

// An XPath 1.0 string literal whose value is exactly `text`: 'abc' when the text holds no
// apostrophe, "it's" when it holds no double quote, and a concat() of apostrophe-quoted runs and
// double-quoted apostrophes when it holds both: a'b"c gives concat('a',"'",'b"c').
std::string XPathLiteral(std::string_view text);

// --- Tables keyed by text ---------------------------------------------------------------------

// The hash of a table keyed by std::string that is looked up by a view of the text, without a
// copy: std::unordered_map<std::string, T, TextHash, std::equal_to<>>.
struct TextHash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the standard library's name
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

}  // namespace qrv
