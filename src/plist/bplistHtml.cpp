// Property lists rendered as HTML, and the document as indented XML text.
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/HtmlBuilder.h"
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

// Renders the list. Every div a key opens is closed by its value, whatever the value is, so the
// markup is balanced; array members inside a dictionary get a div each.
class HtmlRenderer {
public:
  explicit HtmlRenderer(HtmlBuilder& html) : html_(html) {}

  void Top(const XmlNodePtr& element) {
    const std::string name = element->Name();
    if (name == "dict") {
      DictMembers(element);
    } else if (name == "array") {
      html_.Raw("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
      ArrayMembers(element);
      html_.Raw("</table>");
    } else if (name == "data") {
      html_.Text(element->Value());
    } else {
      Scalar(element, name);
    }
  }

private:
  // A value's text: key and string texts may hold the escaped form, which is shown as the
  // characters it stands for.
  void Scalar(const XmlNodePtr& element, const std::string& name) {
    if (name == "true") {
      html_.Raw("YES");
    } else if (name == "false") {
      html_.Raw("NO");
    } else if (name == "data") {
      html_.Text(kDataSuppressed);
    } else if (name == "string" || name == "key") {
      html_.Text(bplist::Util_UnEscape(element->Value()));
    } else {
      html_.Text(element->Value());
    }
  }

  void DictMembers(const XmlNodePtr& dict) {
    bool open = false;  // a key's value div is open
    for (XmlNodePtr child = dict->FirstChild(); child; child = child->NextSibling()) {
      if (child->Type() != XmlNodeType::Element) {
        if (child->IsWhitespaceText()) {
          html_.Raw(child->Value());  // white space only
        }
        continue;
      }
      if (child->Name() == "key") {
        if (open) {
          html_.Raw("</div>");
        }
        html_.Raw("<div class=\"key\">").Text(bplist::Util_UnEscape(child->Value())).Raw("</div><div>");
        open = true;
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
        if (child->Type() == XmlNodeType::Element) {
          html_.Raw("<div>");
          DictValue(child);
          html_.Raw("</div>");
        }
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
          html_.Raw(child->Value());  // white space only
        }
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
};

std::string Content(const XmlDocumentPtr& doc) {
  if (!doc) {
    throw NilObjectException("bplist: no document to render");
  }
  HtmlBuilder html;
  XmlNodePtr plist = doc->DocumentElement();
  if (!plist) {
    return html.Take();
  }
  for (XmlNodePtr child = plist->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) {
      HtmlRenderer(html).Top(child);
    }
  }
  return html.Take();
}

}  // namespace

std::string bplist::private_AsHTML() const {
  return std::string("<html><head>") + kStyle + "</head><body>" + Content(xmlplist) + "</body></html>";
}

std::string bplist::private_AsHTMLNoBody() const { return kStyle + Content(xmlplist); }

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
