/*
 * Appends escaped text, attribute values and markup to one growing string, so the order of the
 * calls is the order of the output. Element and Link put their tags together by hand and send only
 * the contents through Text and Attr. TextWithin measures its limit against the whole fragment
 * written so far, not only against what it adds.
 */
#include "platform/text/HtmlBuilder.h"

#include <algorithm>

#include "platform/text/Escaping.h"
#include "platform/text/Strings.h"

namespace qrv {

HtmlBuilder& HtmlBuilder::Text(std::string_view text) {
  m_html += EscapeForHtmlText(text);
  return *this;
}

bool HtmlBuilder::TextWithin(std::string_view text, std::size_t limit) {
  // At or over the limit the subtraction would wrap around in the unsigned type and give a huge
  // room.
  const std::size_t room = m_html.size() < limit ? limit - m_html.size() : 0;
  // Escaping never shortens a text: one longer than the room is cut whatever it holds.
  if (text.size() <= room) {
    std::string escaped = EscapeForHtmlText(text);
    if (escaped.size() <= room) {
      m_html += escaped;
      return true;
    }
  }
  // The longest beginning whose escaped form fits.
  std::size_t fits = 0;
  // `fits` is a length that fits, `over` one that does not, and halving stops when they are
  // neighbours. With a room of 10 and a text of 4000 bytes, `over` starts at 11, so each try
  // escapes at most 10 bytes.
  for (std::size_t over = std::min(text.size(), room) + 1; fits + 1 < over;) {
    const std::size_t mid = fits + (over - fits) / 2;
    if (EscapeForHtmlText(CutOnCharacter(text, mid)).size() <= room) {
      fits = mid;
    } else {
      over = mid;
    }
  }
  m_html += EscapeForHtmlText(CutOnCharacter(text, fits));
  return false;
}

HtmlBuilder& HtmlBuilder::Lines(std::string_view text) {
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    Text(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    m_html += "<br/>";
    // CR LF is one line ending.
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return *this;
}

HtmlBuilder& HtmlBuilder::Attr(std::string_view value) {
  m_html += EscapeForHtmlAttribute(value);
  return *this;
}

HtmlBuilder& HtmlBuilder::Raw(std::string_view markup) {
  m_html += markup;
  return *this;
}

HtmlBuilder& HtmlBuilder::Html(const HtmlBuilder& other) {
  m_html += other.m_html;
  return *this;
}

HtmlBuilder& HtmlBuilder::Element(std::string_view tag, std::string_view text) {
  m_html.append("<").append(tag).append(">");
  Text(text);
  m_html.append("</").append(tag).append(">");
  return *this;
}

HtmlBuilder& HtmlBuilder::Link(std::string_view href, std::string_view text) {
  m_html += "<a href=\"";
  Attr(href);
  m_html += "\">";
  return Text(text).Raw("</a>");
}

}  // namespace qrv
