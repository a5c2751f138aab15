#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Text conversions shared by the screens, the exporters and the backup library. Lengths and
// positions count characters; every "replace" replaces every occurrence, left to right. Only
// Grep (and HTMLstrip, which uses it) takes regular expressions; all other patterns are plain.
namespace qrv::StringTools {

// ">" becomes "&gt;", "<" becomes "&lt;", and every line ending (CR, LF or CR LF) "<br/>".
// The ampersand is left as it is (EscapeForHtmlLinesKeepingEntities, platform/text/Escaping.h);
// plain backup text goes through EscapeForHtmlText instead.
std::string HTMLencode(std::string_view text);

// Plain text from HTML: line-break tags and opening div tags become line breaks, every other tag
// on one line is removed, "&nbsp;" becomes a blank and "&amp;" an ampersand (no other entity is
// decoded), and line endings become the platform's.
std::string HTMLstrip(std::string_view html);

// The text escaped for a vCard or iCalendar value: backslashes doubled, every line ending
// written as backslash-n, and commas and semicolons preceded by a backslash.
std::string vcf_escape(std::string_view text);

// An SQL LIKE fragment that matches a text holding the given characters in the given order with
// anything between them: " LIKE '%1%2%3%' " for "123", " LIKE '%' " for "". An apostrophe is
// doubled, so it stays inside the SQL string literal.
std::string Like_Special(std::string_view text);

// The source with every match of the regular expression `pattern` replaced by `replacement`.
// Matching ignores letter case, quantifiers take the shortest run that lets the match succeed,
// and "." does not match a line ending. In the replacement, "\n" stands for a line feed and
// "\xHH" for the character of that code. A pattern that does not compile raises RegExException.
std::string Grep(std::string_view source, std::string_view pattern, std::string_view replacement);

// The SHA-1 of the text's bytes as 40 lower-case hexadecimal digits.
std::string asHash(std::string_view text);

// The text up to its first line ending (all of it when it has none).
std::string firstLine(std::string_view text);

// A file name made of the text's first line: each of ? [ ] \ / = + < > ; " , : becomes "_" and
// the ellipsis character three full stops. A result that could not name a file ("", "." or "..")
// is replaced by the name for untitled things.
std::string asSafeFileName(std::string_view text);

// "." followed by the text after the last "." of the name; "" when that text is empty. A name
// without any "." gives "." and the whole name ("photo" gives ".photo").
std::string fileextension(std::string_view name);

// True when version a is lower than version b in their first n "."-separated fields, each field
// counting as its last two characters after "00" is put in front ("3.6" < "3.10" with n = 2).
// Gives the other threads a turn once per field.
bool versionIsLowerThan(std::string_view a, std::string_view b, std::int64_t n);

// The width in whole pixels (the fraction dropped) of the text drawn in the font at the size,
// as measured on a 320 by 60 pixel, 32-bit scratch picture. A text longer than TextBound::kLine
// characters is measured as its first kLine characters and "…" (the measure is handed no more):
// that is wider than anything it is drawn into, and its cost stays that of a line. Measuring needs the window
// toolkit, which this library does not link (it stays usable without a display), so the program installs the
// measurement at start-up with setTextWidthMeasure (a Picture(320, 60, 32) and its Graphics::StringWidth);
// without one this raises UnsupportedOperationException rather than guess.
using TextWidthMeasure =
    std::function<double(std::string_view text, std::string_view font, std::int64_t size)>;
void setTextWidthMeasure(TextWidthMeasure measure);
std::int64_t getTextWidth(std::string_view text, std::string_view font, std::int64_t size);

// The first three "."-separated fields as two digits each: "3.1.2" gives "030102"; a missing
// field gives "00".
std::string parseVersion(std::string_view version);

// "TRUE" or "FALSE".
std::string asString(bool value);

}  // namespace qrv::StringTools
