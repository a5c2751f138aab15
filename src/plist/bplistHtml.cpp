// Property lists rendered as HTML, and the document as indented XML text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
#include "platform/text/Strings.h"
#include "plist/bplist.h"
#include "plist/bplistStyles.h"

namespace qrv {

namespace {

constexpr const char* kStyle =
    "<style type=\"text/css\">"
    "div.key { width: 100%; font-weight: bold; margin-top: 8px; } "
    ".subindent { margin-left: 24px; border: 1px solid black; padding-left: 8px; padding-bottom: 8px; }"
    "</style>";

constexpr const char* kDataSuppressed = "Data suppressed for preview.";

// Key and string texts are turned back from their escaped form in pieces of this size. How an "&"
// is read depends on at most kLongestEscape bytes from it ("&amp;apos;": the "&amp;" is an "&"
// only because "apos;" follows it).
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kLongestEscape = 10;

// Renders the list. Every div a key opens is closed by its value, whatever the value is, so the
// markup is balanced; array members inside a dictionary get a div each.
//
// The content grows only up to `limit` bytes: a value met once it holds that many is left out
// (counted in leftOut_ with every value inside it), and a text (a key, a value, white space
// between elements) that would take it further is cut on a character where it reaches the limit.
// The tags of the values shown are written whole and every element they open is closed, so the
// content passes the limit by at most one value's tags and the closing tags of the values it is in.
class HtmlRenderer {
public:
  HtmlRenderer(HtmlBuilder& html, std::size_t limit) : html_(html), limit_(limit) {}

  void Top(const XmlNodePtr& element) {
    if (Full()) {
      LeaveOut(element);
      return;
    }
    const std::string name = element->Name();
    if (name == "dict") {
      DictMembers(element);
    } else if (name == "array") {
      html_.Raw("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
      ArrayMembers(element);
      html_.Raw("</table>");
    } else if (name == "data") {
      ValueText(element->Value(), false);
    } else {
      Scalar(element, name);
    }
  }

  std::int64_t LeftOut() const { return leftOut_; }

private:
  // Whether no more of the list is shown: the content has reached the limit, or a text was cut.
  bool Full() const { return cut_ || html_.str().size() >= limit_; }

  // A value not shown: it and every value inside it.
  void LeaveOut(const XmlNodePtr& element) {
    if (element->Name() != "key") ++leftOut_;
    for (XmlNodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
      if (child->Type() == XmlNodeType::Element) LeaveOut(child);
    }
  }

  // White space between elements, copied as it is, as far as the limit.
  void Space(const std::string& space) {
    if (Full()) return;
    const std::size_t room = limit_ - html_.str().size();
    if (space.size() > room) cut_ = true;
    html_.Raw(CutOnCharacter(space, room));
  }

  // A value's text, counted as left out when it had to be cut.
  void ValueText(std::string_view text, bool keyText) {
    if (!BoundedText(text, keyText)) ++leftOut_;
  }

  // Writes the text escaped for HTML (a key or string text is shown as the characters its
  // escaped form stands for) as far as the limit; false when it was cut there.
  bool BoundedText(std::string_view text, bool keyText) {
    if (!keyText) return Within(text);
    // A key or string text is turned back piece by piece, so that a long one is never copied whole
    // to show its first part. A piece ends where a character starts, and never inside an escaped
    // one.
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = std::min(text.size(), at + kPieceBytes);
      if (end < text.size()) {
        const std::size_t amp = text.rfind('&', end - 1);
        if (amp != std::string_view::npos && amp > at && amp + kLongestEscape > end) {
          end = amp;
        } else if (const std::size_t whole = CutOnCharacter(text.substr(at), end - at).size(); whole > 0) {
          end = at + whole;
        }
      }
      if (!Within(bplist::Util_UnEscape(text.substr(at, end - at)))) return false;
      at = end;
    }
    return true;
  }

  bool Within(std::string_view shown) {
    if (html_.TextWithin(shown, limit_)) return true;
    cut_ = true;
    return false;
  }

  // A value's text: key and string texts may hold the escaped form, which is shown as the
  // characters it stands for.
  void Scalar(const XmlNodePtr& element, const std::string& name) {
    if (name == "true") {
      html_.Raw("YES");
    } else if (name == "false") {
      html_.Raw("NO");
    } else if (name == "data") {
      html_.Text(kDataSuppressed);
    } else {
      ValueText(element->Value(), name == "string" || name == "key");
    }
  }

