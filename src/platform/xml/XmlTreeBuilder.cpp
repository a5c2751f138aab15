#include "platform/xml/XmlTreeBuilder.h"

// dict.h uses the types of tree.h without including it.
#include <libxml/tree.h>

#include <libxml/dict.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <cstddef>
#include <string>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlSupport.h"

namespace qrv {

namespace {

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The name as a C string, when it is a valid XML name; a NUL byte would cut it short.
std::string CheckedName(std::string_view name, const char* what) {
  std::string text(name);
  if (text.empty() || text.find('\0') != std::string::npos || xmlValidateName(X(text.c_str()), 0) != 0) {
    throw XmlException("\"" + text + "\" is not a valid " + what + " name");
  }
  return text;
}

// A document object that takes over a tree built elsewhere in this folder.
class BuiltDocument : public XmlDocument {
public:
  void Adopt(xmlDocPtr doc) {
    auto data = std::make_shared<detail::XmlDocData>(doc);  // owns it from here on
    Rebind(std::move(data), nullptr);
  }
};

}  // namespace

void XmlTreeBuilder::DocFree::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

XmlTreeBuilder::XmlTreeBuilder() = default;

XmlTreeBuilder::~XmlTreeBuilder() = default;

// The document is made when the first name or text is registered.
void XmlTreeBuilder::StartDocument() {
  detail::EnsureXmlLibraries();
  open_.clear();
  names_.clear();
  doc_.reset(xmlNewDoc(X("1.0")));
  if (!doc_) throw XmlException("Out of memory");
  // Names (and whatever else libxml2 interns later) are shared through the document's
  // dictionary, as in a parsed document.
  doc_->dict = xmlDictCreate();
  if (doc_->dict == nullptr) throw XmlException("Out of memory");
  ++document_;
}

XmlTreeBuilder::NameId XmlTreeBuilder::Name(std::string_view name) {
  const std::string text = CheckedName(name, "element");
  if (!doc_) StartDocument();
  const xmlChar* interned = xmlDictLookup(doc_->dict, X(text.c_str()), static_cast<int>(text.size()));
  if (interned == nullptr) throw XmlException("Out of memory");
  for (NameId id = 0; id < names_.size(); ++id) {
    if (names_[id] == interned) return id;
  }
  names_.push_back(interned);
  return names_.size() - 1;
}

_xmlNode* XmlTreeBuilder::NewElement(NameId name) {
  if (name >= names_.size()) throw XmlException("An element name that was never registered");
  if (open_.size() >= kMaxDepth) {
    throw XmlException("Elements are nested deeper than " + std::to_string(kMaxDepth) + " levels");
  }
  if (open_.empty() && doc_->children != nullptr) {
    throw XmlException("A document holds only one document element");
  }
  xmlNodePtr node = detail::NewBareNode(XML_ELEMENT_NODE, doc_.get());
  node->name = names_[name];
  Append(node);
  return node;
}

// Links a node as the last child of the open element, or of the document. Linked at once, it
// is freed with the document whatever happens next.
void XmlTreeBuilder::Append(_xmlNode* child) {
  detail::LinkLast(open_.empty() ? reinterpret_cast<xmlNodePtr>(doc_.get()) : open_.back(), child);
}

void XmlTreeBuilder::Open(NameId name) {
  xmlNodePtr element = NewElement(name);
  open_.push_back(element);
}

void XmlTreeBuilder::Close() {
  if (open_.empty()) throw XmlException("No element is open");
  open_.pop_back();
}

void XmlTreeBuilder::Leaf(NameId name, std::string_view text) {
  xmlNodePtr element = NewElement(name);
  if (!text.empty()) {
    detail::AddTextChild(element, detail::UpToNul(text), false);
  }
}

XmlTreeBuilder::SharedText XmlTreeBuilder::Share(std::string_view text) {
  if (!doc_) StartDocument();
  SharedText shared;
  shared.document_ = document_;
  if (text.empty()) return shared;
  text = detail::UpToNul(text);
  if (text.size() >= static_cast<std::size_t>(INT_MAX)) throw XmlException("A text too large to share");
  shared.content_ =
      xmlDictLookup(doc_->dict, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
  if (shared.content_ == nullptr) throw XmlException("Out of memory");
  shared.size_ = text.size();
  return shared;
}

void XmlTreeBuilder::Leaf(NameId name, const SharedText& text) {
  if (!doc_ || text.document_ != document_) throw XmlException("A shared text of another document");
  xmlNodePtr element = NewElement(name);
  if (text.content_ != nullptr) {
    detail::AddTextChild(element, std::string_view(reinterpret_cast<const char*>(text.content_), text.size_),
                         true);
  }
}

void XmlTreeBuilder::Attribute(std::string_view name, std::string_view value) {
  if (open_.empty()) throw XmlException("No element is open to take an attribute");
  const std::string key = CheckedName(name, "attribute");
  const std::string text(value);
  if (xmlSetProp(open_.back(), X(key.c_str()), X(text.c_str())) == nullptr) {
    throw XmlException("Out of memory");
  }
}

XmlDocumentPtr XmlTreeBuilder::Finish() {
  if (!open_.empty()) throw XmlException("Elements are still open");
  if (!doc_ || xmlDocGetRootElement(doc_.get()) == nullptr) {
    throw XmlException("The document has no element");
  }
  auto document = std::make_shared<BuiltDocument>();
  document->Adopt(doc_.get());
  static_cast<void>(doc_.release());  // the document owns it now
  open_.clear();
  names_.clear();
  return document;
}

}  // namespace qrv
