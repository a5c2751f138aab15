#include "common/StringTools.h"

#include <algorithm>

#include "common/MyLocalizableStrings.h"
#include "common/SHA1.h"
#include "common/SHA1_Support.h"
#include "log/Logging.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Escaping.h"
#include "platform/text/RegEx.h"
#include "platform/text/Strings.h"
#include "platform/text/TextBound.h"

namespace qrv::StringTools {

namespace {

// A version field as exactly two characters: "00" in front, then the last two kept.
std::string TwoDigitField(std::string_view version, std::int64_t index) {
  return Right("00" + NthField(version, ".", index), 2);
}

// The characters a file name must not hold, in the order they are replaced.
constexpr std::string_view kUnsafeFileNameCharacters[] = {"?", "[", "]", "\\", "/", "=", "+",
                                                          "<", ">", ";", "\"", ",", ":"};

std::string ReplaceUnsafeFileNameCharacters(std::string_view name) {
  std::string result(name);
  for (std::string_view unsafe : kUnsafeFileNameCharacters) {
    result = ReplaceAll(result, unsafe, "_");
  }
  // No file system takes a NUL in a name; a text from a backup may hold one.
  std::replace(result.begin(), result.end(), '\0', '_');
  return ReplaceAll(result, "\u2026", "...");
}

bool CanNameAFile(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

std::string HTMLencode(std::string_view text) { return EscapeForHtmlLinesKeepingEntities(text); }

std::string HTMLstrip(std::string_view html) {
  std::string result = Grep(html, "<br.*>", "\\n");
  result = Grep(result, "<div.*>", "\\n");
  result = Grep(result, "<.*>", "");
  result = Grep(result, "&nbsp;", " ");
  result = Grep(result, "&amp;", "&");
  return ReplaceLineEndings(result, EndOfLine());
}

std::string vcf_escape(std::string_view text) {
  Logging::WriteLog("StringTools.vcfEscape", Logging::kLevelTrace);
  std::string result = ReplaceAll(text, "\\", "\\\\");
  result = ReplaceLineEndings(result, "\\n");
  result = ReplaceAll(result, ",", "\\,");
  return ReplaceAll(result, ";", "\\;");
}

std::string Like_Special(std::string_view text) {
  std::string pattern;
  const std::int64_t length = Len(text);
  for (std::int64_t i = 1; i <= length; ++i) {
    const std::string character = Mid(text, i, 1);
    pattern += '%';
    // A lone apostrophe would end the SQL string literal and let the rest of the text run as SQL.
    pattern += character == "'" ? "''" : character;
    Application::YieldToNextThread();
  }
  return " LIKE '" + pattern + "%' ";
}

std::string Grep(std::string_view source, std::string_view pattern, std::string_view replacement) {
  RegEx expression;
  expression.SearchPattern = std::string(pattern);
  expression.ReplacementPattern = std::string(replacement);
  expression.Options.CaseSensitive = false;
  expression.Options.Greedy = false;
  expression.Options.DotMatchAll = false;
  expression.Options.ReplaceAllMatches = true;
  return expression.Replace(source);
}

std::string asHash(std::string_view text) { return SHA1_Support::Hexify(SHA1::Hash(text), false); }

std::string firstLine(std::string_view text) {
  // Every line ending starts with CR or LF: the first of them ends the first line, and the rest of
  // the text (a backup's name can be a million characters) is never copied.
  return std::string(text.substr(0, std::min(text.find('\r'), text.find('\n'))));
}

std::string asSafeFileName(std::string_view text) {
  std::string name = ReplaceUnsafeFileNameCharacters(firstLine(text));
  if (CanNameAFile(name)) {
    return name;
  }
  // "", "." and ".." name no file of their own (the last two are the folder and its parent).
  name = ReplaceUnsafeFileNameCharacters(firstLine(MyLocalizableStrings::kLexUntitled()));
  return CanNameAFile(name) ? name : "_";
}

std::string fileextension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
  return last.empty() ? std::string() : "." + std::string(last);
}

bool versionIsLowerThan(std::string_view a, std::string_view b, std::int64_t n) {
  std::string numberA;
  std::string numberB;
  for (std::int64_t field = 1; field <= n; ++field) {
    numberA += TwoDigitField(a, field);
    numberB += TwoDigitField(b, field);
    Application::YieldToNextThread();
  }
  return Val(numberA) < Val(numberB);
}

namespace {
TextWidthMeasure& InstalledTextWidthMeasure() {
  static TextWidthMeasure measure;
  return measure;
}
}  // namespace

void setTextWidthMeasure(TextWidthMeasure measure) { InstalledTextWidthMeasure() = std::move(measure); }

std::int64_t getTextWidth(std::string_view text, std::string_view font, std::int64_t size) {
  const TextWidthMeasure& measure = InstalledTextWidthMeasure();
  if (!measure) throw UnsupportedOperationException("No text measurement is installed");
  // A text from a backup can be a million characters: its first part is measured, which is wider
  // than anything it is drawn into already, and the cost stays that of a line.
  const std::string head = Left(text, TextBound::kLine);
  if (head.size() == text.size()) return static_cast<std::int64_t>(measure(text, font, size));
  return static_cast<std::int64_t>(measure(head + "\xE2\x80\xA6", font, size));
}

std::string parseVersion(std::string_view version) {
  return TwoDigitField(version, 1) + TwoDigitField(version, 2) + TwoDigitField(version, 3);
}

std::string asString(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace qrv::StringTools