  void DictMembers(const XmlNodePtr& dict) {
    bool open = false;  // a key's value div is open
    for (XmlNodePtr child = dict->FirstChild(); child; child = child->NextSibling()) {
      if (child->Type() != XmlNodeType::Element) {
        if (child->IsWhitespaceText()) {
          Space(child->Value());
        }
        continue;
      }
      if (child->Name() == "key") {
        // A key met when the list is full is left out with its value.
        if (Full()) continue;
        if (open) {
          html_.Raw("</div>");
        }
        html_.Raw("<div class=\"key\">");
        BoundedText(child->Value(), true);
        html_.Raw("</div><div>");
        open = true;
        continue;
      }
      if (Full()) {
        LeaveOut(child);
        if (open) {
          html_.Raw("</div>");
          open = false;
        }
        continue;
      }
      if (!open) {
        html_.Raw("<div>");
      }
      DictValue(child);
      html_.Raw("</div>");
      open = false;
    }
    if (open) {
      html_.Raw("</div>");
    }
  }

  void DictValue(const XmlNodePtr& element) {
    const std::string name = element->Name();
    if (name == "dict") {
      html_.Raw("<div class=\"subindent\">");
      DictMembers(element);
      html_.Raw("</div>");
    } else if (name == "array") {
      for (XmlNodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() != XmlNodeType::Element) continue;
        if (Full()) {
          LeaveOut(child);
          continue;
        }
        html_.Raw("<div>");
        DictValue(child);
        html_.Raw("</div>");
      }
    } else {
      Scalar(element, name);
    }
  }

  void ArrayMembers(const XmlNodePtr& array) {
    int index = 0;
    for (XmlNodePtr child = array->FirstChild(); child; child = child->NextSibling()) {
      if (child->Type() != XmlNodeType::Element) {
        if (child->IsWhitespaceText()) {
          Space(child->Value());
        }
        continue;
      }
      if (Full()) {
        LeaveOut(child);
        continue;
      }
      const std::string name = child->Name();
      if (name == "dict") {
        DictMembers(child);
      } else if (name == "array") {
        ArrayMembers(child);
      } else if (name == "string" || name == "integer" || name == "real" || name == "true" ||
                 name == "false" || name == "data") {
        html_.Raw(std::to_string(index));
        Scalar(child, name);
      } else {
        Scalar(child, name);
      }
      ++index;
    }
  }

  HtmlBuilder& html_;
  const std::size_t limit_;
  bool cut_ = false;
  std::int64_t leftOut_ = 0;
};

HtmlPart Content(const XmlDocumentPtr& doc, std::size_t limit) {
  if (!doc) {
    throw NilObjectException("bplist: no document to render");
  }
  HtmlBuilder html;
  XmlNodePtr plist = doc->DocumentElement();
  if (!plist) {
    return {html.Take(), 0};
  }
  HtmlRenderer renderer(html, limit);
  for (XmlNodePtr child = plist->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) {
      renderer.Top(child);
    }
  }
  return {html.Take(), renderer.LeftOut()};
}

}  // namespace

std::string bplist::private_AsHTML() const { return private_AsHTML(kNoLimit).html; }

std::string bplist::private_AsHTMLNoBody() const { return private_AsHTMLNoBody(kNoLimit).html; }

HtmlPart bplist::private_AsHTML(std::size_t limitBytes) const {
  HtmlPart part = Content(xmlplist, limitBytes);
  part.html = std::string("<html><head>") + kStyle + "</head><body>" + part.html + "</body></html>";
  return part;
}

HtmlPart bplist::private_AsHTMLNoBody(std::size_t limitBytes) const {
  HtmlPart part = Content(xmlplist, limitBytes);
  part.html.insert(0, kStyle);
  return part;
}

std::string bplist::hlvXMLprocess(const XmlNodePtr&, int) const {
  if (!xmlplist) {
    throw NilObjectException("bplist: no document");
  }
  return xmlplist->Transform(bplistStyles::kIdentity);
}

std::string bplist::hlvXMLtab(int count) {
  std::string tab;
  for (int i = 0; i < count; ++i) {
    tab += "     ";
    Application::YieldToNextThread();
  }
  return tab;
}

}  // namespace qrv
