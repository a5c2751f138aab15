#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Builds an HTML fragment in which text from a backup can never turn into markup. Each way in
// says what its argument is:
//
//   Text(text)    text shown in an element: "&", "<" and ">" escaped (the default for any value)
//   TextWithin(text, limit)  the same, as far as a fragment bounded in length has room for it
//   Lines(text)   the same, and every line ending (CR, LF or CR LF) a "<br/>"
//   Attr(value)   a value inside a quoted attribute, single or double: both quotes, "&", "<",
//                 ">" and "\" escaped
//   Raw(markup)   markup as it stands: only the program's own constants (tags, template pieces),
//                 never a value read from a backup, a preference or the user
//   Html(other)   a fragment that another builder (or one of our own HTML writers) made
//
// All of them work byte by byte on UTF-8, so characters outside ASCII pass unchanged.
namespace qrv {

// What a page shows of something that may be too long to show whole: the fragment of its first
// part, and how many of its items (entries, lines, records) the fragment does not show in full.
struct HtmlPart {
  std::string html;
  std::int64_t leftOut = 0;
};
// The bound of a fragment made whole, whatever its length.
inline constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

class HtmlBuilder {
public:
  HtmlBuilder& Text(std::string_view text);
  // Text(text) when the fragment then holds no more than `limit` bytes, and true. Otherwise as
  // much of the text's beginning as keeps it within `limit` (cut where a character starts, never
  // inside an escaped one; nothing when it already holds `limit` or more), and false. Costs no
  // more than the part written, however long the text: a page shows the first part of a long one.
  bool TextWithin(std::string_view text, std::size_t limit);
  HtmlBuilder& Lines(std::string_view text);
  HtmlBuilder& Attr(std::string_view value);
  HtmlBuilder& Raw(std::string_view markup);
  HtmlBuilder& Html(const HtmlBuilder& other);

  // An element holding escaped text: Element("b", name) gives "<b>" + Text(name) + "</b>".
  HtmlBuilder& Element(std::string_view tag, std::string_view text);
  // A link whose address and text are both escaped for where they go.
  HtmlBuilder& Link(std::string_view href, std::string_view text);

  const std::string& str() const { return m_html; }
  std::string Take() { return std::move(m_html); }
  bool empty() const { return m_html.empty(); }

private:
  std::string m_html;
};

}  // namespace qrv
