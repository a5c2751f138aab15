#include "platform/text/Escaping.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "platform/text/Strings.h"

namespace qrv {

namespace {

// The entity of each byte that a place escapes; nullptr for the bytes that stay as they are.
using EntityTable = std::array<const char*, 256>;

constexpr EntityTable Entities(std::initializer_list<std::pair<char, const char*>> entities) {
  EntityTable table{};
  for (const auto& [c, entity] : entities) table[static_cast<unsigned char>(c)] = entity;
  return table;
}

constexpr EntityTable kHtmlText = Entities({{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}});
constexpr EntityTable kHtmlAttribute = Entities(
    {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}, {'\\', "&#92;"}});
constexpr EntityTable kKeyText = Entities({{'\'', "&apos;"}, {'"', "&quot;"}, {'<', "&lt;"}, {'>', "&gt;"}});
constexpr EntityTable kAngles = Entities({{'<', "&lt;"}, {'>', "&gt;"}});

// The escapes of key texts after their "&": each stands for its character.
constexpr std::pair<std::string_view, char> kKeyTextEscapes[] = {
    {"apos;", '\''}, {"quot;", '"'}, {"lt;", '<'}, {"gt;", '>'}};
constexpr std::string_view kAmpName = "amp;";

bool StartsWithName(std::string_view text, std::string_view name) {
  return text.size() >= name.size() && AsciiCIEquals(text.substr(0, name.size()), name);
}

bool CharacterEscapeFollows(std::string_view after) {
  for (const auto& [name, character] : kKeyTextEscapes) {
    if (StartsWithName(after, name)) return true;
  }
  return false;
}

// Whether an "&" followed by `after` is read as the start of an escape: one of a character's,
// or "&amp;" before a character's escape or before another "amp;" (the form escaping gives an
// "&" that is read so itself). Escaping writes an "&" as "&amp;" exactly where this holds, and
// un-escaping reads one there; anywhere else an "&" is text both ways.
bool ReadAsEscape(std::string_view after) {
  if (CharacterEscapeFollows(after)) return true;
  if (!StartsWithName(after, kAmpName)) return false;
  const std::string_view next = after.substr(kAmpName.size());
  return CharacterEscapeFollows(next) || StartsWithName(next, kAmpName);
}

// The text with every byte that the table names replaced by its entity, in one pass.
std::string Escaped(std::string_view text, const EntityTable& entities) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (const char* entity = entities[static_cast<unsigned char>(c)]) {
      out += entity;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string EscapeForHtmlText(std::string_view text) { return Escaped(text, kHtmlText); }

std::string EscapeForHtmlAttribute(std::string_view text) { return Escaped(text, kHtmlAttribute); }

namespace {

// EscapeForKeyText into `out`; with `latin1`, a byte above 0x7F is taken as a Latin-1 character.
void AppendKeyText(std::string_view text, bool latin1, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    if (const char* entity = kKeyText[c]) {
      out += entity;
    } else if (ch == '&' && ReadAsEscape(text.substr(i + 1))) {
      out += "&amp;";
    } else if (latin1 && c >= 0x80) {
      AppendUtf8(out, c);  // Latin-1: the byte is the code point
    } else {
      out.push_back(ch);
    }
  }
}

}  // namespace

std::string EscapeForKeyText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendKeyText(text, false, out);
  return out;
}

bool KeyTextNeedsEscaping(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'' || c == '"' || c == '<' || c == '>' || (c == '&' && ReadAsEscape(text.substr(i + 1)))) {
      return true;
    }
  }
  return false;
}

void EscapeForKeyTextFromLatin1(std::string_view bytes, std::string& out) {
  out.clear();
  out.reserve(bytes.size());
  AppendKeyText(bytes, true, out);
}

std::string UnescapeKeyText(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  // One pass: what an escape turns into is never read again, so "&amp;apos;" is "&apos;".
  for (; amp != std::string_view::npos; amp = text.find('&', at)) {
    out.append(text.substr(at, amp - at));
    const std::string_view after = text.substr(amp + 1);
    at = amp + 1;
    char character = '&';
    for (const auto& [name, named] : kKeyTextEscapes) {
      if (StartsWithName(after, name)) {
        character = named;
        at += name.size();
        break;
      }
    }
    if (at == amp + 1 && ReadAsEscape(after)) {
      at += kAmpName.size();  // "&amp;" before an escape's name
    }
    out.push_back(character);
  }
  out.append(text.substr(at));
  return out;
}

std::string EscapeForHtmlLinesKeepingEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "<br/>";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (const char* entity = kAngles[static_cast<unsigned char>(c)]) {
      out += entity;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string DecodeHtmlReferences(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
      {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"amp", "&"}, {"nbsp", " "}};
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(i, amp - i));
    i = amp + 1;
    const std::size_t semi = text.find(';', amp + 1);
    // References are short; a far semicolon belongs to something else.
    if (semi == std::string_view::npos || semi - amp > 10) {
      out += '&';
      continue;
    }
    const std::string_view name = text.substr(amp + 1, semi - amp - 1);
    std::string decoded;
    for (const auto& [entity, character] : kNamed) {
      if (name == entity) decoded = character;
    }
    if (decoded.empty() && name.size() >= 2 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t code = 0;
      const auto [at, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
      // Only a character that may stand in text: no NUL, surrogate or code beyond Unicode.
      const bool character = !digits.empty() && error == std::errc() && at == digits.data() + digits.size() &&
                             code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
      if (character) decoded = Chr(code);
    }
    if (decoded.empty()) {
      out += '&';
    } else {
      out += decoded;
      i = semi + 1;
    }
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace qrv
