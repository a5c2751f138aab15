#include "platform/text/Escaping.h"

namespace qrv {

namespace {

const char* HtmlTextEntity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

const char* HtmlAttributeEntity(char c) {
  switch (c) {
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    case '\\':
      return "&#92;";
    default:
      return HtmlTextEntity(c);
  }
}

const char* KeyTextEntity(char c) {
  switch (c) {
    case '\'':
      return "&apos;";
    case '"':
      return "&quot;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

// The text with every character that `entityOf` names replaced by its entity, in one pass.
template <typename EntityOf>
std::string Escaped(std::string_view text, EntityOf entityOf) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (const char* entity = entityOf(c)) {
      out += entity;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::string EscapeForHtmlText(std::string_view text) { return Escaped(text, HtmlTextEntity); }

std::string EscapeForHtmlAttribute(std::string_view text) { return Escaped(text, HtmlAttributeEntity); }

std::string EscapeForKeyText(std::string_view text) { return Escaped(text, KeyTextEntity); }

void EscapeForKeyTextFromLatin1(std::string_view bytes, std::string& out) {
  out.clear();
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (const char* entity = KeyTextEntity(ch)) {
      out += entity;
    } else if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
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
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace qrv
