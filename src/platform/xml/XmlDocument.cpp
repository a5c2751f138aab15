#include "platform/xml/XmlDocument.h"

#include <libxml/tree.h>

#include <libxml/dict.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/files/BinaryStream.h"
#include "platform/runtime/Exceptions.h"
#include "platform/xml/XmlSupport.h"

namespace qrv {

namespace {

const xmlChar* X(const std::string& text) { return reinterpret_cast<const xmlChar*>(text.c_str()); }

struct DocDeleter {
  void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using DocHolder = std::unique_ptr<xmlDoc, DocDeleter>;

std::shared_ptr<detail::XmlDocData> NewEmptyData() {
  detail::EnsureXmlLibraries();
  DocHolder doc(xmlNewDoc(X("1.0")));
  if (!doc) throw XmlException("Out of memory");
  // Element names are kept once, as a parsed document keeps them.
  doc->dict = xmlDictCreate();
  if (doc->dict == nullptr) throw XmlException("Out of memory");
  auto data = std::make_shared<detail::XmlDocData>(doc.get());
  static_cast<void>(doc.release());  // the XmlDocData owns it now
  return data;
}

}  // namespace

XmlDocument::XmlDocument() : XmlNode(Key(), nullptr, NewEmptyData(), nullptr) {}

XmlDocument::~XmlDocument() = default;

// ---- loading ---------------------------------------------------------------------------------

void XmlDocument::LoadXml(const std::string& text) { Load(text.data(), text.size()); }

void XmlDocument::LoadXmlAsCopied(const std::string& text) { Load(text.data(), text.size(), true); }

void XmlDocument::LoadXmlFile(const std::string& path) {
  auto fail = [&](const char* fallback) {
    const int error = errno;
    // The load failed, so the outcome says so; the content stays as it was.
    lastError_ = XML_IO_LOAD_ERROR;
    lastErrorMessage_ = "Cannot read \"" + path + "\": " + (error != 0 ? std::strerror(error) : fallback);
    throw IOException(lastErrorMessage_, error);
  };
  // Through the file layer, which opens regular files only and never waits on a pipe.
  int error = 0;
  BinaryStreamPtr in = BinaryStream::OpenFile(path, false, &error);
  errno = error;
  if (!in) fail("it cannot be opened");
  std::string text;
  try {
    text = in->Read(in->Length());
  } catch (const IOException&) {
    errno = 0;
    fail("it cannot be read");
  }
  Load(text.data(), text.size());
}

void XmlDocument::Load(const char* data, std::size_t size, bool asCopied) {
  detail::XmlParseFailure failure;
  DocHolder doc(detail::ParseXmlText(data, size, preserveWhitespace_, failure, asCopied));
  if (!doc) {
    lastError_ = failure.code != 0 ? failure.code : XML_ERR_INTERNAL_ERROR;
    lastErrorMessage_ = failure.message;
    throw XmlException(lastErrorMessage_, lastError_);
  }
  auto fresh = std::make_shared<detail::XmlDocData>(doc.get());
  static_cast<void>(doc.release());  // the XmlDocData owns it now
  // Wrappers of the old content keep the old tree alive through their own reference to it.
  Rebind(std::move(fresh), nullptr);
  lastError_ = 0;
  lastErrorMessage_.clear();
}

// ---- new nodes -------------------------------------------------------------------------------

namespace {

// A node just made and not yet in a tree or the document's keeping: freed unless released.
struct FreeNode {
  void operator()(xmlNodePtr node) const { xmlFreeNode(node); }
};
using NewNode = std::unique_ptr<xmlNode, FreeNode>;

// Hands a node just made in `data`'s document to a wrapper; the node is a detached root until it
// is put into the tree, and is freed with the document if the wrapper cannot be made.
xmlNodePtr Adopt(detail::XmlDocData& data, xmlNodePtr node) {
  if (node == nullptr) throw XmlException("Out of memory");
  NewNode owned(node);
  data.AdoptDetached(node);
  return owned.release();
}

}  // namespace

XmlNodePtr XmlDocument::CreateElement(const std::string& name) {
  detail::CheckXmlName(name, "element");
  return Wrap(Adopt(*Data(), xmlNewDocNode(Data()->Doc(), nullptr, X(name), nullptr)));
}

XmlNodePtr XmlDocument::CreateTextNode(const std::string& text) {
  // xmlNewDocText stores the text as it is; only xmlNewDocNode's content would parse references.
  return Wrap(Adopt(*Data(), xmlNewDocText(Data()->Doc(), X(text))));
}

XmlNodePtr XmlDocument::CreateComment(const std::string& text) {
  return Wrap(Adopt(*Data(), xmlNewDocComment(Data()->Doc(), X(text))));
}

XmlNodePtr XmlDocument::ImportNode(const XmlNodePtr& node, bool deep) {
  if (!node) throw NilObjectException("The node to import is nil");
  switch (node->Type()) {
    case XmlNodeType::Document:
    case XmlNodeType::DocumentType:
      throw XmlException("A document or document-type node cannot be imported");
    default:
      break;
  }
  // 1: the node with its attributes and all descendants; 2: with its attributes only.
  // Namespaces in use are declared afresh on the copy where its new place lacks them.
  xmlNodePtr copy = xmlDocCopyNode(node->Node(), Data()->Doc(), deep ? 1 : 2);
  return Wrap(Adopt(*Data(), copy));
}

// ---- the tree and its output -----------------------------------------------------------------

XmlNodePtr XmlDocument::DocumentElement() const { return Wrap(xmlDocGetRootElement(Data()->Doc())); }

// ---- large trees -------------------------------------------------------------------------------

std::uint64_t XmlDocument::NodeGeneration() const { return Data()->Generation(); }

XmlNodeHandle XmlDocument::DocumentElementHandle() const {
  return XmlNodeHandle(xmlDocGetRootElement(Data()->Doc()));
}

XmlNodePtr XmlDocument::NodeFor(XmlNodeHandle handle) const {
  if (!handle) return nullptr;
  if (handle.node_->doc != Data()->Doc()) throw XmlException("The node belongs to another document");
  return Wrap(handle.node_);
}

XmlNodeHandle XmlDocument::AppendElement(XmlNodeHandle parent, std::string_view name, std::string_view text) {
  xmlDocPtr doc = Data()->Doc();
  xmlNodePtr holder = parent.node_;
  if (holder == nullptr || holder->type != XML_ELEMENT_NODE || holder->doc != doc) {
    throw XmlException("The parent is no element of this document");
  }
  if (name.size() >= INT_MAX) throw XmlException("An element name too long");
  // A tree uses few names: the last ones found valid are not checked again.
  if (std::find(validNames_.begin(), validNames_.end(), name) == validNames_.end()) {
    if (name.find('\0') != std::string_view::npos) throw XmlException("An element name holds a NUL byte");
    detail::CheckXmlName(std::string(name), "element");
    if (validNames_.size() == 8) validNames_.erase(validNames_.begin());
    validNames_.emplace_back(name);
  }
  const xmlChar* interned =
      xmlDictLookup(doc->dict, reinterpret_cast<const xmlChar*>(name.data()), static_cast<int>(name.size()));
  if (interned == nullptr) throw XmlException("Out of memory");
  // Up to a NUL byte, as CreateTextNode takes it.
  text = detail::UpToNul(text);
  if (text.size() >= INT_MAX) throw XmlException("A text too long");
  NewNode owned(detail::NewBareNode(XML_ELEMENT_NODE, doc));
  xmlNodePtr element = owned.get();
  element->name = interned;
  if (!text.empty()) detail::AddTextChild(element, text, false);
  // A plain element without namespaces: linked as it is, nothing to reconcile.
  detail::LinkLast(holder, owned.release());
  Data()->Changed();
  return XmlNodeHandle(element);
}

void XmlDocument::SetAttribute(XmlNodeHandle element, const std::string& name, const std::string& value) {
  if (!element) throw NilObjectException("The element is nil");
  if (element.node_->doc != Data()->Doc()) throw XmlException("The node belongs to another document");
  detail::SetElementAttribute(element.node_, name, value);
}

std::string XmlDocument::Transform(const std::string& xslt) const {
  return detail::ApplyStylesheet(Data()->Doc(), xslt);
}

}  // namespace qrv
