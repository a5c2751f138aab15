#include "export/SafeNames.h"

#include <cstdint>
#include <vector>

#include "common/StringTools.h"
#include "platform/text/Graphemes.h"

namespace qrv::SafeNames {

namespace {

// The longest extension of the name itself that a cut keeps.
constexpr std::size_t kMaxOwnExtensionBytes = 16;

// The text up to its first CR or LF.
std::string_view FirstLine(std::string_view text) {
  const std::size_t end = text.find_first_of("\r\n");
  return end == std::string_view::npos ? text : text.substr(0, end);
}

// Control characters become "_": the C0 set with DEL, and the C1 set (U+0080 to U+009F, two bytes
// C2 80 to C2 9F in UTF-8). Other bytes, invalid UTF-8 included, stay as they are.
std::string ReplaceControlCharacters(std::string_view line) {
  std::string result;
  result.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7F) {
      result += '_';
    } else if (c == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(line[i + 1]) <= 0x9F) {
      result += '_';
      ++i;
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

// The cut without the blanks it ends on, unless blanks are all it holds.
std::string WithoutTrailingBlanks(std::string_view cut) {
  std::string trimmed = RTrim(cut);
  return trimmed.empty() ? std::string(cut) : trimmed;
}

}  // namespace

std::string CutName(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::string(name);
  return WithoutTrailingBlanks(CutOnCharacter(name, limit));
}

std::string ProposedName(std::string_view text) {
  if (text.size() <= kMaxNameBytes) return std::string(text);
  std::size_t cut = CutOnCharacter(text, kMaxNameBytes).size();
  // A grapheme is at least one byte: no more characters than bytes are read.
  const std::vector<std::size_t> ends = Graphemes::Ends(text, static_cast<std::int64_t>(kMaxNameBytes));
  for (const std::size_t end : ends) {
    if (end <= kMaxNameBytes) cut = end;
  }
  return WithoutTrailingBlanks(text.substr(0, cut));
}

bool IsReservedName(std::string_view name) { return name.empty() || name == "." || name == ".."; }

std::string SafeFileName(std::string_view text, std::string_view extension) {
  // The reserved set, the ellipsis and "Untitled" are the program's one rule for file names.
  std::string name = StringTools::asSafeFileName(ReplaceControlCharacters(FirstLine(text)));
  std::string kept = ReplaceControlCharacters(FirstLine(extension));
  if (kept.empty()) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxOwnExtensionBytes) {
      kept = name.substr(dot);
      name.erase(dot);
    }
  } else {
    for (char& c : kept) {
      if (c == '/') c = '_';
    }
  }
  kept = std::string(CutOnCharacter(kept, kMaxNameBytes - 1));
  std::string safe = CutName(name, kMaxNameBytes - kept.size()) + kept;
  // The cut may leave a name that is none (only stops, or nothing at all).
  if (IsReservedName(safe)) safe = StringTools::asSafeFileName("");
  return safe;
}

}  // namespace qrv::SafeNames
