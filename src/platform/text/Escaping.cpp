#include "platform/text/Escaping.h"

#include <array>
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

std::string EscapeForKeyText(std::string_view text) { return Escaped(text, kKeyText); }

void EscapeForKeyTextFromLatin1(std::string_view bytes, std::string& out) {
  out.clear();
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (const char* entity = kKeyText[c]) {
      out += entity;
    } else if (c < 0x80) {
      out.push_back(ch);
    } else {
      AppendUtf8(out, c);  // Latin-1: the byte is the code point
    }
  }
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

}  // namespace qrv
