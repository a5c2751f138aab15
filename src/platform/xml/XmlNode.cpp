#include "platform/xml/XmlNode.h"

#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <memory>
#include <vector>

#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"
#include "platform/xml/XmlSupport.h"

namespace qrv {

namespace {

const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

std::string S(const xmlChar* text) {
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

bool IsDocumentNode(const xmlNode* node) {
  return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// Elements and the document hold children; everything else is a leaf here.
bool HoldsChildren(const xmlNode* node) { return node->type == XML_ELEMENT_NODE || IsDocumentNode(node); }

bool IsTextLike(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

const char* KindName(const xmlNode* node) {
  switch (node->type) {
    case XML_ELEMENT_NODE:
      return "element";
    case XML_ATTRIBUTE_NODE:
      return "attribute";
    case XML_TEXT_NODE:
      return "text";
    case XML_CDATA_SECTION_NODE:
      return "CDATA";
    case XML_ENTITY_REF_NODE:
      return "entity reference";
    case XML_PI_NODE:
      return "processing instruction";
    case XML_COMMENT_NODE:
      return "comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return "document";
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
      return "document type";
    default:
      return "declaration";
  }
}

std::string QualifiedName(const xmlNode* node) {
  std::string name = S(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) name = S(node->ns->prefix) + ":" + name;
  return name;
}

xmlAttrPtr FindAttribute(const xmlNode* element, const std::string& name) {
  for (xmlAttrPtr attr = element->properties; attr != nullptr; attr = attr->next) {
    if (attr->ns == nullptr || attr->ns->prefix == nullptr) {
      if (name == reinterpret_cast<const char*>(attr->name)) return attr;
    } else if (QualifiedName(reinterpret_cast<const xmlNode*>(attr)) == name) {
      return attr;
    }
  }
  return nullptr;
}

std::string AttributeValue(xmlAttrPtr attr) {
  const xmlNode* only = attr->children;
  if (only == nullptr) return "";
  if (only->next == nullptr && only->type == XML_TEXT_NODE) return S(only->content);
  xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
  std::string value = S(text);
  xmlFree(text);
  return value;
}

// Gives an attribute that belongs to no element a new value, stored as plain text.
void SetDetachedAttributeValue(xmlAttrPtr attr, const std::string& value) {
  if (attr->children != nullptr) xmlFreeNodeList(attr->children);
  attr->children = attr->last = nullptr;
  xmlNodePtr text = xmlNewDocText(attr->doc, X(value));
  if (text == nullptr) throw XmlException("Out of memory");
  text->parent = reinterpret_cast<xmlNodePtr>(attr);
  attr->children = attr->last = text;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

XmlNode::XmlNode(Key, std::shared_ptr<XmlDocument> owner, std::shared_ptr<detail::XmlDocData> data,
                 _xmlNode* node)
    : owner_(std::move(owner)),
      data_(std::move(data)),
      node_(node != nullptr ? node : reinterpret_cast<xmlNodePtr>(data_->Doc())) {
  data_->Retain(node_);
}

XmlNode::~XmlNode() {
  if (data_) data_->Release(node_);
}

void XmlNode::Rebind(std::shared_ptr<detail::XmlDocData> data, _xmlNode* node) {
  data_->Release(node_);
  data_ = std::move(data);
  node_ = node != nullptr ? node : reinterpret_cast<xmlNodePtr>(data_->Doc());
  data_->Retain(node_);
}

XmlNodePtr XmlNode::Make(const std::shared_ptr<XmlDocument>& owner,
                         const std::shared_ptr<detail::XmlDocData>& data, _xmlNode* node) {
  if (node == nullptr || node->type == XML_NAMESPACE_DECL) return nullptr;
  if (IsDocumentNode(node) && owner && owner->data_ == data) return owner;
  return std::make_shared<XmlNode>(Key(), owner, data, node);
}

XmlNodePtr XmlNode::Wrap(_xmlNode* node) const { return Make(DocumentObject(), data_, node); }

std::shared_ptr<XmlDocument> XmlNode::DocumentObject() const {
  if (owner_) return owner_;
  // Only the XmlDocument itself has no owner.
  return std::static_pointer_cast<XmlDocument>(std::const_pointer_cast<Object>(shared_from_this()));
}

// ---- identity and kind -----------------------------------------------------------------------

std::string XmlNode::Name() const {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      return QualifiedName(node_);
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return "#document";
    case XML_DOCUMENT_FRAG_NODE:
      return "#document-fragment";
    default:
      return S(node_->name);
  }
}

void XmlNode::Name(const std::string& name) {
  if (node_->type != XML_ELEMENT_NODE) {
    throw XmlException(std::string("A ") + KindName(node_) + " node cannot be renamed");
  }
  detail::CheckXmlName(name, "element");
  xmlNodeSetName(node_, X(name));
}

XmlNodeType XmlNode::Type() const {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
      return XmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
      return XmlNodeType::Attribute;
    case XML_TEXT_NODE:
      return XmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
      return XmlNodeType::CData;
    case XML_ENTITY_REF_NODE:
      return XmlNodeType::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
      return XmlNodeType::Entity;
    case XML_PI_NODE:
      return XmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
      return XmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
      return XmlNodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
      return XmlNodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE:
      return XmlNodeType::DocumentFragment;
    case XML_NOTATION_NODE:
      return XmlNodeType::Notation;
    default:
      return XmlNodeType::Other;
  }
}

bool XmlNode::IsWhitespaceText() const {
  if (node_->type != XML_TEXT_NODE) return false;
  if (node_->content == nullptr) return true;
  for (const xmlChar* c = node_->content; *c != 0; ++c) {
    if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') return false;
  }
  return true;
}

bool XmlNode::SameNode(const XmlNodePtr& other) const { return other && other->node_ == node_; }

XmlDocumentPtr XmlNode::OwnerDocument() const {
  if (IsDocumentNode(node_)) return nullptr;
  return owner_;
}

// ---- navigation ------------------------------------------------------------------------------

XmlNodePtr XmlNode::FirstChild() const { return HoldsChildren(node_) ? Wrap(node_->children) : nullptr; }

XmlNodePtr XmlNode::LastChild() const { return HoldsChildren(node_) ? Wrap(node_->last) : nullptr; }

XmlNodePtr XmlNode::NextSibling() const {
  if (node_->type == XML_ATTRIBUTE_NODE || IsDocumentNode(node_)) return nullptr;
  return Wrap(node_->next);
}

XmlNodePtr XmlNode::PreviousSibling() const {
  if (node_->type == XML_ATTRIBUTE_NODE || IsDocumentNode(node_)) return nullptr;
  return Wrap(node_->prev);
}

XmlNodePtr XmlNode::Parent() const {
  if (IsDocumentNode(node_)) return nullptr;
  return Wrap(node_->parent);
}

int XmlNode::ChildCount() const { return HoldsChildren(node_) ? data_->ChildCount(node_) : 0; }

XmlNodePtr XmlNode::Child(int index) const {
  xmlNodePtr child = HoldsChildren(node_) ? data_->ChildAt(node_, index) : nullptr;
  if (child == nullptr) {
    throw OutOfBoundsException("Child index " + std::to_string(index) + " is out of range (" +
                               std::to_string(ChildCount()) + " children)");
  }
  return Wrap(child);
}

// ---- changing the tree -----------------------------------------------------------------------

void XmlNode::CheckNewChild(const XmlNode& child, const XmlNode* replacing) const {
  if (!HoldsChildren(node_)) {
    throw XmlException(std::string("A ") + KindName(node_) + " node cannot hold children");
  }
  if (child.data_ != data_ || child.node_->doc != node_->doc) {
    throw XmlException("The node belongs to another document; import it first (ImportNode)");
  }
  switch (child.node_->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
    case XML_ENTITY_REF_NODE:
      break;
    default:
      throw XmlException(std::string("A ") + KindName(child.node_) + " node cannot be a child");
  }
  for (const xmlNode* p = node_; p != nullptr; p = p->parent) {
    if (p == child.node_) throw XmlException("A node cannot be put inside itself");
  }
  if (IsDocumentNode(node_)) {
    if (IsTextLike(child.node_) || child.node_->type == XML_ENTITY_REF_NODE) {
      throw XmlException("The document cannot hold text");
    }
    if (child.node_->type == XML_ELEMENT_NODE) {
      for (const xmlNode* c = node_->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && c != child.node_ &&
            (replacing == nullptr || c != replacing->node_)) {
          throw XmlException("The document already has a document element");
        }
      }
    }
  }
}

void XmlNode::CheckIsChild(const XmlNodePtr& child, const char* what) const {
  if (!child) throw NilObjectException(std::string("The ") + what + " is nil");
  if (child->node_->parent != node_ || child->node_->type == XML_ATTRIBUTE_NODE) {
    throw XmlException(std::string("The ") + what + " is not a child of this node");
  }
}

XmlNodePtr XmlNode::AppendChild(const XmlNodePtr& child) {
  if (!child) throw NilObjectException("The node to append is nil");
  CheckNewChild(*child, nullptr);
  data_->PrepareToLink(child->node_);
  data_->Link(node_, child->node_, nullptr);
  return child;
}

XmlNodePtr XmlNode::InsertBefore(const XmlNodePtr& child, const XmlNodePtr& reference) {
  if (!child) throw NilObjectException("The node to insert is nil");
  if (!reference) return AppendChild(child);
  CheckIsChild(reference, "reference node");
  CheckNewChild(*child, nullptr);
  if (child->node_ == reference->node_) return child;
  data_->PrepareToLink(child->node_);
  data_->Link(node_, child->node_, reference->node_);
  return child;
}

XmlNodePtr XmlNode::RemoveChild(const XmlNodePtr& child) {
  CheckIsChild(child, "node to remove");
  data_->Detach(child->node_);
  return child;
}

XmlNodePtr XmlNode::ReplaceChild(const XmlNodePtr& newChild, const XmlNodePtr& oldChild) {
  if (!newChild) throw NilObjectException("The replacement node is nil");
  CheckIsChild(oldChild, "node to replace");
  if (newChild->node_ == oldChild->node_) return oldChild;
  CheckNewChild(*newChild, oldChild.get());
  data_->PrepareToLink(newChild->node_);
  data_->Link(node_, newChild->node_, oldChild->node_);
  data_->Detach(oldChild->node_);
  return oldChild;
}

// ---- values and attributes -------------------------------------------------------------------

std::string XmlNode::Value() const {
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      return S(node_->content);
    case XML_ATTRIBUTE_NODE:
      return AttributeValue(reinterpret_cast<xmlAttrPtr>(node_));
    case XML_ELEMENT_NODE:
      for (const xmlNode* c = node_->children; c != nullptr; c = c->next) {
        if (IsTextLike(c)) return S(c->content);
      }
      return "";
    default:
      return "";
  }
}

void XmlNode::Value(const std::string& text) {
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      // Stored as is: xmlNodeSetContent interprets nothing for these kinds.
      xmlNodeSetContent(node_, X(text));
      return;
    case XML_ATTRIBUTE_NODE: {
      auto* attr = reinterpret_cast<xmlAttrPtr>(node_);
      if (attr->parent != nullptr) {
        xmlSetNsProp(attr->parent, attr->ns, attr->name, X(text));
      } else {
        SetDetachedAttributeValue(attr, text);
      }
      return;
    }
    case XML_ELEMENT_NODE: {
      for (xmlNodePtr c = node_->children; c != nullptr; c = c->next) {
        if (IsTextLike(c)) {
          xmlNodeSetContent(c, X(text));
          return;
        }
      }
      xmlNodePtr created = xmlNewDocText(node_->doc, X(text));
      if (created == nullptr) throw XmlException("Out of memory");
      data_->Link(node_, created, node_->children);
      return;
    }
    default:
      throw XmlException(std::string("A ") + KindName(node_) + " node has no value to set");
  }
}

std::string XmlNode::GetAttribute(const std::string& name) const {
  if (node_->type != XML_ELEMENT_NODE) return "";
  xmlAttrPtr attr = FindAttribute(node_, name);
  return attr != nullptr ? AttributeValue(attr) : "";
}

void XmlNode::SetAttribute(const std::string& name, const std::string& value) {
  detail::SetElementAttribute(node_, name, value);
}

void detail::SetElementAttribute(xmlNodePtr element, const std::string& name, const std::string& value) {
  if (element->type != XML_ELEMENT_NODE) {
    throw XmlException(std::string("A ") + KindName(element) + " node has no attributes");
  }
  if (xmlAttrPtr attr = FindAttribute(element, name)) {
    // Replaces the value's text; the attribute node itself (and any wrapper of it) stays.
    xmlSetNsProp(element, attr->ns, attr->name, X(value));
    return;
  }
  detail::CheckXmlName(name, "attribute");
  if (xmlNewProp(element, X(name), X(value)) == nullptr) throw XmlException("Out of memory");
}

void XmlNode::RemoveAttribute(const std::string& name) {
  if (node_->type != XML_ELEMENT_NODE) return;
  if (xmlAttrPtr attr = FindAttribute(node_, name)) {
    // Freed at once unless a wrapper still holds it.
    data_->Detach(reinterpret_cast<xmlNodePtr>(attr));
  }
}

// ---- output and queries ----------------------------------------------------------------------

std::string XmlNode::ToString() const {
  detail::XmlErrorCapture capture;  // e.g. bytes that are not UTF-8: written as character references
  if (IsDocumentNode(node_)) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(reinterpret_cast<xmlDocPtr>(node_), &text, &size, "UTF-8", 0);
    std::string out;
    if (text != nullptr) {
      out.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
      xmlFree(text);
    }
    return out;
  }
  xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
  if (buffer == nullptr) throw XmlException("Out of memory");
  xmlNodeDumpOutput(buffer, node_->doc, node_, 0, 0, "UTF-8");
  xmlOutputBufferFlush(buffer);
  std::string out(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                  xmlOutputBufferGetSize(buffer));
  xmlOutputBufferClose(buffer);
  if (node_->type == XML_ATTRIBUTE_NODE && !out.empty() && out.front() == ' ') out.erase(0, 1);
  return out;
}

