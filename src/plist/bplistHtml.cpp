// Property lists rendered as HTML, and the document as indented XML text.
#include "platform/runtime/Application.h"
#include "platform/runtime/Exceptions.h"
#include "platform/text/Escaping.h"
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
  explicit HtmlRenderer(std::string& out) : out_(out) {}

  void Top(const XmlNodePtr& element) {
    const std::string name = element->Name();
    if (name == "dict") {
      DictMembers(element);
    } else if (name == "array") {
      out_ += "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\">";
      ArrayMembers(element);
      out_ += "</table>";
    } else if (name == "data") {
      out_ += EscapeForHtmlText(element->Value());
    } else {
      Scalar(element, name);
    }
  }

private:
  // A value's text: key and string texts may hold the escaped form, which is shown as the
  // characters it stands for.
  void Scalar(const XmlNodePtr& element, const std::string& name) {
    if (name == "true") {
      out_ += "YES";
    } else if (name == "false") {
      out_ += "NO";
    } else if (name == "data") {
      out_ += kDataSuppressed;
    } else if (name == "string" || name == "key") {
      out_ += EscapeForHtmlText(bplist::Util_UnEscape(element->Value()));
    } else {
      out_ += EscapeForHtmlText(element->Value());
    }
  }

  void DictMembers(const XmlNodePtr& dict) {
    bool open = false;  // a key's value div is open
    for (XmlNodePtr child = dict->FirstChild(); child; child = child->NextSibling()) {
      if (child->Type() != XmlNodeType::Element) {
        if (child->IsWhitespaceText()) {
          out_ += child->Value();
        }
        continue;
      }
      if (child->Name() == "key") {
        if (open) {
          out_ += "</div>";
        }
        out_ +=
            "<div class=\"key\">" + EscapeForHtmlText(bplist::Util_UnEscape(child->Value())) + "</div><div>";
        open = true;
        continue;
      }
      if (!open) {
        out_ += "<div>";
      }
      DictValue(child);
      out_ += "</div>";
      open = false;
    }
    if (open) {
      out_ += "</div>";
    }
  }

  void DictValue(const XmlNodePtr& element) {
    const std::string name = element->Name();
    if (name == "dict") {
      out_ += "<div class=\"subindent\">";
      DictMembers(element);
      out_ += "</div>";
    } else if (name == "array") {
      for (XmlNodePtr child = element->FirstChild(); child; child = child->NextSibling()) {
        if (child->Type() == XmlNodeType::Element) {
          out_ += "<div>";
          DictValue(child);
          out_ += "</div>";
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
          out_ += child->Value();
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
        out_ += std::to_string(index);
        Scalar(child, name);
      } else {
        Scalar(child, name);
      }
      ++index;
    }
  }

  std::string& out_;
};

std::string Content(const XmlDocumentPtr& doc) {
  if (!doc) {
    throw NilObjectException("bplist: no document to render");
  }
  std::string out;
  XmlNodePtr plist = doc->DocumentElement();
  if (!plist) {
    return out;
  }
  for (XmlNodePtr child = plist->FirstChild(); child; child = child->NextSibling()) {
    if (child->Type() == XmlNodeType::Element) {
      HtmlRenderer(out).Top(child);
    }
  }
  return out;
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
