#pragma once

#include <string>
#include <string_view>

// Builds an HTML fragment in which text from a backup can never turn into markup. Each way in
// says what its argument is:
//
//   Text(text)    text shown in an element: "&", "<" and ">" escaped (the default for any value)
//   Lines(text)   the same, and every line ending (CR, LF or CR LF) a "<br/>"
//   Attr(value)   a value inside a quoted attribute, single or double: both quotes, "&", "<",
//                 ">" and "\" escaped
//   Raw(markup)   markup as it stands: only the program's own constants (tags, template pieces),
//                 never a value read from a backup, a preference or the user
//   Html(other)   a fragment that another builder (or one of our own HTML writers) made
//
// All of them work byte by byte on UTF-8, so characters outside ASCII pass unchanged.
namespace qrv {

class HtmlBuilder {
public:
  HtmlBuilder& Text(std::string_view text);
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