XmlNodeListPtr XmlNode::XQL(const std::string& xpath) const {
  detail::EnsureXmlLibraries();
  detail::XmlErrorCapture capture;
  xmlXPathContextPtr context = data_->XPathContext();
  context->node = node_;
  std::unique_ptr<xmlXPathCompExpr, void (*)(xmlXPathCompExprPtr)> compiled(
      xmlXPathCtxtCompile(context, X(xpath)), xmlXPathFreeCompExpr);
  if (!compiled) {
    throw XmlException("Invalid XPath expression \"" + xpath +
                       "\": " + capture.Describe("it does not compile"));
  }
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathCompiledEval(compiled.get(), context), xmlXPathFreeObject);
  if (!result) {
    throw XmlException("The XPath expression \"" + xpath +
                       "\" could not be evaluated: " + capture.Describe("evaluation failed"));
  }
  if (result->type != XPATH_NODESET) {
    throw XmlException("The XPath expression \"" + xpath + "\" does not select nodes");
  }
  std::vector<_xmlNode*> nodes;
  if (const xmlNodeSet* set = result->nodesetval; set != nullptr && set->nodeNr > 0) {
    nodes.reserve(static_cast<size_t>(set->nodeNr));
    for (int i = 0; i < set->nodeNr; ++i) {
      // Namespace nodes are copies that live only as long as the result; they are left out.
      if (set->nodeTab[i]->type != XML_NAMESPACE_DECL) nodes.push_back(set->nodeTab[i]);
    }
  }
  return std::make_shared<XmlNodeList>(Key(), DocumentObject(), data_, std::move(nodes));
}

}  // namespace qrv
